#include <cstring>

#include "faults.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kGetVersionExA("GetVersionExA", ERROR_INVALID_PARAMETER);

struct VersionState {
  uint32_t major = 5, minor = 1, platformId = VER_PLATFORM_WIN32_NT, build = 2600;
};
VersionState& State() {
  static VersionState state;
  return state;
}
ResetHook resetVersion([] { State() = VersionState(); });
}  // namespace

void SetVersion(uint32_t major, uint32_t minor, uint32_t platformId, uint32_t build) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().major = major;
  State().minor = minor;
  State().platformId = platformId;
  State().build = build;
}

bool RunsWindows9x() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().platformId == VER_PLATFORM_WIN32_WINDOWS;
}

}  // namespace winsim

// Like Windows, the query fails when the record's size field is not that of
// OSVERSIONINFOA.
extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("GetVersionExA");
  if (auto error = winsim::kGetVersionExA.Fault()) {
    SetLastError(*error);
    return FALSE;
  }
  const auto& state = winsim::State();
  // The null test must come first, since the size is read through the pointer. The caller has to
  // fill in the size before the call; on failure nothing is written to the record.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = state.major;
  info->dwMinorVersion = state.minor;
  info->dwBuildNumber = state.build;
  info->dwPlatformId = state.platformId;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}
