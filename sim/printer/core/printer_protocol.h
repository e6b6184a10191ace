// A protocol engine (ZUZA, IVEC, a script...) plugged into a printer core.
//
// The core hands every write it takes to its engine, which answers by
// queueing replies on the core. An engine serves one printer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "printer/core/printer_host.h"

namespace simprinter {

using Bytes = std::vector<uint8_t>;
class PrinterCore;

class PrinterProtocol {
 public:
  virtual ~PrinterProtocol() = default;

  // Every write the printer takes, after its bytes are recorded. Called
  // with the printer's lock held; the engine answers with
  // printer.QueueReply.
  virtual void OnWrite(PrinterCore& printer, const uint8_t* data, size_t bytes) = 0;
  // A soft reset the printer carried out.
  virtual void OnSoftReset(PrinterCore& printer) { (void)printer; }
  // A vendor set request the printer took: request, value high, value low,
  // data. Request kVendorResetRequest resets the printer as a soft reset does.
  virtual void OnVendorSet(PrinterCore& printer, const Bytes& request) {
    (void)printer;
    (void)request;
  }

 protected:
  // Engines hold settings that tests change while a transport may be
  // writing: they take the lock of the printer they serve (none while they
  // serve no printer). Every public member of an engine does so.
  class Guard {
   public:
    explicit Guard(const PrinterProtocol& engine) : host_(engine.host_) {
      if (host_ != nullptr)
        host_->Lock();
    }
    ~Guard() {
      if (host_ != nullptr)
        host_->Unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    PrinterHost* host_;
  };

 private:
  friend class PrinterCore;
  PrinterHost* host_ = nullptr;  // set by PrinterCore::SetProtocol
};

}  // namespace simprinter
