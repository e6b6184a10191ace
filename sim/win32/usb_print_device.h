// The simulated USB printer class driver, as a device sees it.
//
// A device (the virtual printer of sim/printer) is attached at a device
// interface path; CreateFileA on that path opens a device file, and the
// driver turns ReadFile, WriteFile and DeviceIoControl on it into calls of
// the device's methods below. The driver owns the device files, the
// overlapped records and the virtual-clock timing; the device owns what the
// printer says and when it chooses to answer.
//
// Implemented in device_files.cpp (attaching, unplugging, CreateFileA and
// the counts), usb_print_driver.cpp (the requests and NotifyReadable),
// overlapped_io.cpp (records, GetOverlappedResult, CancelIo). Whether the
// device's interface is present is machine.h's (SetUsbPrinterInterfacePresent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "win32_errors.h"

namespace winsim {

// Control codes of the class driver; all use buffered transfer.
inline constexpr DWORD kUsbIoctlDeviceId = 0x16000C;   // out: device ID text, no length prefix
inline constexpr DWORD kUsbIoctlStatus = 0x220030;     // out: the port status byte(s)
inline constexpr DWORD kUsbIoctlVendorSet = 0x220038;  // in: request, value high, value low, data
inline constexpr DWORD kUsbIoctlVendorGet =
    0x22003C;  // in: request, value high, value low; out: reply
inline constexpr DWORD kUsbIoctlSoftReset = 0x220040;  // neither

// Share-mode bits of CreateFileA.
inline constexpr DWORD kFileShareRead = 0x1;
inline constexpr DWORD kFileShareWrite = 0x2;

// When a request finishes. The device chooses it as the request is issued.
struct IoTiming {
  enum class Kind { kAtOnce, kAfter, kNever };
  Kind kind = Kind::kAtOnce;
  uint32_t delayMs = 0;

  // The call itself completes the request (a read: when data is queued).
  static IoTiming AtOnce() { return {}; }
  // The call returns ERROR_IO_PENDING; the request completes `ms` virtual
  // milliseconds later (a read: that long after data is queued). 0 completes
  // it at the caller's next wait.
  static IoTiming After(uint32_t ms) { return {Kind::kAfter, ms}; }
  // Pending until cancelled, closed or unplugged.
  static IoTiming Never() { return {Kind::kNever, 0}; }
};

enum class UsbRequest { kRead, kWrite, kControl };

// A device's answer to one control request.
struct ControlAnswer {
  DWORD error = ERROR_SUCCESS;  // the request fails with this Win32 error when not 0
  std::vector<uint8_t> output;  // cut to the caller's output length
};

// Everything happens under the machine lock; a device may call back into the
// driver (NotifyReadable) from inside any of these.
class UsbPrintDevice {
 public:
  virtual ~UsbPrintDevice() = default;

  // How the request now being issued completes; `code` is set for kControl.
  virtual IoTiming Timing(UsbRequest request, DWORD code) = 0;
  // A write completes: the device takes its bytes. A write that never
  // completes (cancelled, unplugged, never taken) delivers nothing.
  virtual void TakeWrite(const uint8_t* data, size_t bytes) = 0;
  // Whether a read would get something now (a zero-length reply counts).
  virtual bool ReadReady() = 0;
  // A read completes: at most `capacity` bytes of the next reply chunk.
  virtual size_t DeliverRead(uint8_t* buffer, size_t capacity) = 0;
  // A control request of one of the five codes completes; `input` is the
  // caller's input as it was when the request was issued.
  virtual ControlAnswer Control(DWORD code, const std::vector<uint8_t>& input) = 0;

 protected:
  // The device has queued read data: reads waiting for it may complete now.
  void NotifyReadable();
};

// Attaches `device` at `devicePath` (compared without regard to case, as
// Windows does). Files opened on an earlier device at that path stay dead.
void AttachUsbPrintDevice(const std::string& devicePath, std::shared_ptr<UsbPrintDevice> device);
// Unplugs the device at `devicePath`: its pending requests fail with
// ERROR_DEVICE_NOT_CONNECTED, so does every later request on its open files,
// and opening the path fails with ERROR_FILE_NOT_FOUND. The files stay open
// until closed.
void DetachUsbPrintDevice(const std::string& devicePath);

// Successful opens of `devicePath` since the machine reset.
uint64_t UsbDeviceOpens(const std::string& devicePath);
// Files open now on the device attached at `devicePath` (dead ones excluded).
size_t UsbDeviceOpenFiles(const std::string& devicePath);

}  // namespace winsim
