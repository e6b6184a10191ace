// A virtual printer on any of the four transports, for tests that run the
// same query on each: the USB class driver, the two port monitors of the
// 95/98/Me family and the network port library.
#pragma once

#include <string>

#include "peers/network_port_library.h"
#include "peers/port_monitors.h"
#include "printer/core/printer_core.h"
#include "printer/usb_printer.h"
#include "support/handle_fixture.h"
#include "tlmpu/tlmpu.h"

namespace tlmpu_test {

enum class Transport { kUsb, kNetwork, kVidirav, kViRuzEza };
inline constexpr Transport kAllTransports[] = {Transport::kUsb, Transport::kNetwork,
                                               Transport::kVidirav, Transport::kViRuzEza};

inline const char* TransportName(Transport transport) {
  switch (transport) {
    case Transport::kUsb:
      return "usb";
    case Transport::kNetwork:
      return "network";
    case Transport::kVidirav:
      return "vidirav";
    case Transport::kViRuzEza:
      break;
  }
  return "ViRuzEza";
}

// The port name of printer `n` (1 to 9) on the transport.
inline std::string TransportPortName(Transport transport, int n = 1) {
  switch (transport) {
    case Transport::kUsb:
      return "USB00" + std::to_string(n);
    case Transport::kNetwork:
      return "TLVKNP_P" + std::to_string(n);
    case Transport::kVidirav:
      return "USBPRN0" + std::to_string(n);
    case Transport::kViRuzEza:
      break;
  }
  return "QSUSBPRN0" + std::to_string(n);
}

// The port monitors belong to the 95/98/Me family; the others run on `system`.
inline System TransportSystem(Transport transport, System system = System::kXp) {
  return transport == Transport::kVidirav || transport == Transport::kViRuzEza ? System::k9x
                                                                               : system;
}

inline uint32_t TransportOpenFlags(Transport transport) {
  return transport == Transport::kNetwork ? PU_OPEN_ALLOW_NETWORK : 0;
}

// Installs what the transport needs and attaches printer `n` behind it.
inline simprinter::PrinterCore& AttachOn(Transport transport, int n = 1) {
  const std::string port = TransportPortName(transport, n);
  switch (transport) {
    case Transport::kUsb:
      return simprinter::AttachUsbPrinter(static_cast<uint32_t>(n));
    case Transport::kNetwork:
      simpeers::InstallNetworkLibrary();
      return simpeers::AttachNetworkPrinter(port).Printer();
    case Transport::kVidirav:
      simpeers::InstallPortMonitor(simpeers::PortMonitor::kVidirav);
      return simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kVidirav, port).Printer();
    case Transport::kViRuzEza:
      break;
  }
  simpeers::InstallPortMonitor(simpeers::PortMonitor::kViRuzEza);
  return simpeers::AttachMonitorPrinter(simpeers::PortMonitor::kViRuzEza, port).Printer();
}

}  // namespace tlmpu_test
