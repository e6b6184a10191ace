// Whether what the tool printed on stdout reached it: a full disk or a closed
// pipe is a failure of the run, as for any other command-line tool.
#pragma once

#include <optional>
#include <string>

namespace tlmpu_tool {

// Flushes stdout. Nullopt while every write reached it; else what went wrong
// ("No space left on device", from errno: clear it before the writes), and
// so on every later call.
std::optional<std::string> StandardOutputError();

}  // namespace tlmpu_tool
