// The whole tool: the command line, the machine, the chosen command, and
// the exit code.
#pragma once

namespace tlmpu_tool {

int RunTool(int argc, char** argv);

}  // namespace tlmpu_tool
