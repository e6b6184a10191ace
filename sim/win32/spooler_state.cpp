// The simulated spooler's printers and ports, and its text code page.
#include "spooler_state.h"

#include <mutex>

#include "sim_internal.h"

namespace winsim {
namespace {
// Replaces the whole state by assignment, so printers, ports and open handles go together and the
// handle counter starts again at 0x70001000. A handle value from before a reset can therefore be
// given out again after it.
ResetHook resetSpooler([] { Spooler() = SpoolerState(); });

StoredPrinter Store(const SpoolerPrinter& printer) {
  StoredPrinter stored;
  stored.name = WideFromUtf8(printer.name);
  stored.portName = WideFromUtf8(printer.portName);
  stored.driverName = WideFromUtf8(printer.driverName);
  stored.shareName = WideFromUtf8(printer.shareName);
  stored.comment = WideFromUtf8(printer.comment);
  stored.location = WideFromUtf8(printer.location);
  stored.attributes = printer.attributes;
  stored.status = printer.status;
  return stored;
}
}  // namespace

// The state is built on the first call, so it is ready whichever file's static initialisers run
// first. Nothing is locked here: callers hold MachineLock() for as long as they use the reference.
SpoolerState& Spooler() {
  static SpoolerState state;
  return state;
}

std::u16string WideFromUtf8(const std::string& text) {
  std::u16string wide;
  for (size_t i = 0; i < text.size();) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    // The lead byte's top bits give the sequence length: 0xD0 >> 5 is 6, so two bytes; 0xE2 >> 4
    // is 14, so three.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
    // A sequence cut off by the end of the text becomes one U+FFFD and ends the conversion, which
    // keeps the reads of byte(i + k) in range.
    if (i + length > text.size()) {
      wide.push_back(u'\uFFFD');
      break;
    }
    uint32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    for (size_t k = 1; k < length; ++k)
      code = (code << 6) | (byte(i + k) & 0x3F);
    if (code >= 0x10000) {
      // UTF-16 needs a surrogate pair here: U+1F600 leaves 0xF600, whose upper bits give 0xD83D
      // and lower ten bits 0xDE00.
      code -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return wide;
}

// Reads up to the terminating zero, so `text` must not be null; OpenPrinterA refuses null before
// it calls this.
std::u16string WideFromAnsi(const char* text) {
  std::u16string wide;
  for (; *text != '\0'; ++text)
    wide.push_back(WideFromAnsiByte(static_cast<unsigned char>(*text)));
  return wide;
}

std::string AnsiFromWide(const std::u16string& text) {
  std::string ansi;
  for (char16_t c : text)
    ansi.push_back(AnsiByteFromWide(c).value_or('?'));
  return ansi;
}

std::string Utf8FromWide(const std::u16string& text) {
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size()) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The pair's second unit is used up; without this step it would be encoded again on its own.
      ++i;
    }
    if (code < 0x80) {
      utf8.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | (code >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return utf8;
}

// The result depends on the current code page, and stored keys are not folded again, so the page
// must be set before printers are added.
std::u16string FoldPrinterName(const std::u16string& name) {
  std::u16string folded = name;
  for (char16_t& c : folded)
    c = UpperInAnsiCodePage(c);  // as CharUpperA folds the letters of the code page
  return folded;
}

void AddSpoolerPrinter(const SpoolerPrinter& printer) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  StoredPrinter stored = Store(printer);
  // The key is computed before the assignment moves `stored` away. A name differing only in
  // foldable case replaces the earlier printer, and open handles then see the new one.
  Spooler().printers[FoldPrinterName(stored.name)] = std::move(stored);
}

// Open handles stay: GetPrinterA on them then fails with ERROR_INVALID_PRINTER_NAME, while
// ClosePrinter still finds them.
void RemoveSpoolerPrinter(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  Spooler().printers.erase(FoldPrinterName(WideFromUtf8(name)));
}

size_t OpenPrinterHandles() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return Spooler().openPrinters.size();
}

// Unlike printers, ports have no key: duplicates are kept, and EnumPortsA lists them in the order
// added.
void AddSpoolerPort(const SpoolerPort& port) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  Spooler().ports.push_back(StoredPort{WideFromUtf8(port.name), WideFromUtf8(port.monitorName),
                                       WideFromUtf8(port.description), port.type});
}

void ClearSpoolerPorts() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  Spooler().ports.clear();
}

}  // namespace winsim
