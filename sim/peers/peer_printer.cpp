#include "peers/peer_printer.h"

namespace simpeers {

PortPrinter::PortPrinter() : PrinterCore(static_cast<simprinter::PrinterHost&>(*this)) {}

// The engine must not reach back into a printer that is going.
PortPrinter::~PortPrinter() {
  SetProtocol(nullptr);
}

size_t PortPrinter::ReadNow(uint8_t* buffer, size_t capacity) {
  simprinter::HostLock guard(Host());
  return ReadReady() ? DeliverRead(buffer, capacity) : 0;
}

}  // namespace simpeers
