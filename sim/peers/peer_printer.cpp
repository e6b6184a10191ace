#include "peers/peer_printer.h"

#include "win32/machine.h"
#include "win32/sim_internal.h"

namespace simpeers {

PortPrinter::PortPrinter() : PrinterCore(static_cast<simprinter::PrinterHost&>(*this)) {}

// The engine must not reach back into a printer that is going.
PortPrinter::~PortPrinter() {
  SetProtocol(nullptr);
}

size_t PortPrinter::ReadNow(uint8_t* buffer, size_t capacity) {
  simprinter::HostLock guard(*this);
  return ReadReady() ? DeliverRead(buffer, capacity) : 0;
}

uint64_t PortPrinter::NowMs() {
  return winsim::Now();
}

void PortPrinter::Lock() {
  winsim::MachineLock().lock();
}

void PortPrinter::Unlock() {
  winsim::MachineLock().unlock();
}

}  // namespace simpeers
