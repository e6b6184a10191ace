#include "tools/tlmpu/bytes_text.h"

#include <cstdio>

namespace tlmpu_tool {
namespace {

constexpr size_t kBytesPerLine = 16;
constexpr char kHexDigits[] = "0123456789abcdef";

bool Printable(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool Separator(char c) {
  return c == ' ' || c == ',' || c == ':' || c == '-' || c == '\t';
}

}  // namespace

std::vector<std::string> HexDumpLines(const Bytes& bytes) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < bytes.size(); start += kBytesPerLine) {
    // Four digits is a minimum width: larger offsets print in full, and 16 digits, two spaces and
    // the terminator still fit.
    char offset[24];
    std::snprintf(offset, sizeof offset, "%04zx  ", start);
    std::string line = offset;
    std::string text;
    for (size_t i = 0; i < kBytesPerLine; ++i) {
      if (i == kBytesPerLine / 2)
        line += ' ';
      if (start + i < bytes.size()) {
        uint8_t byte = bytes[start + i];
        line += kHexDigits[byte >> 4];
        line += kHexDigits[byte & 0xF];
        line += ' ';
        text += Printable(byte) ? static_cast<char>(byte) : '.';
      } else {
        // Pads a short last line by three columns per missing byte, so 12 bytes get 12 spaces and
        // the text column stays aligned.
        line += "   ";
      }
    }
    lines.push_back(line + ' ' + text);
  }
  return lines;
}

std::string HexString(const Bytes& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty())
      text += ' ';
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0xF];
  }
  return text;
}

std::string EscapedText(const Bytes& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    switch (byte) {
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      // Doubled so that a backslash followed by 'n' in the data cannot be mistaken for an escaped
      // newline.
      case '\\':
        text += "\\\\";
        break;
      default:
        if (Printable(byte)) {
          text += static_cast<char>(byte);
        } else {
          text += "\\x";
          text += kHexDigits[byte >> 4];
          text += kHexDigits[byte & 0xF];
        }
    }
  }
  return text;
}

std::string ShownText(const std::string& text) {
  // A backslash stays itself: names such as "Global\..." read as they are.
  std::string shown;
  for (char c : text)
    shown += c == '\\' ? std::string(1, c) : EscapedText(Bytes{static_cast<uint8_t>(c)});
  return shown;
}

std::optional<std::string> ParseEscapes(std::string_view text, std::string* problem) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    const char kind = i + 1 < text.size() ? text[i + 1] : '\0';
    const size_t at = i + 1;  // the backslash, counted from 1
    ++i;
    switch (kind) {
      case 'n':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 't':
        bytes += '\t';
        break;
      case '\\':
        bytes += '\\';
        break;
      case 'x': {
        int high = i + 1 < text.size() ? DigitValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? DigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          *problem = "\\x at position " + std::to_string(at) + " wants two hex digits";
          return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        *problem =
            "unknown escape at position " + std::to_string(at) + " (known: \\n \\r \\t \\\\ \\xHH)";
        return std::nullopt;
    }
  }
  return bytes;
}

// `problem` may be null. Text that is empty or holds nothing but separators gives an empty list,
// not nullopt.
std::optional<Bytes> ParseHex(std::string_view text, std::string* problem) {
  Bytes bytes;
  size_t i = 0;
  while (i < text.size()) {
    if (Separator(text[i])) {
      ++i;
      continue;
    }
    // Skipping the prefix can move `i` to the end of the text, as with a bare "0x", hence the
    // bounds checks on both digits.
    if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      i += 2;
    }
    int high = i < text.size() ? DigitValue(text[i]) : -1;
    int low = i + 1 < text.size() ? DigitValue(text[i + 1]) : -1;
    // Both digits of a byte must be adjacent, so "1 b" is refused. Positions count from 1: "1b5"
    // stops at index 2 and reports position 3.
    if (high < 0 || low < 0) {
      if (problem != nullptr) {
        *problem = i < text.size() && high >= 0
                       ? "odd number of hex digits at position " + std::to_string(i + 1)
                       : "not a hex digit at position " + std::to_string(i + 1);
      }
      return std::nullopt;
    }
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

}  // namespace tlmpu_tool
