/* A caller as a Visual C++ project builds it, linked by a Visual C++
 * compatible linker against tlmpu.lib with /SAFESEH. It needs no C runtime:
 * its exit code is the module version. */
#include <tlmpu/tlmpu.h>

uint32_t __stdcall callerEntry(void) {
  return puGetModuleVersion();
}
