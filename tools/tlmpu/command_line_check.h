// Names what is wrong with a command line that CLI11 would only call
// incomplete ("A subcommand is required"): the unknown command or option, and
// the nearest valid one.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace tlmpu_tool {

// Throws a usage ToolFailure for the first word that is no command of `tool`
// and the first option that neither `tool` nor the chosen command knows.
// `command` gets the command's name as soon as it is seen.
void CheckCommandLine(const CLI::App& tool, int argc, char** argv, std::string* command);

}  // namespace tlmpu_tool
