// The port monitor's side of the contract, as the monitor module and its
// caller both see it: the 13-slot table InitializeMonitorEx fills and the
// positions of the seven slots a port user calls, the control codes of
// GetPrinterDataFromPort and the document record StartDocPort is given. The
// monitor and its caller share this declaration, so that each entry is
// called through exactly the type it was defined with and each slot number
// is written once.
#pragma once

#include <cstddef>

#include "platform/win32.h"

namespace tlmpu {

constexpr size_t kMonitorSlots = 13;

// The monitor backend gives the slots their types.
struct MonitorFunctionTable {
  void* slot[kMonitorSlots];
};

// Positions in the table of the slots a port user calls; the other six are
// never called.
constexpr size_t kMonitorOpenPort = 1;
constexpr size_t kMonitorStartDocPort = 3;
constexpr size_t kMonitorWritePort = 4;
constexpr size_t kMonitorReadPort = 5;
constexpr size_t kMonitorEndDocPort = 6;
constexpr size_t kMonitorClosePort = 7;
constexpr size_t kMonitorGetPrinterDataFromPort = 11;

// Control codes of GetPrinterDataFromPort.
constexpr DWORD kMonitorControlDeviceId = 17;
constexpr DWORD kMonitorControlStatus = 0x22200C;
constexpr DWORD kMonitorControlReset = 7;

// The level-2 document information StartDocPort is given; a port user
// leaves every field zero.
struct MonitorDocInfo {
  LPSTR documentName;
  LPSTR outputFile;
  LPSTR dataType;
  DWORD mode;
  DWORD jobId;
};
constexpr DWORD kMonitorDocInfoLevel = 2;
static_assert(sizeof(void*) != 4 || sizeof(MonitorDocInfo) == 20,
              "five 32-bit fields where pointers are 32 bits");

}  // namespace tlmpu
