// The printer behind a peer's port: a printer core hosted by the simulated
// machine (its virtual clock and its lock). The peers poll: a read takes
// what is readable at that moment, so no reader is ever woken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "printer/core/printer_core.h"
#include "printer/machine_host.h"

namespace simpeers {

using simprinter::Bytes;

class PortPrinter : private simprinter::MachineHost, public simprinter::PrinterCore {
 public:
  PortPrinter();
  ~PortPrinter() override;

  // Bytes of the next reply readable now, at most `capacity`; 0 when none is.
  size_t ReadNow(uint8_t* buffer, size_t capacity);
};

}  // namespace simpeers
