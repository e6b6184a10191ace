// Bytes as people read and type them: hex dumps, hex input, printable text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tlmpu_tool {

using Bytes = std::vector<uint8_t>;

// Classic 16-bytes-a-line dump: offset, hex in two groups of eight, and the
// bytes as text with '.' for anything not printable ASCII.
//   0000  1b 5b 4b 08 00 00 1e 00  06 4d 49 44 3b           .[K......MID;
std::vector<std::string> HexDumpLines(const Bytes& bytes);

// "1b 5b 4b": every byte as two lower-case digits, separated by spaces.
std::string HexString(const Bytes& bytes);

// The bytes as text, with C escapes (\n, \r, \t, \\, \xNN) for the rest, so
// that the result is one printable line.
std::string EscapedText(const Bytes& bytes);

// Text from the printer or the system, fit for a terminal: EscapedText of its
// bytes but for '\', which stays itself, so that no escape or control byte
// reaches the screen ("\x1b[2J").
std::string ShownText(const std::string& text);

// Text typed with C escapes: \n, \r, \t, \\ and \xHH (two hex digits) become
// their bytes. Nullopt with `problem` set for any other escape.
std::optional<std::string> ParseEscapes(std::string_view text, std::string* problem);

// Hex digits with optional spaces, ':' or '-' between bytes, and an
// optional "0x" before each byte ("1b5b4b", "1B 5B 4B", "0x1b,0x5b").
// Nullopt with `problem` set when the text is not such a list.
std::optional<Bytes> ParseHex(std::string_view text, std::string* problem);

}  // namespace tlmpu_tool
