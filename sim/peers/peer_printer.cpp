/*
 * Gives the simulated ports a printer they can poll without waiting, and passes their transfers on
 * to the machine's observer.
 */
#include "peers/peer_printer.h"

namespace simpeers {

// MachineHost is the first base, so the host is already built when the core receives a reference
// to it.
PortPrinter::PortPrinter() : PrinterCore(static_cast<simprinter::PrinterHost&>(*this)) {}

// The engine must not reach back into a printer that is going.
PortPrinter::~PortPrinter() {
  SetProtocol(nullptr);
}

size_t PortPrinter::ReadNow(uint8_t* buffer, size_t capacity) {
  simprinter::HostLock guard(Host());
  // Check and delivery share one lock, so the reply cannot change between them.
  return ReadReady() ? DeliverRead(buffer, capacity) : 0;
}

void ReportPeerTransfer(const std::string& port, winsim::DeviceTransfer::Kind kind,
                        const std::string& request, const uint8_t* sent, size_t sentBytes,
                        const uint8_t* received, size_t receivedBytes, DWORD error) {
  // Avoids copying the data when nobody observes.
  if (!winsim::DeviceTransfersObserved())
    return;
  winsim::DeviceTransfer transfer;
  transfer.kind = kind;
  transfer.device = port;
  transfer.request = request;
  transfer.error = error;
  if (sent != nullptr && sentBytes != 0)
    transfer.sent.assign(sent, sent + sentBytes);
  if (received != nullptr && receivedBytes != 0)
    transfer.received.assign(received, received + receivedBytes);
  winsim::ReportDeviceTransfer(transfer);
}

}  // namespace simpeers
