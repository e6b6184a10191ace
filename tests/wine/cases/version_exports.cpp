// The version exports and the export table of the DLL as Wine's loader
// gives them to a caller that binds at run time.
#include <cstring>
#include <string>

#include "runner/wine_runner.h"
#include "tlmpu/tlmpu.h"

namespace {

const char* const kDefExports[] = {
#include "def_exports.inc"
};

using DllGetVersionFn = int32_t(WINAPI*)(PuDllVersionInfo*);
using GetModuleVersionFn = uint32_t(WINAPI*)();

// The DLL the program was linked against, loaded once more by full path.
HMODULE LoadTlmpu() {
  return LoadLibraryA(wine_test::BesideProgram("tlmpu.dll").c_str());
}

}  // namespace

WINE_CASE(VersionExportsThroughGetProcAddress, wine_test::kEveryVersion) {
  HMODULE module = LoadTlmpu();
  REQUIRE_TRUE(module != nullptr);
  // The same module the import table bound: one copy of the library.
  EXPECT_TRUE(module == GetModuleHandleA("tlmpu.dll"));

  auto getModuleVersion = wine_test::ProcAddress<GetModuleVersionFn>(module, "puGetModuleVersion");
  auto dllGetVersion = wine_test::ProcAddress<DllGetVersionFn>(module, "DllGetVersion");
  REQUIRE_TRUE(getModuleVersion != nullptr);
  REQUIRE_TRUE(dllGetVersion != nullptr);
  EXPECT_EQ(getModuleVersion(), 342);

  PuDllVersionInfo info;
  std::memset(&info, 0xA5, sizeof info);
  info.size = 20;
  EXPECT_EQ(dllGetVersion(&info), 0);
  EXPECT_EQ(info.size, 0);  // the whole record is cleared, its size field too
  EXPECT_EQ(info.major, 1);
  EXPECT_EQ(info.minor, 86);
  EXPECT_EQ(info.build, 0);
  EXPECT_EQ(info.platform, 1);
  FreeLibrary(module);
}

WINE_CASE(DllGetVersionRefusesShortOrMissingRecord, wine_test::kEveryVersion) {
  // DllGetVersion is private to the import library (a caller linking it by
  // name would get shell32's): reached through GetProcAddress only.
  HMODULE module = LoadTlmpu();
  REQUIRE_TRUE(module != nullptr);
  auto dllGetVersion = wine_test::ProcAddress<DllGetVersionFn>(module, "DllGetVersion");
  REQUIRE_TRUE(dllGetVersion != nullptr);
  PuDllVersionInfo info;
  std::memset(&info, 0xA5, sizeof info);
  info.size = 19;
  PuDllVersionInfo before = info;
  EXPECT_EQ(static_cast<uint32_t>(dllGetVersion(&info)), 0x80070057u);
  EXPECT_TRUE(std::memcmp(&info, &before, sizeof info) == 0);
  EXPECT_EQ(static_cast<uint32_t>(dllGetVersion(nullptr)), 0x80070057u);
  FreeLibrary(module);
}

WINE_CASE(EveryDefExportIsThereUndecorated, wine_test::kEveryVersion) {
  HMODULE module = LoadTlmpu();
  REQUIRE_TRUE(module != nullptr);
  for (const char* name : kDefExports) {
    if (!EXPECT_TRUE(GetProcAddress(module, name) != nullptr))
      wine_test::Note(std::string("missing export ") + name);
    // No decorated spelling of any argument size, and no leading underscore.
    for (int bytes = 0; bytes <= 64; bytes += 4) {
      std::string decorated = std::string(name) + "@" + std::to_string(bytes);
      if (!EXPECT_TRUE(GetProcAddress(module, decorated.c_str()) == nullptr))
        wine_test::Note("decorated export " + decorated);
    }
    std::string underscored = std::string("_") + name;
    EXPECT_TRUE(GetProcAddress(module, underscored.c_str()) == nullptr);
  }
  FreeLibrary(module);
}
