// tlmpu.exe, the command-line tool's Windows build, run beside the test
// program against the same tlmpu.dll.
#pragma once

#include <string>

namespace wine_test {

struct ToolRun {
  bool started = false;
  unsigned long exitCode = 0;
  std::string output;  // standard output; standard error is discarded
};

// Runs "tlmpu.exe ARGUMENTS" and waits for it, a minute at most.
ToolRun RunTool(const std::string& arguments);

}  // namespace wine_test
