// A subcommand: its CLI11 definition and what it does once the command line
// is parsed and the machine is ready.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "tools/tlmpu/tool_context.h"

namespace tlmpu_tool {

struct Command {
  CLI::App* app = nullptr;
  // Throws ToolFailure on failure.
  std::function<void(const ToolContext&)> run;
};

Command AddPortsCommand(CLI::App& tool);
Command AddInfoCommand(CLI::App& tool);
Command AddStatusCommand(CLI::App& tool);
Command AddWatchCommand(CLI::App& tool);
Command AddPliCommand(CLI::App& tool);
Command AddVklCommand(CLI::App& tool);
Command AddRawCommand(CLI::App& tool);
Command AddVendorCommand(CLI::App& tool);
Command AddResetCommand(CLI::App& tool);
Command AddLocksCommand(CLI::App& tool);

// The PORT argument every port command takes; optional because --printer
// may name the printer instead.
CLI::Option* AddPortArgument(CLI::App& command, std::string& port);
// The port to open: PORT, or with --printer none (the printer names it).
// Throws a usage failure when neither or both are given.
std::string RequirePort(const ToolContext& context, const std::string& port);

}  // namespace tlmpu_tool
