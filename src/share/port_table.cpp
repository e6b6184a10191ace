#include "share/port_table.h"

#include <cstring>

#include "base/port_handle.h"
#include "base/port_names.h"
#include "base/scoped_handle.h"

namespace tlmpu {
namespace {

constexpr size_t kParallelWord = 0;
constexpr size_t kSerialWord = 1;
constexpr size_t kInfraredWord = 2;
constexpr size_t kUsbWords = 3;
constexpr size_t k1394Words = 7;

struct PortBit {
  size_t word;
  uint32_t mask;
};

// The word and bit of a port, by the first kind that gives a number.
bool LocatePort(const char* portName, PortBit* bit) {
  int32_t n;
  if ((n = ParseLptPortName(portName)) != -1) {
    *bit = {kParallelWord, 1u << n};
  } else if ((n = ParseComPortName(portName)) != -1) {
    *bit = {kSerialWord, 1u << n};
  } else if ((n = ParseIrPortName(portName)) != -1) {
    *bit = {kInfraredWord, 1u};
  } else if ((n = ParseUsbPortName(portName)) != -1) {
    *bit = {kUsbWords + static_cast<size_t>(n / 32), 1u << (n % 32)};
  } else if ((n = Parse1394PortName(portName)) != -1) {
    *bit = {k1394Words + static_cast<size_t>(n / 32), 1u << (n % 32)};
  } else {
    return false;
  }
  return true;
}

enum class BitChange { kMark, kClear };

// Changes the port's bit in a view of the table; 0 with the reason in `error`.
uint32_t ChangeBitInView(uint8_t* table, const char* portName, BitChange change, DWORD* error) {
  PortBit bit{};
  if (!LocatePort(portName, &bit)) {
    *error = PU_ERR_LOCK_SETUP;
    return 0;
  }
  uint32_t word;
  std::memcpy(&word, table + bit.word * 4, 4);
  bool set = (word & bit.mask) != 0;
  if (change == BitChange::kMark && set) {
    *error = PU_ERR_PORT_IN_USE;
    return 0;
  }
  if (change == BitChange::kClear && !set) {
    *error = PU_ERR_PORT_NOT_IN_USE;
    return 0;
  }
  word = change == BitChange::kMark ? (word | bit.mask) : (word & ~bit.mask);
  std::memcpy(table + bit.word * 4, &word, 4);
  return 1;
}

// The reason of a failure becomes the last error only once the view and the
// mapping are given back, so that releasing them cannot overwrite it.
uint32_t ChangePortBit(const char* portName, BitChange change) {
  uint32_t result = 0;
  DWORD error = ERROR_SUCCESS;
  {
    ScopedHandle mapping(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kPortTableName));
    if (mapping.get() == nullptr)
      return 0;  // the system's code stays the last error
    ScopedView view(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (view.get() == nullptr)
      error = GetLastError();
    else
      result = ChangeBitInView(static_cast<uint8_t*>(view.get()), portName, change, &error);
  }
  if (!result)
    SetLastError(error);
  return result;
}

}  // namespace

HANDLE OpenPortTable() {
  SetLastError(ERROR_SUCCESS);
  ScopedHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          kPortTableSize, kPortTableName));
  if (mapping.get() == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
    return mapping.release();
  {
    ScopedView view(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (view.get() == nullptr)
      return nullptr;  // the new table is closed again
    std::memset(view.get(), 0, kPortTableSize);
  }
  return mapping.release();
}

uint32_t MarkPortInTable(const char* portName) {
  return ChangePortBit(portName, BitChange::kMark);
}

uint32_t ClearPortInTable(const char* portName) {
  return ChangePortBit(portName, BitChange::kClear);
}

void ClosePortTable(PortHandle* handle) {
  if (handle->portTableMapping != nullptr) {
    CloseHandle(handle->portTableMapping);
    handle->portTableMapping = nullptr;
  }
}

}  // namespace tlmpu
