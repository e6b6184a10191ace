// Handle creation on Wine's real version answers, and the device services
// it binds: Wine's own SETUPAPI.DLL and KERNEL32.DLL from the system
// directory.
#include <cstring>
#include <string>

#include "frame/handle_lifetime.h"
#include "base/port_handle.h"
#include "runner/wine_runner.h"
#include "transport/system_library.h"

namespace {

using wine_test::CurrentVersion;

// On failure GetModuleFileNameA returns 0 and the result is empty, which matches no real path. The
// length it returns never exceeds MAX_PATH, so the copy stays inside the buffer.
std::string ModulePath(HMODULE module) {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, length);
}

// Case is ignored because Windows file names ignore it, and the loader may spell a path
// differently from the text built here.
bool SamePath(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// A template, since each bound entry has its own function pointer type. The null test comes first:
// GetProcAddress gives null for a missing export, and two nulls would otherwise compare equal.
template <class F>
bool IsEntry(HMODULE module, const char* name, F entry) {
  return entry != nullptr &&
         reinterpret_cast<void*>(GetProcAddress(module, name)) == reinterpret_cast<void*>(entry);
}

using ProbePlaceFn = DWORD(WINAPI*)();

// Gives 0 when the export is missing, which matches neither of the places, 1 and 2, that the cases
// expect.
DWORD ProbePlace(HMODULE module) {
  auto place = wine_test::ProcAddress<ProbePlaceFn>(module, "ProbePlace");
  return place != nullptr ? place() : 0;
}

}  // namespace

WINE_CASE(GenerationFollowsWinesVersion, wine_test::kServedGenerations) {
  // The check after DestroyPortHandle relies on this: were the module already loaded, it would
  // stay loaded after the handle gave up its own reference.
  REQUIRE_TRUE(GetModuleHandleA("setupapi.dll") == nullptr);  // nothing else loads it
  PortHandle* handle = tlmpu::CreatePortHandle(0x1234);
  REQUIRE_TRUE(handle != nullptr);
  EXPECT_EQ(handle->platformGeneration, CurrentVersion().generation);
  EXPECT_EQ(handle->signature, 0x564B5055u);
  EXPECT_EQ(handle->version, 342);
  EXPECT_EQ(handle->openFlags, 0x1234);
  // Creation opens no device, and the unopened state is INVALID_HANDLE_VALUE, not null.
  EXPECT_TRUE(handle->transportHandle == INVALID_HANDLE_VALUE);
  tlmpu::DestroyPortHandle(handle);
  EXPECT_TRUE(GetModuleHandleA("setupapi.dll") == nullptr);  // given back
}

WINE_CASE(RefusedVersionCreatesNoHandle, wine_test::kRefused) {
  // Cleared so that the code read below can only come from this call.
  SetLastError(0);
  EXPECT_TRUE(tlmpu::CreatePortHandle(0) == nullptr);
  EXPECT_EQ(GetLastError(), PU_ERR_UNSUPPORTED_PLATFORM);
  EXPECT_TRUE(GetModuleHandleA("setupapi.dll") == nullptr);
}

WINE_CASE(DeviceServicesAreWinesOwnFromTheSystemDirectory, wine_test::kNtGenerations) {
  PortHandle* handle = tlmpu::CreatePortHandle(0);
  REQUIRE_TRUE(handle != nullptr);
  const std::string system = wine_test::SystemDirectory();
  // These are the handle's own module references, so each check on setupApi has to come before
  // DestroyPortHandle, which unloads it.
  HMODULE setupApi = handle->setupApiModule;
  HMODULE kernel = handle->kernelModule;
  REQUIRE_TRUE(setupApi != nullptr && kernel != nullptr);
  EXPECT_TRUE(SamePath(ModulePath(setupApi), system + "\\setupapi.dll"));
  EXPECT_TRUE(SamePath(ModulePath(kernel), system + "\\kernel32.dll"));
  EXPECT_TRUE(kernel == GetModuleHandleA("kernel32.dll"));  // the one the process runs on
  // The fields drop the A suffix, but the entries bound are the ANSI exports.
  EXPECT_TRUE(IsEntry(setupApi, "SetupDiGetClassDevsA", handle->setupDiGetClassDevs));
  EXPECT_TRUE(
      IsEntry(setupApi, "SetupDiEnumDeviceInterfaces", handle->setupDiEnumDeviceInterfaces));
  EXPECT_TRUE(
      IsEntry(setupApi, "SetupDiDestroyDeviceInfoList", handle->setupDiDestroyDeviceInfoList));
  EXPECT_TRUE(IsEntry(setupApi, "SetupDiOpenDeviceInterfaceRegKey",
                      handle->setupDiOpenDeviceInterfaceRegKey));
  EXPECT_TRUE(IsEntry(setupApi, "SetupDiGetDeviceInterfaceDetailA",
                      handle->setupDiGetDeviceInterfaceDetail));
  EXPECT_TRUE(IsEntry(kernel, "CancelIo", handle->cancelIo));
  tlmpu::DestroyPortHandle(handle);
  EXPECT_TRUE(GetModuleHandleA("setupapi.dll") == nullptr);
}

WINE_CASE(Generation1BindsNothing, wine_test::kGeneration1) {
  PortHandle* handle = tlmpu::CreatePortHandle(0);
  REQUIRE_TRUE(handle != nullptr);
  // Creation succeeds all the same: on this generation the null modules and the null cancelIo are
  // the normal state, not a failure.
  EXPECT_TRUE(handle->setupApiModule == nullptr);
  EXPECT_TRUE(handle->kernelModule == nullptr);
  EXPECT_TRUE(handle->cancelIo == nullptr);
  EXPECT_TRUE(GetModuleHandleA("setupapi.dll") == nullptr);
  tlmpu::DestroyPortHandle(handle);
}

WINE_CASE(SystemLibraryIsNeverTheOneBesideTheProgram, wine_test::kEveryVersion) {
  // A bare-name load finds the copy beside the program first; the library's
  // load must reach the system directory's copy.
  HMODULE searched = LoadLibraryA("tlmprobe.dll");
  REQUIRE_TRUE(searched != nullptr);
  EXPECT_EQ(ProbePlace(searched), 2);
  // Freed before the second load, so that load cannot be answered with a module of the same name
  // still in memory.
  FreeLibrary(searched);

  HMODULE system = tlmpu::LoadSystemLibrary("tlmprobe.dll");
  REQUIRE_TRUE(system != nullptr);
  // The copy in the system directory answers 1 and the one beside the program 2, so the number
  // tells which file was loaded.
  EXPECT_EQ(ProbePlace(system), 1);
  EXPECT_TRUE(SamePath(ModulePath(system), wine_test::SystemDirectory() + "\\tlmprobe.dll"));
  FreeLibrary(system);
}

WINE_CASE(SystemLibraryMissingThereLoadsNothing, wine_test::kEveryVersion) {
  // tlmpu_wine_child.exe lies beside the program only.
  EXPECT_TRUE(tlmpu::LoadSystemLibrary("tlmpu_wine_child.exe") == nullptr);
  EXPECT_TRUE(tlmpu::LoadSystemLibrary("no-such-library.dll") == nullptr);
  // 1300 characters are far beyond MAX_PATH, which is 260; a name that long must give null like
  // any missing library.
  std::string longName(1300, 'a');
  EXPECT_TRUE(tlmpu::LoadSystemLibrary(longName.c_str()) == nullptr);
}
