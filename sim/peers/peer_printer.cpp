#include "peers/peer_printer.h"

#include <mutex>

#include "win32/sim_internal.h"
#include "win32/usb_print_device.h"

namespace simpeers {
namespace {

DWORD Ask(VirtualPrinter& printer, DWORD code, Bytes* output) {
  std::scoped_lock guard(winsim::MachineLock());
  winsim::ControlAnswer answer = printer.Control(code, {});
  if (output != nullptr)
    *output = answer.error == ERROR_SUCCESS ? std::move(answer.output) : Bytes();
  return answer.error;
}

}  // namespace

std::shared_ptr<VirtualPrinter> MakePortPrinter(const std::string& portName) {
  winsim::UsbPrinterInterface place;
  place.devicePath = portName;  // never listed: the printer is not on the class driver
  return std::make_shared<VirtualPrinter>(place);
}

DWORD PrinterDeviceId(VirtualPrinter& printer, Bytes* text) {
  return Ask(printer, winsim::kUsbIoctlDeviceId, text);
}

DWORD PrinterStatus(VirtualPrinter& printer, Bytes* status) {
  return Ask(printer, winsim::kUsbIoctlStatus, status);
}

DWORD PrinterSoftReset(VirtualPrinter& printer) {
  return Ask(printer, winsim::kUsbIoctlSoftReset, nullptr);
}

void PrinterTakeWrite(VirtualPrinter& printer, const uint8_t* data, size_t bytes) {
  std::scoped_lock guard(winsim::MachineLock());
  printer.TakeWrite(data, bytes);
}

size_t PrinterRead(VirtualPrinter& printer, uint8_t* buffer, size_t capacity) {
  std::scoped_lock guard(winsim::MachineLock());
  return printer.ReadReady() ? printer.DeliverRead(buffer, capacity) : 0;
}

}  // namespace simpeers
