// The share guard, in share_guard.cpp: a named mutex held while a process
// of the session takes or gives back a port lock.
#pragma once

#include "platform/win32.h"

namespace tlmpu {

constexpr const char* kShareGuardName = "TLMSHARE_MUTEX";

// Null when the guard cannot be created; then nothing is held.
HANDLE EnterShareGuard();
// Null is accepted.
void LeaveShareGuard(HANDLE guard);

// Holds the share guard for one scope.
class ShareGuardScope {
 public:
  ShareGuardScope() : guard_(EnterShareGuard()) {}
  ~ShareGuardScope() { LeaveShareGuard(guard_); }
  ShareGuardScope(const ShareGuardScope&) = delete;
  ShareGuardScope& operator=(const ShareGuardScope&) = delete;

  bool held() const { return guard_ != nullptr; }

 private:
  HANDLE guard_;
};

}  // namespace tlmpu
