#include "share/share_guard.h"

namespace tlmpu {

// The outcome of the wait is not examined: an abandoned guard (its holder
// died inside the guarded region) counts as taken.
HANDLE EnterShareGuard() {
  HANDLE guard = CreateMutexA(nullptr, FALSE, kShareGuardName);
  if (guard != nullptr)
    WaitForSingleObject(guard, INFINITE);
  return guard;
}

void LeaveShareGuard(HANDLE guard) {
  if (guard == nullptr)
    return;
  ReleaseMutex(guard);
  CloseHandle(guard);
}

}  // namespace tlmpu
