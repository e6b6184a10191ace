// tlmpu pli PORT [--auto|--silent]: the printer's PLI data (puGetPLI), or
// through the check that the printer supports PLI and is ready to deliver it
// (puGetPLIAuto classifies the printer afresh, puGetPLISilent uses what the
// handle already knows).
#include <memory>
#include <vector>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/wait_notice.h"

namespace tlmpu_tool {
namespace {

// The longest data, 4095 pairs of characters, and its terminator.
constexpr uint32_t kPliBufferSize = 2 * 4095 + 1;

// The option parser writes straight into these members through references taken in AddPliCommand.
// With both flags false the plain form is used.
struct PliArguments {
  std::string port;
  bool automatic = false;
  bool silent = false;
};

// Keeps the export and its printed name together, so a failure message and the JSON document name
// the function that was really called.
struct PliForm {
  const char* name;  // as the JSON document names it
  const char* call;
  uint32_t(PU_CALL* get)(PortHandle*, char*, uint32_t, uint32_t*);
};

// The order of the tests decides nothing for parsed input, since --silent excludes --auto and at
// most one flag is set.
PliForm FormOf(const PliArguments& arguments) {
  if (arguments.automatic)
    return {"auto", "puGetPLIAuto", puGetPLIAuto};
  if (arguments.silent)
    return {"silent", "puGetPLISilent", puGetPLISilent};
  return {"plain", "puGetPLI", puGetPLI};
}

void RunPli(const ToolContext& context, const PliArguments& arguments) {
  const PliForm form = FormOf(arguments);
  std::string port = RequirePort(context, arguments.port);
  PortSession session(context.options, port);
  std::vector<char> buffer(kPliBufferSize, '\0');
  uint32_t length = 0;
  WaitNotice notice(form.call);
  if (form.get(session.handle(), buffer.data(), kPliBufferSize, &length) == 0) {
    ToolFailure failure = session.Failure(form.call);
    if (form.get != puGetPLI && failure.code() == PU_ERR_REQUEST_FAILED)
      throw ToolFailure::Library(failure.call(), PU_ERR_REQUEST_FAILED,
                                 "the check wants STA:10 in the device ID and a ready status "
                                 "report pending from the printer; --trace shows what came back");
    throw failure;
  }
  const Bytes data(buffer.begin(), buffer.begin() + length);
  Json document = session.Identity();
  document.update({{"form", form.name},
                   {"call", form.call},
                   {"length", length},
                   {"data", std::string(buffer.data(), length)},
                   {"hex", HexString(data)}});
  context.Emit(document, [&](std::ostream& out) {
    out << session.label() << " PLI data (" << form.call << "): " << length << " characters\n";
    for (const std::string& line : HexDumpLines(data))
      out << "  " << line << "\n";
  });
}

}  // namespace

Command AddPliCommand(CLI::App& tool) {
  auto arguments = std::make_shared<PliArguments>();
  CLI::App* app = tool.add_subcommand("pli", "The printer's PLI data (puGetPLI)");
  AddPortArgument(*app, arguments->port);
  CLI::Option* automatic =
      app->add_flag("--auto", arguments->automatic,
                    "Check first that the printer supports PLI and is ready (puGetPLIAuto)");
  app->add_flag("--silent", arguments->silent,
                "The same check, with the printer's class as the handle knows it "
                "(puGetPLISilent)")
      ->excludes(automatic);
  // The callback shares ownership of the arguments: the parser fills them after this function has
  // returned, and RunPli reads them later still.
  return {app, [arguments](const ToolContext& context) { RunPli(context, *arguments); }};
}

}  // namespace tlmpu_tool
