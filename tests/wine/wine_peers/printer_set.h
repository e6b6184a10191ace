// The virtual printers a peer module serves, by port name, on one host.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wine_peers/win32_printer_host.h"
#include "printer/core/ivec_engine.h"
#include "printer/core/printer_core.h"
#include "printer/core/zuza_engine.h"

namespace wine_peers {

struct PeerPrinter {
  explicit PeerPrinter(simprinter::PrinterHost& host) : core(host) {}
  simprinter::PrinterCore core;
  bool refusesDocuments = false;  // a monitor's StartDocPort fails
  // The protocol engine in use, if any; fields go to whichever it is.
  std::shared_ptr<simprinter::ZuzaEngine> zuza;
  std::shared_ptr<simprinter::IvecEngine> ivec;

  // "zuza", "ivec" or "none"; false for another name.
  bool SetEngine(const std::string& name);
  // A field of the engine's ZUZA replies; false without an engine.
  bool SetField(const std::string& key, const std::string& value);
  // The latency of one kind of answer ("deviceId", "zuza", "ivec",
  // "pliReport"), on the printer's rough world; false for another kind.
  bool SetLatency(const std::string& kind, uint32_t baseMs, uint32_t jitterMs);
};

class PrinterSet {
 public:
  // Attaches a printer with this device ID at the port (replacing one there).
  void Attach(const std::string& port, const std::string& deviceId);
  void Detach(const std::string& port);
  // The printer at the port, or null. A detached printer is kept (no longer
  // found) so that a connection still serving it never sees it freed.
  PeerPrinter* Find(const std::string& port);
  Win32PrinterHost& Host() { return host_; }

 private:
  Win32PrinterHost host_;
  std::map<std::string, std::unique_ptr<PeerPrinter>> printers_;
  std::vector<std::unique_ptr<PeerPrinter>> detached_;
};

}  // namespace wine_peers
