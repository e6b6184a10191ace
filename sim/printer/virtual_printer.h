// The virtual printer behind a USB printer class device path.
//
// Tests attach one with AttachUsbPrinter, which also lists its device
// interface in SetupAPI under a port number, so the library finds and opens
// it exactly as on Windows. The printer records everything that reaches it,
// answers the class driver's control requests from its settings, hands out
// queued reply bytes to reads, and misbehaves on request. A protocol engine
// (PrinterProtocol) can watch every write it takes and queue replies.
//
// All members may be called from any thread; they take the machine lock.
// ResetMachine removes every printer: references from AttachUsbPrinter are
// valid until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/machine.h"
#include "win32/usb_print_device.h"

namespace simprinter {

using winsim::IoTiming;
using Bytes = std::vector<uint8_t>;

class VirtualPrinter;

// A protocol engine (ZUZA, IVEC, VKL...) plugged into a printer.
class PrinterProtocol {
 public:
  virtual ~PrinterProtocol() = default;
  // Every write the printer takes, after its bytes are recorded. The engine
  // answers with printer.QueueReply.
  virtual void OnWrite(VirtualPrinter& printer, const uint8_t* data, size_t bytes) = 0;
  // A soft reset the printer carried out.
  virtual void OnSoftReset(VirtualPrinter& printer) { (void)printer; }
  // A vendor set request the printer took: request, value high, value low, data.
  virtual void OnVendorSet(VirtualPrinter& printer, const Bytes& request) {
    (void)printer;
    (void)request;
  }
};

inline constexpr uint8_t kStatusSelectedNoError = 0x18;  // LPT status: selected, no error
inline constexpr const char* kDefaultDeviceId =
    "MFG:Talvo;CMD:ZUZA;MDL:Virtual Printer;CLS:PRINTER;DES:Virtual Printer;";

class VirtualPrinter : public winsim::UsbPrintDevice,
                       public std::enable_shared_from_this<VirtualPrinter> {
 public:
  explicit VirtualPrinter(winsim::UsbPrinterInterface device);

  // ---- where it is
  const std::string& DevicePath() const { return interface_.devicePath; }
  // Unplugged: opening fails, outstanding requests fail with
  // ERROR_DEVICE_NOT_CONNECTED, the interface leaves the SetupAPI list.
  void Unplug();
  // Back at the same path and port, with everything it had.
  void PlugIn();
  bool IsPlugged() const;
  uint64_t Opens() const;    // successful opens of its path since the reset
  size_t OpenFiles() const;  // its device files open now

  // ---- what it answers
  // The device ID text the driver returns, without the IEEE 1284 length prefix.
  void SetDeviceId(std::string text);
  void SetStatus(Bytes bytes);  // default: one byte, kStatusSelectedNoError
  // The reply of a vendor get request; one without a reply stalls (fails
  // with ERROR_GEN_FAILURE).
  void SetVendorReply(uint8_t request, uint16_t value, Bytes reply);

  // ---- replies to reads
  // Queues one reply, now or `delayMs` virtual milliseconds from now. A read
  // never gets bytes of two replies; an empty reply gives one read of 0 bytes.
  void QueueReply(Bytes bytes, uint32_t delayMs = 0);
  void QueueReplyText(std::string_view text, uint32_t delayMs = 0);
  // The printer sends each reply in chunks of this many bytes (the last one
  // shorter); a read gets the rest of the current chunk, as far as its size
  // allows, and never bytes of two chunks. 0 (the default): one chunk.
  void SetReplyChunkSize(size_t bytes);
  size_t QueuedReplies() const;
  size_t QueuedReplyBytes() const;
  void ClearReplies();

  // ---- how it behaves: timing is taken when a request is issued
  // IoTiming::Never() never takes a write; After(n) is a slow write.
  void SetWriteTiming(IoTiming timing);
  // IoTiming::Never() is a read that times out even with replies queued.
  void SetReadTiming(IoTiming timing);
  void SetControlTiming(IoTiming timing);              // every control code
  void SetControlTiming(DWORD code, IoTiming timing);  // one code, over the above
  // Requests of `code` fail with `error` until cleared with error 0.
  void FailControl(DWORD code, DWORD error);

  // ---- what reached it (completed requests only)
  Bytes Received() const;                 // every byte written, in order
  std::string ReceivedText() const;       // the same, as text
  std::vector<Bytes> Writes() const;      // one record per write
  std::vector<Bytes> VendorSets() const;  // the input of each vendor set request taken
  uint32_t SoftResets() const;
  uint32_t ControlRequests(DWORD code) const;  // answered, failed ones included
  void ClearRecords();                         // forgets writes, vendor sets and counts

  void SetProtocol(std::shared_ptr<PrinterProtocol> protocol);

  // ---- the class driver's side (winsim::UsbPrintDevice)
  IoTiming Timing(winsim::UsbRequest request, DWORD code) override;
  void TakeWrite(const uint8_t* data, size_t bytes) override;
  bool ReadReady() override;
  size_t DeliverRead(uint8_t* buffer, size_t capacity) override;
  winsim::ControlAnswer Control(DWORD code, const Bytes& input) override;

 private:
  void PushReply(Bytes bytes);

  winsim::UsbPrinterInterface interface_;
  bool plugged_ = false;
  std::string deviceId_ = kDefaultDeviceId;
  Bytes status_{kStatusSelectedNoError};
  std::map<std::pair<uint8_t, uint16_t>, Bytes> vendorReplies_;
  std::deque<Bytes> replies_;
  size_t replyOffset_ = 0;  // bytes of replies_.front() already read
  size_t chunkSize_ = 0;
  IoTiming writeTiming_, readTiming_, controlTiming_;
  std::map<DWORD, IoTiming> codeTimings_;
  std::map<DWORD, DWORD> controlFailures_;
  Bytes received_;
  std::vector<Bytes> writes_;
  std::vector<Bytes> vendorSets_;
  uint32_t softResets_ = 0;
  std::map<DWORD, uint32_t> controlRequests_;
  std::shared_ptr<PrinterProtocol> protocol_;
};

// "\\?\usb#vid_fff0&pid_0001#sim<port>#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
// the port as four digits: serial number "SIM0001" for port 1.
std::string DefaultUsbDevicePath(uint32_t port);

// Plugs a printer in at `devicePath` (empty: DefaultUsbDevicePath(port)) and
// lists its interface with "Port Number" `port`, a "VID&PID" value and
// "Base Name" "USB". A printer already at that path is unplugged first.
VirtualPrinter& AttachUsbPrinter(uint32_t port, std::string devicePath = {});
// The same with every registry value of the interface chosen by the caller.
VirtualPrinter& AttachUsbPrinter(const winsim::UsbPrinterInterface& device);

}  // namespace simprinter
