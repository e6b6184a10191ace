// The simulated machine's own rules that the library's tests rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_fixture.h"
#include "win32/machine.h"

namespace {

using tlmpu_test::CallLogTest;

class MachineTest : public CallLogTest {};

int Answer() {
  return 42;
}

TEST_F(MachineTest, TickCountWrapsAfter32Bits) {
  winsim::SetTickCount(0xFFFFFFF0u);
  DWORD start = GetTickCount();  // and a millisecond passes
  Sleep(0x20);
  DWORD end = GetTickCount();
  EXPECT_EQ(end, 0x11u);
  EXPECT_EQ(static_cast<DWORD>(end - start), 0x21u) << "elapsed time survives the wrap";
  EXPECT_EQ(winsim::TotalSlept(), 0x20u);
}

// Code that polls the tick without sleeping ends, as it would on Windows
// where time passes between calls; what falls due meanwhile happens.
TEST_F(MachineTest, TheClockMovesForCodeThatWatchesTheTick) {
  bool fired = false;
  winsim::ScheduleAt(winsim::Now() + 40, [&] { fired = true; });
  const uint64_t before = winsim::Now();
  uint32_t reads = 0;
  auto tick = [&] {
    ++reads;
    return GetTickCount();
  };
  const DWORD start = tick();
  while (tick() - start < 100) {
  }
  EXPECT_EQ(reads, 101u) << "the start and one read per millisecond";
  EXPECT_EQ(winsim::Now() - before, 101 * winsim::kTickReadCostMs);
  EXPECT_TRUE(fired);
  EXPECT_EQ(winsim::TotalSlept(), 0u);
}

TEST_F(MachineTest, ModulesLoadOnlyByFullPathIntoTheSystemDirectory) {
  winsim::RegisterModule("peer.dll", {winsim::Export("Answer", &Answer)});
  const std::string full = std::string(winsim::SystemDirectory()) + "\\peer.dll";
  for (const std::string& refused : {std::string("peer.dll"), std::string("C:\\other\\peer.dll"),
                                     std::string(winsim::SystemDirectory()) + "\\missing.dll"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(LoadLibraryA(refused.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  }
  HMODULE module = LoadLibraryA(full.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(LoadLibraryA("C:\\WINDOWS\\SYSTEM32\\PEER.DLL"), module) << "names ignore case";
  EXPECT_EQ(winsim::ModuleLoadCount("peer.dll"), 2);
  auto entry =
      reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "Answer")));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), 42);
  EXPECT_EQ(GetProcAddress(module, "Other"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(FreeLibrary(module)) << "a module freed as often as loaded is gone";
  EXPECT_EQ(GetProcAddress(module, "Answer"), nullptr);
}

TEST_F(MachineTest, HeapFailsTheChosenAllocationOnly) {
  winsim::FailNthAllocation(2);
  void* first = GlobalAlloc(GPTR, 8);
  void* second = GlobalAlloc(GPTR, 8);
  void* third = GlobalAlloc(GPTR, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(winsim::LiveHeapBlocks(), baseline_.heapBlocks + 2);
  EXPECT_EQ(static_cast<unsigned char*>(third)[7], 0) << "blocks are zero-filled";
  GlobalFree(first);
  GlobalFree(third);
  EXPECT_EQ(GlobalFree(third), third) << "a block freed twice is refused";
  ExpectNothingLeftBehind();
}

// Rules of Windows the library must not be spared, though it keeps them
// today: garbage in blocks asked for without GMEM_ZEROINIT, no waiting on a
// file mapping, no waking from Sleep(INFINITE), the ANSI code page's own
// letters.
TEST_F(MachineTest, WindowsRulesOutsideWhatTheLibraryDoes) {
  auto* unset = static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED, 8));
  ASSERT_NE(unset, nullptr);
  EXPECT_NE(unset[0] | unset[7], 0) << "only GMEM_ZEROINIT promises zeros";
  GlobalFree(unset);

  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, nullptr);
  EXPECT_EQ(WaitForSingleObject(mapping, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(mapping);

  tlmpu_test::ExpectDeadlocks(1);
  const uint64_t before = winsim::Now();
  Sleep(INFINITE);
  EXPECT_EQ(winsim::CallCount("deadlock"), 1u);
  EXPECT_EQ(winsim::Now(), before);

  WCHAR wide[5] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "\x80\x81\x9f\xe9", -1, wide, 5), 5);
  EXPECT_EQ(wide[0], 0x20AC);  // the euro sign
  EXPECT_EQ(wide[1], 0x0081);  // unassigned: the control character of its value
  EXPECT_EQ(wide[2], 0x0178);
  EXPECT_EQ(wide[3], 0x00E9);
  char text[] = "a\x9a\xe9\xff\xf7";
  EXPECT_STREQ(CharUpperA(text), "A\x8a\xc9\x9f\xf7");
  ExpectNothingLeftBehind();
}

// Each ANSI code page the machine can have converts bytes by its own table
// and upper-cases its own letters; a reset brings back Windows-1252.
TEST_F(MachineTest, TheAnsiCodePageConvertsAndFoldsItsOwnLetters) {
  struct Case {
    uint32_t codePage;
    const char* text;
    std::vector<WCHAR> wide;  // with the terminating zero
    const char* upper;
  };
  const Case cases[] = {
      {1252,
       "a\x80\x81\x9a\xe9\xff\xf7\xb5",
       {'a', 0x20AC, 0x0081, 0x0161, 0x00E9, 0x00FF, 0x00F7, 0x00B5, 0},
       "A\x80\x81\x8a\xc9\x9f\xf7\xb5"},
      // д ђ ѓ ґ ї, unassigned 0x98, the euro sign, № and µ (no capital in the page).
      {1251,
       "a\xe4\x90\x83\xb4\xbf\x98\x88\xb9\xb5",
       {'a', 0x0434, 0x0452, 0x0453, 0x0491, 0x0457, 0x0098, 0x20AC, 0x2116, 0x00B5, 0},
       "A\xc4\x80\x81\xa5\xaf\x98\x88\xb9\xb5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    ASSERT_TRUE(winsim::SetAnsiCodePage(c.codePage));
    EXPECT_EQ(GetACP(), c.codePage);
    std::vector<WCHAR> wide(c.wide.size());
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, c.text, -1, wide.data(),
                                  static_cast<int>(wide.size())),
              static_cast<int>(c.wide.size()));
    EXPECT_EQ(wide, c.wide);
    std::string text = c.text;
    EXPECT_STREQ(CharUpperA(text.data()), c.upper);
  }
  // A page asked for by number converts in it whatever the machine's is.
  WCHAR euro[2] = {};
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "\x80", -1, euro, 2), 2);
  EXPECT_EQ(euro[0], 0x20AC);
  EXPECT_EQ(MultiByteToWideChar(437, 0, "\x80", -1, euro, 2), 0) << "a page the machine lacks";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  EXPECT_FALSE(winsim::SetAnsiCodePage(1250));
  EXPECT_EQ(GetACP(), 1251u) << "a refused page leaves the machine's as it was";
  winsim::ResetMachine();
  EXPECT_EQ(GetACP(), 1252u);
}

TEST_F(MachineTest, EventWaitsRunOnTheVirtualClock) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  uint64_t start = winsim::Now();
  EXPECT_EQ(WaitForSingleObject(event, 8000), WAIT_TIMEOUT);
  EXPECT_EQ(winsim::Now() - start, 8000u);
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  ResetEvent(event);
  // Nothing will ever signal it: a real process would hang; here it is reported.
  tlmpu_test::ExpectDeadlocks(1);
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED);
  EXPECT_EQ(winsim::CallCount("deadlock"), 1u);
  CloseHandle(event);
  ExpectNothingLeftBehind();
}

// The call log holds what a test asked for and no more: nothing while off,
// the newest entries once it is full; a reset empties it and keeps it on.
TEST_F(MachineTest, TheCallLogIsKeptOnlyOnDemandAndWithinBounds) {
  winsim::EnableCallLog(false);
  lstrcmpA("a", "b");
  EXPECT_TRUE(winsim::CallLog().empty());
  winsim::EnableCallLog(true);
  CharUpperA(nullptr);
  winsim::ResetMachine();
  EXPECT_TRUE(winsim::CallLog().empty()) << "a reset empties it";
  lstrcmpA("a", "b");
  EXPECT_EQ(winsim::CallLog(), std::vector<std::string>{"lstrcmpA"}) << "and keeps it on";

  winsim::ClearCallLog();
  CharUpperA(nullptr);
  for (size_t i = 1; i < winsim::kMaxCallLogEntries + 2; ++i)
    lstrcmpA("a", "b");
  EXPECT_EQ(winsim::CallLog().size(), winsim::kMaxCallLogEntries);
  EXPECT_EQ(winsim::CallLogDropped(), 2u);
  EXPECT_EQ(winsim::CallCount("CharUpperA"), 0u) << "the oldest entries go first";
}

}  // namespace
