// Which file LoadLibraryA loads: a name without extension gets ".dll", a
// trailing '.' means the file has none, as on Windows.
#include <gtest/gtest.h>

#include <string>

#include "support/sim_fixture.h"

namespace {

using tlmpu_test::SimMachineTest;

class LibraryFileNamesTest : public SimMachineTest {};

TEST_F(LibraryFileNamesTest, DefaultExtension) {
  struct Case {
    const char* registered;
    const char* asked;  // after the system directory and a backslash
    bool loads;
  };
  const Case cases[] = {
      {"vidirav.dll", "vidirav", true},     {"vidirav.dll", "VIDIRAV.DLL", true},
      {"vidirav", "vidirav", false},        {"vidirav", "vidirav.", true},
      {"vidirav.dll", "vidirav.", false},   {"TLMNPPM.DLL", "tlmnppm.dll", true},
      {"monitor.drv", "monitor.drv", true}, {"monitor.drv", "monitor", false},
  };
  const std::string directory = std::string(winsim::SystemDirectory()) + "\\";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.registered) + " asked as " + c.asked);
    winsim::ResetMachine();
    winsim::RegisterModule(c.registered, {});
    HMODULE module = LoadLibraryA((directory + c.asked).c_str());
    EXPECT_EQ(module != nullptr, c.loads);
    if (module != nullptr) {
      EXPECT_EQ(winsim::ModuleLoadCount(c.registered), 1);
      FreeLibrary(module);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
  }
}

// The extension is looked for in the file name only, not in the directory.
TEST_F(LibraryFileNamesTest, DotInTheDirectoryIsNoExtension) {
  winsim::SetSystemDirectory("C:\\WIN.98\\SYSTEM");
  winsim::RegisterModule("ViRuzEza.dll", {});
  HMODULE module = LoadLibraryA("C:\\WIN.98\\SYSTEM\\ViRuzEza");
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
}

}  // namespace
