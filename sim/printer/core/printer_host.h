// What a virtual printer needs from the machine it is attached to.
//
// The printer core knows no transport and no operating system. The
// attachment that puts it behind a transport (the USB class-driver device of
// sim/printer, a port monitor or network library peer, a Windows test DLL)
// implements this interface: it supplies the clock, the lock and the wake-up
// of readers that wait for reply bytes.
#pragma once

#include <cstdint>

namespace simprinter {

class PrinterHost {
 public:
  virtual ~PrinterHost() = default;

  // Milliseconds on the machine's clock; never goes back. Delayed replies
  // become readable when it reaches their time.
  virtual uint64_t NowMs() = 0;

  // The lock that serialises everything done to the printer. It must be
  // recursive: protocol engines queue replies from inside a write the
  // printer is taking under the lock.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

  // Reply bytes have just become readable. A transport that keeps reads
  // waiting lets them complete now. Called with the lock held.
  virtual void RepliesReadable() {}

  // A reply will become readable at `dueMs` on the clock; a transport that
  // keeps reads waiting arranges to look again then (PrinterCore::ReadReady
  // answers true from that time on). Called with the lock held.
  virtual void WakeAt(uint64_t dueMs) { (void)dueMs; }
};

// Holds the host's lock for a scope.
class HostLock {
 public:
  explicit HostLock(PrinterHost& host) : host_(host) { host_.Lock(); }
  ~HostLock() { host_.Unlock(); }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;

 private:
  PrinterHost& host_;
};

}  // namespace simprinter
