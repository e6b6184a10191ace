// The printer behind a peer's port: a printer core hosted by the simulated
// machine (its virtual clock and its lock). The peers poll: a read takes
// what is readable at that moment, so no reader is ever woken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "printer/core/printer_core.h"
#include "printer/machine_host.h"
#include "win32/machine.h"

namespace simpeers {

using simprinter::Bytes;

class PortPrinter : private simprinter::MachineHost, public simprinter::PrinterCore {
 public:
  PortPrinter();
  ~PortPrinter() override;

  // Bytes of the next reply readable now, at most `capacity`; 0 when none is.
  size_t ReadNow(uint8_t* buffer, size_t capacity);
};

// Tells the machine's transfer observer about a transfer through a peer's
// port; `request` names a control request ("getDeviceId"), empty for data.
void ReportPeerTransfer(const std::string& port, winsim::DeviceTransfer::Kind kind,
                        const std::string& request, const uint8_t* sent, size_t sentBytes,
                        const uint8_t* received, size_t receivedBytes, DWORD error = 0);

}  // namespace simpeers
