// The thread's last error: one value per host thread, as on Windows.
#include "sim_internal.h"

namespace {
thread_local DWORD lastError = 0;
}

extern "C" DWORD WINAPI GetLastError(void) {
  return lastError;
}
extern "C" void WINAPI SetLastError(DWORD code) {
  lastError = code;
}
