// Input too long or too awkward for the command line: a file's bytes, or
// stdin's for "-".
#pragma once

#include <string>

namespace tlmpu_tool {

// The whole of `path` ("-": stdin), as bytes. Throws a usage ToolFailure
// naming `option` when it cannot be read.
std::string ReadInput(const std::string& option, const std::string& path);

}  // namespace tlmpu_tool
