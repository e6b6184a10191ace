// Port names and the kinds of port they denote. Every test is a pure function
// of the name: no system call, no allocation. Each parser gives the port
// number, or -1 when the name is not of its kind (a null name never is).
//
// The numbers are computed the way the installed base of callers has always
// seen them: each character is a signed byte widened to 16 bits, sums wrap
// modulo 65536 and ranges are tested on the unsigned 16-bit result, so some
// names that are not digits still give a number (USB00A gives 17). A name
// "ends properly" when the character after its number is ':' or the end.
#pragma once

#include <cstdint>

namespace tlmpu {

enum PortKind {
  PORT_KIND_NONE = 0,
  PORT_KIND_USB,             // "USBnnn", 0..127, USB class driver
  PORT_KIND_NETWORK,         // "TLVKNP_x...", network port library
  PORT_KIND_MONITOR_USB,     // "USBPRNnn", 1..100, port monitor "vidirav"
  PORT_KIND_QS_MONITOR_USB,  // "QSUSBPRNnn", 1..100, port monitor "ViRuzEza"
  PORT_KIND_PARALLEL,        // "LPTn", 1..3
  PORT_KIND_INFRARED,        // "IR"
  PORT_KIND_SERIAL,          // "COMn", 1..9
  PORT_KIND_1394,            // "TLVK1394_nnn", 0..127, decimal digits only
};

int32_t ParseUsbPortName(const char* name);
int32_t ParseNetworkPortName(const char* name);
int32_t ParseMonitorUsbPortName(const char* name);
int32_t ParseQsMonitorUsbPortName(const char* name);
int32_t ParseLptPortName(const char* name);
int32_t ParseIrPortName(const char* name);
int32_t ParseComPortName(const char* name);
int32_t Parse1394PortName(const char* name);

// The "USBPRN" number if the name is of that form, else the "QSUSBPRN" parse.
int32_t ParseAnyMonitorUsbPortName(const char* name);
// True for either port-monitor USB form.
bool IsMonitorUsbPortName(const char* name);
// 0 for the class-driver USB form and both monitor forms, -1 otherwise.
int32_t IsLocalUsbPortName(const char* name);

}  // namespace tlmpu
