// Events of the simulated kernel, and the wait that runs on the virtual clock.
#pragma once

#include "kernel_objects.h"

namespace winsim {

struct EventObject : KernelObject {
  EventObject(bool manual, bool initial) : manualReset(manual), signalled(initial) {}
  const char* Kind() const override { return "event"; }
  bool IsSignalled() const override { return signalled; }
  void OnWaitSatisfied() override {
    if (!manualReset)
      signalled = false;
  }
  bool manualReset;
  bool signalled;
};

// Signals the event behind `handle` if it is one (simulated I/O completion).
void SignalEventHandle(HANDLE handle);

}  // namespace winsim
