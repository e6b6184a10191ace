/*
 * Translates the open functions' flag word between numbers, names and help text, all from the one
 * table kFlags. ParseOpenFlags takes a leading digit as the sign of a number and anything else as
 * a list of names. In the other direction OpenFlagNames lists the set bits, and OpenFlagsText
 * joins them into a form that ParseOpenFlags reads back.
 */
#include "tools/tlmpu/open_flags.h"

#include <cerrno>
#include <cstdlib>

#include "tools/tlmpu/error_names.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu_tool {
namespace {

struct NamedFlag {
  const char* name;
  uint32_t bit;
  const char* effect;
};

// The order here is the order of the names in the help and in the texts made from a flag word. The
// list of known names in ParseOpenFlags' message is written out separately and has to be kept in
// step.
const NamedFlag kFlags[] = {
    {"no-vendor-reset", PU_OPEN_NO_VENDOR_RESET,
     "Windows 2000: reset serves network ports instead of the USB vendor reset"},
    {"skip-printer-checks", PU_OPEN_SKIP_PRINTER_CHECKS,
     "--printer: do not refuse a printer whose bidirectional support is off or that is offline"},
    {"allow-network", PU_OPEN_ALLOW_NETWORK, "accept network port names (TLVKNP_...)"},
    {"check-status", PU_OPEN_CHECK_STATUS,
     "network ports: examine the printer's status before the open succeeds"},
};

// Spaces are dropped wherever they stand. Empty pieces are kept, so "a,,b" and an empty text both
// yield an empty name, which ParseOpenFlags refuses as unknown.
std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  std::string current;
  for (char c : text) {
    if (c == ',' || c == '|') {
      names.push_back(current);
      current.clear();
    } else if (c != ' ') {
      current += c;
    }
  }
  names.push_back(current);
  return names;
}

}  // namespace

uint32_t DefaultOpenFlags() {
  return PU_OPEN_ALLOW_NETWORK;
}

std::optional<uint32_t> ParseOpenFlags(const std::string& text, std::string* problem) {
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    // strtoull, not strtoul: a 32-bit long would clamp a larger number to
    // all bits set.
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be taken for one.
    errno = 0;
    // Base 0 reads the prefix: "0x10" is 16, "010" is octal 8, "10" is ten. Trailing characters,
    // as in "12abc", leave `end` short of the terminator and are refused.
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (*end == '\0' && errno == 0 && value <= 0xFFFFFFFFull)
      return static_cast<uint32_t>(value);
    *problem = "\"" + text + "\" is not a 32-bit number";
    return std::nullopt;
  }
  uint32_t flags = 0;
  for (const std::string& name : SplitNames(text)) {
    // Adds no bit but does not end the list: "none,allow-network" equals "allow-network".
    if (name == "none")
      continue;
    const NamedFlag* found = nullptr;
    for (const NamedFlag& flag : kFlags)
      if (name == flag.name)
        found = &flag;
    if (found == nullptr) {
      *problem = "unknown flag \"" + name +
                 "\"; known: none, no-vendor-reset, skip-printer-checks, allow-network, "
                 "check-status, or a number";
      return std::nullopt;
    }
    flags |= found->bit;
  }
  return flags;
}

std::vector<std::string> OpenFlagNames(uint32_t flags) {
  std::vector<std::string> names;
  for (const NamedFlag& flag : kFlags) {
    if ((flags & flag.bit) != 0) {
      names.push_back(flag.name);
      // What remains after the loop are the bits without a name, reported together as one number.
      flags &= ~flag.bit;
    }
  }
  if (flags != 0)
    names.push_back(HexCode(flags));
  return names;
}

std::string OpenFlagsText(uint32_t flags) {
  std::string text;
  for (const std::string& name : OpenFlagNames(flags)) {
    // True when the name starts with "0x". The whole word is then given as a number, since
    // ParseOpenFlags does not accept names and numbers mixed.
    if (name.rfind("0x", 0) == 0)
      return HexCode(flags);  // a bit without a name: the number says it all
    text += (text.empty() ? "" : ",") + name;
  }
  return text.empty() ? "none" : text;
}

std::string OpenFlagsHelp() {
  std::string help;
  for (const NamedFlag& flag : kFlags)
    help += std::string("  ") + flag.name + " (" + HexCode(flag.bit) + "): " + flag.effect + "\n";
  return help;
}

}  // namespace tlmpu_tool
