/*
 * Keeps simulated printers by port name and sets each one's protocol engine, reply fields and
 * answer latency. Attach files a new printer under its port, Find lends a raw pointer to it, and
 * Detach moves it to a second list, so lent pointers stay valid as long as the set. These three
 * hold the host's lock, which must be recursive because Attach calls Detach.
 */
#include "wine_peers/printer_set.h"

namespace wine_peers {

bool PeerPrinter::SetEngine(const std::string& name) {
  zuza.reset();
  ivec.reset();
  if (name == "zuza") {
    zuza = std::make_shared<simprinter::ZuzaEngine>();
    core.SetProtocol(zuza);
  } else if (name == "ivec") {
    ivec = std::make_shared<simprinter::IvecEngine>();
    core.SetProtocol(ivec);
  } else if (name == "none") {
    core.SetProtocol(nullptr);
  } else {
    return false;
  }
  return true;
}

bool PeerPrinter::SetField(const std::string& key, const std::string& value) {
  if (zuza != nullptr)
    zuza->SetField(key, value);
  else if (ivec != nullptr)
    ivec->SetField(key, value);
  else
    return false;
  return true;
}

void PrinterSet::Attach(const std::string& port, const std::string& deviceId) {
  simprinter::HostLock lock(host_);
  auto printer = std::make_unique<PeerPrinter>(host_);
  printer->core.SetDeviceId(deviceId);
  // Assigning over an occupied map entry would free the old printer, so it is retired first.
  Detach(port);
  printers_[port] = std::move(printer);
}

void PrinterSet::Detach(const std::string& port) {
  simprinter::HostLock lock(host_);
  auto found = printers_.find(port);
  if (found == printers_.end())
    return;
  detached_.push_back(std::move(found->second));
  printers_.erase(found);
}

PeerPrinter* PrinterSet::Find(const std::string& port) {
  simprinter::HostLock lock(host_);
  auto found = printers_.find(port);
  return found == printers_.end() ? nullptr : found->second.get();
}

bool PeerPrinter::SetLatency(const std::string& kind, uint32_t baseMs, uint32_t jitterMs) {
  for (size_t i = 0; i < simprinter::kAnswerKinds; ++i) {
    if (kind == simprinter::kAnswerKindNames[i]) {
      // Edits a copy and sets it back whole, so the other kinds keep their latencies.
      simprinter::RoughWorld rough = core.Rough();
      rough.latency[i] = {baseMs, jitterMs};
      core.SetRoughWorld(rough);
      return true;
    }
  }
  return false;
}

}  // namespace wine_peers
