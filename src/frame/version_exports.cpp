// The version exports and the library's entry point.
#include <cstring>

#include "base/port_handle.h"
#include "tlmpu/version.h"

extern "C" uint32_t PU_CALL puGetModuleVersion(void) {
  return PU_MODULE_VERSION;
}

extern "C" int32_t PU_CALL DllGetVersion(PuDllVersionInfo* info) {
  if (info == nullptr || info->size < sizeof(PuDllVersionInfo))
    return PU_HRESULT_INVALID_ARG;
  std::memset(info, 0, sizeof(PuDllVersionInfo));  // the size field is cleared too
  info->major = TLMPU_VERSION_MAJOR;
  info->minor = TLMPU_VERSION_MINOR;
  info->build = TLMPU_VERSION_PATCH;
  info->platform = 1;
  return PU_HRESULT_OK;
}

// Loading and unloading do no work: all state lives in handles and in the
// named cross-process objects of the port lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
