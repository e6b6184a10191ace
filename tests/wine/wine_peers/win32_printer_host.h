// The printer core's host on real Win32: the tick count as its clock and a
// critical section (recursive, as the core needs) as its lock. Readers poll,
// so nothing needs waking.
#pragma once

#include <windows.h>

#include "printer/core/printer_host.h"

namespace wine_peers {

class Win32PrinterHost : public simprinter::PrinterHost {
 public:
  Win32PrinterHost() { InitializeCriticalSection(&lock_); }
  ~Win32PrinterHost() override { DeleteCriticalSection(&lock_); }
  Win32PrinterHost(const Win32PrinterHost&) = delete;
  Win32PrinterHost& operator=(const Win32PrinterHost&) = delete;

  uint64_t NowMs() override {
    // Widened across the 49-day wrap of the 32-bit count.
    DWORD now = GetTickCount();
    if (now < lastTick_)
      high_ += uint64_t{1} << 32;
    lastTick_ = now;
    return high_ + now;
  }
  void Lock() override { EnterCriticalSection(&lock_); }
  void Unlock() override { LeaveCriticalSection(&lock_); }

 private:
  CRITICAL_SECTION lock_;
  DWORD lastTick_ = 0;
  uint64_t high_ = 0;
};

}  // namespace wine_peers
