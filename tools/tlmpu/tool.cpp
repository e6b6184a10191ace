#include "tools/tlmpu/tool.h"

#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "tools/tlmpu/command_line_check.h"
#include "tools/tlmpu/commands/command.h"
#include "tools/tlmpu/host.h"
#include "tools/tlmpu/installed_files.h"
#include "tools/tlmpu/json_text.h"
#include "tools/tlmpu/open_flags.h"
#include "tools/tlmpu/output_check.h"
#include "tlmpu/tlmpu.h"
#include "tools/tlmpu/tool_context.h"

namespace tlmpu_tool {
namespace {

std::string VersionText() {
  PuDllVersionInfo info = {};
  // By the DllGetVersion convention the caller states the structure's size before the call. If the
  // call fails, the text just goes without the DLL version.
  info.size = sizeof info;
  std::string text = "tlmpu " TLMPU_TOOL_VERSION "\nlibrary: module version " +
                     std::to_string(puGetModuleVersion());
  if (LibraryDllGetVersion(&info) == PU_HRESULT_OK)
    text += ", DLL version " + std::to_string(info.major) + "." + std::to_string(info.minor) +
            " build " + std::to_string(info.build);
  return text;
}

std::string Footer() {
  return "Open flags (--flags, names joined by ',' or a number; default allow-network):\n" +
         OpenFlagsHelp() +
         "\nDurations are in milliseconds everywhere (--every, --timeout)."
         "\nExit codes: 0 done; 1 an export failed (its PU_ERR_ code is printed), or the output "
         "could\nnot be written; 2 bad command line; 3 bad machine file; 4 the port is in use "
         "(PU_ERR_PORT_IN_USE);\n5 not available in this build or on this system. See " +
         InstalledDocument("TOOL.md") + ".";
}

void AddCommonOptions(CLI::App& app, CommonOptions& options) {
  app.add_option("--printer", options.printer, "Open the printer of this spooler name (puOpen)");
  app.add_option("--flags", options.flagsText, "Open flags: names or a number (see below)");
  app.add_flag("--json", options.json, "Print one JSON document (watch: one JSON object a line)");
  app.add_flag("--trace", options.trace,
               "Show every transfer on the port as a timestamped hex-and-text dump (stderr)");
  app.add_option("--machine", options.machineFile,
                 "Run on the simulated machine of this JSON file (" +
                     InstalledDocument("MACHINE_FILES.md") + ")");
  app.add_flag("--fast", options.fast, "Run the library's pauses on the virtual clock");
}

// The common options each command takes notice of, named in its --help.
std::string CommonOptionsNote(const std::string& command) {
  static const std::map<std::string, std::string> kApplying = {
      {"ports", "--flags, --json, --trace, --machine, --fast"},
      {"locks", "--json, --machine"},
  };
  auto found = kApplying.find(command);
  const std::string applying = found != kApplying.end()
                                   ? found->second
                                   : "--printer NAME, --flags FLAGS, --json, --trace, "
                                     "--machine FILE, --fast";
  return "Common options that apply (before or after the command; `tlmpu --help` explains "
         "them):\n  " +
         applying;
}

void ReportFailure(const ToolContext& context, const ToolFailure& failure) {
  if (context.options.json && failure.shownInDocument())
    return;
  if (context.options.json) {
    Json document;
    document["command"] = context.command.empty() ? Json(nullptr) : Json(context.command);
    document["error"] = FailureJson(failure);
    // watch prints one document a line, its failure too.
    document = TextAsUtf8(document);
    std::cout << (context.command == "watch" ? document.dump() : document.dump(2)) << std::endl;
  } else {
    PrintFailure(failure);
  }
}

void ApplyFlags(CommonOptions& options) {
  // A given --flags replaces the default and does not add to it: "--flags check-status" alone
  // leaves allow-network off.
  options.flags = DefaultOpenFlags();
  if (options.flagsText.empty())
    return;
  std::string problem;
  auto flags = ParseOpenFlags(options.flagsText, &problem);
  if (!flags)
    throw ToolFailure(kExitUsage, "--flags: " + problem);
  options.flags = *flags;
}

// Whether --json is asked for, looked at before parsing so that a command
// line CLI11 refuses still gets its answer as a document.
bool JsonAsked(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strcmp(argv[i], "--json") == 0)
      return true;
  return false;
}

// Ends the run: the exit code, unless stdout could not be written.
int Finish(int exitCode) {
  if (auto error = StandardOutputError()) {
    PrintFailure(ToolFailure(kExitLibraryFailure, "write error on standard output: " + *error));
    return kExitLibraryFailure;
  }
  return exitCode;
}

}  // namespace

int RunTool(int argc, char** argv) {
  CLI::App app("tlmpu: see what the printer port library sees", "tlmpu");
  app.fallthrough();  // the common options may also follow the subcommand
  app.require_subcommand(1);
  app.footer(Footer());
  app.set_version_flag("--version", VersionText());

  ToolContext context;
  AddCommonOptions(app, context.options);
  std::vector<Command> commands = {
      AddPortsCommand(app), AddInfoCommand(app), AddStatusCommand(app), AddWatchCommand(app),
      AddPliCommand(app),   AddVklCommand(app),  AddRawCommand(app),    AddVendorCommand(app),
      AddResetCommand(app), AddLocksCommand(app)};
  for (const Command& command : commands)
    command.app->footer(CommonOptionsNote(command.app->get_name()));

  const Command* chosen = nullptr;
  std::unique_ptr<TraceWriter> trace;
  try {
    context.options.json = JsonAsked(argc, argv);
    CheckCommandLine(app, argc, argv, &context.command);
    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
      if (error.get_exit_code() == 0)
        return Finish(app.exit(error));  // --help, --version
      for (const Command& command : commands)
        if (command.app->parsed())
          context.command = command.app->get_name();
      throw ToolFailure(kExitUsage, error.what(),
                        "`tlmpu " + (context.command.empty() ? "" : context.command + " ") +
                            "--help` shows the command line");
    }
    for (const Command& command : commands)
      if (command.app->parsed())
        chosen = &command;
    context.command = chosen->app->get_name();

    ApplyFlags(context.options);
    if (context.options.trace)
      trace = std::make_unique<TraceWriter>(std::cerr, 0);
    PrepareHost({context.options.machineFile, trace.get(), context.options.fast});
    if (trace)
      trace->SetStart(ClockMs());
    chosen->run(context);
    return Finish(kExitOk);
  } catch (const ToolFailure& failure) {
    ReportFailure(context, failure);
    return Finish(failure.exit());
  }
}

}  // namespace tlmpu_tool
