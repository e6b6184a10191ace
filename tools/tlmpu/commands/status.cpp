// tlmpu status PORT [FIELD]: one ZUZA status query (pulowGetZUZALong), framed
// by an IVEC job when the printer speaks IVEC; MID by default.
#include <memory>

#include "tools/tlmpu/bytes_text.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/error_names.h"
#include "tools/tlmpu/port_session.h"
#include "tools/tlmpu/printer_queries.h"

namespace tlmpu_tool {
namespace {

// fieldOption lets RunStatus tell a FIELD typed by the user from the default, which the text alone
// cannot show when MID is typed.
struct StatusArguments {
  std::string port;
  std::string field = "MID";
  CLI::Option* fieldOption = nullptr;
};

void RunStatus(const ToolContext& context, StatusArguments arguments) {
  // With --printer, the one positional argument given is the field.
  if (!context.options.printer.empty() && arguments.fieldOption->count() == 0 &&
      !arguments.port.empty()) {
    arguments.field = arguments.port;
    arguments.port.clear();
  }
  std::string port = RequirePort(context, arguments.port);
  PortSession session(context.options, port);
  ZuzaAnswer answer = AskZuza(session.handle(), arguments.field);
  if (!answer.value) {
    std::string call = "pulowGetZUZALong(\"" + arguments.field + "\")";
    if (answer.error == PU_ERR_BUFFER_TOO_SMALL)
      throw ToolFailure::Library(call + " on " + session.label(), answer.error,
                                 answer.length == 0
                                     ? "the printer answers the field empty"
                                     : "the value is " + std::to_string(answer.length) +
                                           " characters long, more than the tool takes");
    throw session.Failure(call,
                          "the printer still answers its device ID, but not the field " +
                              arguments.field +
                              ": does it have that field? --trace shows its answer",
                          answer.error);
  }
  Json document = session.Identity();
  document["field"] = arguments.field;
  document["value"] = *answer.value;
  context.Emit(document, [&](std::ostream& out) {
    out << session.label() << " " << arguments.field << ": " << ShownText(*answer.value) << "\n";
  });
}

}  // namespace

Command AddStatusCommand(CLI::App& tool) {
  auto arguments = std::make_shared<StatusArguments>();
  CLI::App* app = tool.add_subcommand(
      "status", "A ZUZA status query (pulowGetZUZALong), in an IVEC job on IVEC printers");
  AddPortArgument(*app, arguments->port);
  // The option object belongs to the parser, so this pointer is valid only while the parser
  // exists. RunStatus needs it for its count.
  arguments->fieldOption =
      app->add_option("FIELD", arguments->field, "The field to ask for (MID, INK, PGS, ...)")
          ->capture_default_str();
  return {app, [arguments](const ToolContext& context) { RunStatus(context, *arguments); }};
}

}  // namespace tlmpu_tool
