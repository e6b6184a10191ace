/*
 * Flushes both the C++ and the C stream of stdout and reports a failure of either.
 */
#include "tools/tlmpu/output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tlmpu_tool {

std::optional<std::string> StandardOutputError() {
  // Keeps the first failure, so later calls repeat the same reason.
  static std::optional<std::string> failed;
  if (failed)
    return failed;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  // Taken at once, before another library call can change errno.
  const int error = errno;
  if (!flushed || !std::cout.good() || std::ferror(stdout) != 0)
    failed = error != 0 ? std::strerror(error) : "the stream refused the data";
  return failed;
}

}  // namespace tlmpu_tool
