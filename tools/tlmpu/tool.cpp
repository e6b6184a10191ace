#include "tool.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <vector>

#include "commands/command.h"
#include "host.h"
#include "installed_files.h"
#include "open_flags.h"
#include "tlmpu/tlmpu.h"
#include "tool_context.h"

namespace tlmpu_tool {
namespace {

std::string VersionText() {
  PuDllVersionInfo info = {};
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
         "\nExit codes: 0 done; 1 an export failed (its PU_ERR_ code is printed); 2 bad command "
         "line;\n3 bad machine file; 4 the port is in use (PU_ERR_PORT_IN_USE); 5 not available "
         "in this build\nor on this system. See " +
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

void ReportFailure(const ToolContext& context, const ToolFailure& failure) {
  if (context.options.json) {
    Json document;
    document["command"] = context.command;
    document["error"] = FailureJson(failure);
    std::cout << document.dump(2) << std::endl;
  } else {
    PrintFailure(failure);
  }
}

void ApplyFlags(CommonOptions& options) {
  options.flags = DefaultOpenFlags();
  if (options.flagsText.empty())
    return;
  std::string problem;
  auto flags = ParseOpenFlags(options.flagsText, &problem);
  if (!flags)
    throw ToolFailure(kExitUsage, "--flags: " + problem);
  options.flags = *flags;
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
      AddPortsCommand(app), AddInfoCommand(app),  AddStatusCommand(app),
      AddWatchCommand(app), AddPliCommand(app),   AddVklCommand(app),
      AddRawCommand(app),   AddResetCommand(app), AddLocksCommand(app)};
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? kExitOk : kExitUsage;
  }

  const Command* chosen = nullptr;
  for (const Command& command : commands)
    if (command.app->parsed())
      chosen = &command;
  context.command = chosen->app->get_name();

  std::unique_ptr<TraceWriter> trace;
  try {
    ApplyFlags(context.options);
    if (context.options.trace)
      trace = std::make_unique<TraceWriter>(std::cerr, 0);
    PrepareHost({context.options.machineFile, trace.get(), context.options.fast});
    if (trace)
      trace->SetStart(ClockMs());
    chosen->run(context);
  } catch (const ToolFailure& failure) {
    ReportFailure(context, failure);
    return failure.exit();
  }
  return kExitOk;
}

}  // namespace tlmpu_tool
