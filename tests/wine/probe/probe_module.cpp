// tlmprobe.dll: answers where it was built to lie, 1 for the system
// directory, 2 for beside the test programs.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD WINAPI ProbePlace(void) {
  return PROBE_PLACE;
}
