// A virtual printer at a USB printer class device path.
//
// The printer itself (identity, status, replies, protocol engines, records)
// is the transport-free PrinterCore; this attachment puts it behind the
// simulated USB printer class driver. Tests attach one with AttachUsbPrinter,
// which also lists its device interface in SetupAPI under a port number, so
// the library finds and opens it exactly as on Windows. On top of the core
// the attachment adds what belongs to the USB transport: plugging, the
// timing of each request on the virtual clock, failing control requests
// with a Win32 error, and counting them.
//
// All members may be called from any thread; they take the machine lock.
// ResetMachine removes every printer: references from AttachUsbPrinter are
// valid until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "printer/core/printer_core.h"
#include "printer/machine_host.h"
#include "win32/machine.h"
#include "win32/usb_print_device.h"

namespace simprinter {

using winsim::IoTiming;

class UsbPrinter : private MachineHost,
                   public PrinterCore,
                   public winsim::UsbPrintDevice,
                   public std::enable_shared_from_this<UsbPrinter> {
 public:
  explicit UsbPrinter(winsim::UsbPrinterInterface device);
  ~UsbPrinter() override;

  // ---- where it is
  const std::string& DevicePath() const { return interface_.devicePath; }
  // Unplugged: opening fails, outstanding requests fail with
  // ERROR_DEVICE_NOT_CONNECTED, the interface stays but is no longer present.
  void Unplug();
  // Back at the same path and port, with everything it had.
  void PlugIn();
  bool IsPlugged() const;
  uint64_t Opens() const;    // successful opens of its path since the reset
  size_t OpenFiles() const;  // its device files open now

  // ---- how it behaves: timing is taken when a request is issued
  // IoTiming::Never() never takes a write; After(n) is a slow write.
  void SetWriteTiming(IoTiming timing);
  // IoTiming::Never() is a read that times out even with replies queued.
  void SetReadTiming(IoTiming timing);
  void SetControlTiming(IoTiming timing);              // every control code
  void SetControlTiming(DWORD code, IoTiming timing);  // one code, over the above
  // Requests of `code` fail with `error` until cleared with error 0.
  void FailControl(DWORD code, DWORD error);

  // ---- what reached it, beyond the core's records
  uint32_t ControlRequests(DWORD code) const;  // answered, failed ones included
  void ClearRecords();                         // the core's records and the above

  // ---- the class driver's side (winsim::UsbPrintDevice)
  IoTiming Timing(winsim::UsbRequest request, DWORD code) override;
  void TakeWrite(const uint8_t* data, size_t bytes) override;
  bool ReadReady() override;
  size_t DeliverRead(uint8_t* buffer, size_t capacity) override;
  winsim::ControlAnswer Control(DWORD code, const Bytes& input) override;

 private:
  // ---- PrinterHost: reads waiting on the class driver wake up
  void RepliesReadable() override;
  void WakeAt(uint64_t dueMs) override;

  winsim::UsbPrinterInterface interface_;
  bool plugged_ = false;
  IoTiming writeTiming_, readTiming_, controlTiming_;
  std::map<DWORD, IoTiming> codeTimings_;
  std::map<DWORD, DWORD> controlFailures_;
  std::map<DWORD, uint32_t> controlRequests_;
};

// "\\?\usb#vid_fff0&pid_0001#sim<port>#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
// the port as four digits: serial number "SIM0001" for port 1.
std::string DefaultUsbDevicePath(uint32_t port);

// Plugs a printer in at `devicePath` (empty: DefaultUsbDevicePath(port)) and
// lists its interface with "Port Number" `port`, a "VID&PID" value and
// "Base Name" "USB". A printer already at that path is unplugged first.
UsbPrinter& AttachUsbPrinter(uint32_t port, std::string devicePath = {});
// The same with every registry value of the interface chosen by the caller.
UsbPrinter& AttachUsbPrinter(const winsim::UsbPrinterInterface& device);

}  // namespace simprinter
