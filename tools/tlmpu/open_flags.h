// The --flags option: the open functions' flag word, by number or by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tlmpu_tool {

// The flags the tool opens with when --flags is not given: network ports
// open as well as USB ones.
uint32_t DefaultOpenFlags();

// A number ("0x4", "12") or names joined by ',' or '|' ("allow-network,check-status";
// "none" for 0). Nullopt with `problem` set otherwise.
std::optional<uint32_t> ParseOpenFlags(const std::string& text, std::string* problem);

// The names of the set bits, and "0x..." for bits without a name.
std::vector<std::string> OpenFlagNames(uint32_t flags);

// One line per named flag, for --help.
std::string OpenFlagsHelp();

// `flags` as --flags takes it: "skip-printer-checks,allow-network", "none".
std::string OpenFlagsText(uint32_t flags);

}  // namespace tlmpu_tool
