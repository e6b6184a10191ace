/*
 * Ties a printer to the simulated machine's virtual time and to the mutex its other state shares.
 */
#include "printer/machine_host.h"

#include "win32/machine.h"
#include "win32/sim_internal.h"

namespace simprinter {

uint64_t MachineHost::NowMs() {
  return winsim::Now();
}

void MachineHost::Lock() {
  winsim::MachineLock().lock();
}

void MachineHost::Unlock() {
  winsim::MachineLock().unlock();
}

}  // namespace simprinter
