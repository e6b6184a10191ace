/*
 * Reads a whole file or stdin into memory in blocks of up to 64 KB, turning a failed open or read
 * into a usage failure.
 */
#include "tools/tlmpu/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/tlmpu/failure.h"

namespace tlmpu_tool {

std::string ReadInput(const std::string& option, const std::string& path) {
  const bool fromStdin = path == "-";
  std::FILE* file = fromStdin ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    throw ToolFailure(kExitUsage, option + " " + path + ": " + std::strerror(errno));
  std::string bytes;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, got);
  // fread returns 0 both at the end and on an error; ferror tells them apart, and must be asked
  // before fclose ends the stream.
  const bool failed = std::ferror(file) != 0;
  if (!fromStdin)
    std::fclose(file);
  if (failed)
    throw ToolFailure(kExitUsage, option + " " + path + ": cannot be read");
  return bytes;
}

}  // namespace tlmpu_tool
