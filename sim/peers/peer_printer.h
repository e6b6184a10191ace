// How a peer reaches the printer behind one of its ports. The printer is
// the virtual printer of sim/printer, kept off the USB class driver (it is
// never plugged in): only the peer talks to it, through the calls below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "printer/virtual_printer.h"

namespace simpeers {

using simprinter::Bytes;
using simprinter::VirtualPrinter;

// A printer for the port of that name, answering with the printer's defaults.
std::shared_ptr<VirtualPrinter> MakePortPrinter(const std::string& portName);

// Each returns the Win32 error of the printer's answer (ERROR_SUCCESS when it
// answered), so a fault set on the printer reaches the peer's caller.
DWORD PrinterDeviceId(VirtualPrinter& printer, Bytes* text);  // IEEE 1284 text, no length prefix
DWORD PrinterStatus(VirtualPrinter& printer, Bytes* status);
DWORD PrinterSoftReset(VirtualPrinter& printer);
void PrinterTakeWrite(VirtualPrinter& printer, const uint8_t* data, size_t bytes);
// Bytes of the next reply, at most `capacity`; 0 when nothing is queued.
size_t PrinterRead(VirtualPrinter& printer, uint8_t* buffer, size_t capacity);

}  // namespace simpeers
