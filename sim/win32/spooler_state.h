// Shared state of the simulated print spooler's parts; not for tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "spooler.h"

namespace winsim {

// A printer as the spooler keeps it: every text in UTF-16.
struct StoredPrinter {
  std::u16string name;
  std::u16string portName;
  std::u16string driverName;
  std::u16string shareName;
  std::u16string comment;
  std::u16string location;
  uint32_t attributes = 0;
  uint32_t status = 0;
};

struct StoredPort {
  std::u16string name;
  std::u16string monitorName;
  std::u16string description;
  uint32_t type = 0;
};

struct SpoolerState {
  std::map<std::u16string, StoredPrinter> printers;  // by folded name
  std::vector<StoredPort> ports;
  std::map<uintptr_t, std::u16string> openPrinters;  // handle -> folded printer name
  uintptr_t nextHandle = 0x70001000;
};
SpoolerState& Spooler();

// How a spooler call fails: FALSE, with `error` as the last error.
inline BOOL RefuseWith(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Text conversions of the spooler (see spooler.h for the code page).
std::u16string WideFromUtf8(const std::string& text);
std::u16string WideFromAnsi(const char* text);
std::string AnsiFromWide(const std::u16string& text);
std::string Utf8FromWide(const std::u16string& text);
// The key under which a printer name is found: letters folded to upper case.
std::u16string FoldPrinterName(const std::u16string& name);

}  // namespace winsim
