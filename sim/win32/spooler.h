// Control surface of the simulated print spooler (spooler_*.cpp): the
// printers that OpenPrinterA/OpenPrinterW find and GetPrinterA describes,
// the ports that EnumPortsA lists and the printer handles still open.
//
// Texts are given here in UTF-8. The spooler keeps them as UTF-16, as the
// NT spooler does; the 8-bit calls see them in the ANSI code page of the
// simulated machine (SetAnsiCodePage, as MultiByteToWideChar), with '?' for a
// character it cannot hold, and 8-bit names passed in are read in that code
// page too. On the 95/98/Me family the spooler has 8-bit calls only:
// OpenPrinterW fails there with ERROR_CALL_NOT_IMPLEMENTED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32.h"
#include "win32_errors.h"

namespace winsim {

#ifndef PRINTER_ATTRIBUTE_QUEUED
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001u
#endif
#ifndef PRINTER_ATTRIBUTE_SHARED
#define PRINTER_ATTRIBUTE_SHARED 0x00000008u
#endif
#ifndef PRINTER_ATTRIBUTE_NETWORK
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u
#endif
#ifndef PRINTER_ATTRIBUTE_LOCAL
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u
#endif
#ifndef PORT_TYPE_WRITE
#define PORT_TYPE_WRITE 0x0001u
#define PORT_TYPE_READ 0x0002u
#endif

// One printer. Names are unique without regard to letter case, as on
// Windows; a lookup by either call ignores case the same way.
struct SpoolerPrinter {
  std::string name;
  std::string portName;  // the port field exactly, e.g. "USB001" or "USB001,LPT1:"
  uint32_t attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI;
  uint32_t status = 0;
  std::string driverName = "Talvo Inkjet";
  std::string shareName;
  std::string comment;
  std::string location;
};

// Adds the printer, replacing one of the same name. Open handles of a
// replaced printer see the new one; handles of a removed one fail.
void AddSpoolerPrinter(const SpoolerPrinter& printer);
void RemoveSpoolerPrinter(const std::string& name);
// Printer handles opened by OpenPrinterA/W and not closed by ClosePrinter.
size_t OpenPrinterHandles();

// One port of the spooler's port list, in the order added.
struct SpoolerPort {
  std::string name;
  std::string monitorName = "Local Port";
  std::string description = "Local Port";
  uint32_t type = PORT_TYPE_WRITE;
};
void AddSpoolerPort(const SpoolerPort& port);
void ClearSpoolerPorts();

// Failures on demand come from the machine's fault switch (faults.h):
// "OpenPrinterA" and "OpenPrinterW" (argument: the printer name as given,
// in UTF-8), "GetPrinterA", "ClosePrinter" and "EnumPortsA". A failed call
// returns FALSE and writes nothing; a failed ClosePrinter leaves the handle
// open.

}  // namespace winsim
