// The two port monitors of the 95/98/Me family as modules of the simulated
// system directory: "vidirav.dll" serves "USBPRNnn" ports and
// "ViRuzEza.dll" serves "QSUSBPRNnn" ports. Each exports
// InitializeMonitorEx, which fills the caller's 13-slot function table.
//
// A monitor serves the ports attached to it, each with a virtual printer
// behind it: OpenPort of any other name fails with ERROR_UNKNOWN_PORT, and a
// port that is open already is refused with ERROR_BUSY (the monitor keeps a
// port to one opener). Through an open port, WritePort hands the data to the
// printer, ReadPort takes its next reply (0 bytes when none is queued) and
// GetPrinterDataFromPort answers control code 17 with the device ID text
// (cut to the output length), 0x22200C with the status bytes and 7 with a
// soft reset of the printer; other codes fail with ERROR_INVALID_PARAMETER.
//
// A monitor can be built short (MonitorBuild) and each port can misbehave
// (MonitorPort). Every call the library makes into a monitor is logged.
// ResetMachine removes the modules, the ports and the logs: references from
// AttachMonitorPrinter are valid until then. All functions take the machine
// lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "peers/peer_printer.h"
#include "win32/machine.h"

namespace simpeers {

enum class PortMonitor { kVidirav, kViRuzEza };

// "vidirav.dll" or "ViRuzEza.dll".
std::string MonitorFileName(PortMonitor monitor);

// How a monitor module is built; the default is a complete monitor.
struct MonitorBuild {
  bool exportsInitialize = true;          // the module exports InitializeMonitorEx
  bool initializeSucceeds = true;         // it returns TRUE (the table is filled either way)
  std::vector<size_t> missingSlots = {};  // table slots (0 to 12) it leaves null
};

// Installs the monitor's module in the system directory, or rebuilds it;
// attached ports stay.
void InstallPortMonitor(PortMonitor monitor, const MonitorBuild& build = {});

// The monitor calls a test can make fail.
enum class MonitorCall {
  kOpenPort,
  kStartDocPort,
  kWritePort,
  kReadPort,
  kEndDocPort,
  kClosePort,
  kGetPrinterDataFromPort,
};

inline constexpr uint32_t kAlwaysBusy = UINT32_MAX;
// Virtual time one busy WritePort call takes: a device call is never free.
inline constexpr uint32_t kBusyCallMs = 10;

class MonitorPort {
 public:
  MonitorPort(PortMonitor monitor, std::string name);

  PortPrinter& Printer() { return *printer_; }
  const std::string& Name() const { return name_; }
  bool IsOpen() const;
  // The monitor module's load count when ClosePort was last called on the
  // port; -1 before any close.
  int LoadCountAtLastClose() const;

  // `call` fails with `error` as the thread's last error until it is set
  // again with 0. A failing WritePort takes nothing.
  void Fail(MonitorCall call, DWORD error);
  // GetPrinterDataFromPort with `controlCode` fails with `error` (0: clear).
  void FailControl(DWORD controlCode, DWORD error);
  // The next `writes` WritePort calls (kAlwaysBusy: every one) find the
  // device busy: each takes `callMs` of virtual time, hands the first
  // `bytesTaken` bytes of its data to the printer, reports them as written
  // and fails with ERROR_IO_DEVICE.
  void AnswerBusy(uint32_t writes, uint32_t callMs = kBusyCallMs, uint32_t bytesTaken = 0);
  // From now on, for `ms` of virtual time, every WritePort finds the device
  // busy: each call takes kBusyCallMs, takes nothing and fails with
  // ERROR_IO_DEVICE. The printer's rough world (busyPercent, busyMs) starts
  // such a spell at random writes.
  void BusyFor(uint32_t ms);
  // Transfers and data queries report `extra` bytes more than they moved,
  // as a faulty monitor might.
  void OverReport(uint32_t extra);
  // Each successful WritePort takes and reports at most `bytes` of its data
  // (0: all of it), as a monitor may write less than it was given.
  void TakeAtMost(uint32_t bytes);

 private:
  friend struct PortControls;
  PortMonitor monitor_;
  std::string name_;
  std::unique_ptr<PortPrinter> printer_;
  std::map<MonitorCall, DWORD> failures_;
  std::map<DWORD, DWORD> controlFailures_;
  uint32_t busyWrites_ = 0;
  uint32_t busyCallMs_ = kBusyCallMs;
  uint32_t busyBytesTaken_ = 0;
  uint64_t busyUntil_ = 0;
  int loadCountAtClose_ = -1;
  uint32_t overReport_ = 0;
  uint32_t takeAtMost_ = 0;
  HANDLE openAs_ = nullptr;  // the port handle the monitor gave out, while open
};

// The port of that name on `monitor`, with a printer behind it; attaching a
// name again returns the same port.
MonitorPort& AttachMonitorPrinter(PortMonitor monitor, const std::string& portName);

// The calls the library made into the monitor, in order, for example
// "OpenPort USBPRN01" or "GetPrinterDataFromPort USBPRN01 17 in=none out=4095".
// Recorded while the machine's call log is on (winsim::EnableCallLog).
std::vector<std::string> MonitorCalls(PortMonitor monitor);
void ClearMonitorCalls();
// Ports of the monitor that are open now.
size_t OpenMonitorPorts(PortMonitor monitor);

}  // namespace simpeers
