// The simulated machine as a printer's host: its virtual clock and its
// machine lock. Attachments of the simulated machine (the USB device here,
// the port monitor and network library peers) derive from it and add the
// wake-up of readers their transport needs.
#pragma once

#include <cstdint>

#include "printer/core/printer_host.h"

namespace simprinter {

class MachineHost : public PrinterHost {
 public:
  uint64_t NowMs() override;
  void Lock() override;
  void Unlock() override;
};

}  // namespace simprinter
