// The fault switch: the Nth call of a named simulated entry point fails the
// way Windows reports that function's failure, and calls are counted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "printer/usb_printer.h"
#include "support/sim_fixture.h"

namespace {

using tlmpu_test::CallLogTest;

// Checks the switch that makes a chosen call of a simulated Windows function fail, together with
// its counters and its list of armed faults. A test arms a fault by function name, makes the
// calls, then compares return values, the last error and the counts. The first tests cover the
// switch itself: one-shot and persistent faults, a filter on an argument, the heap shortcut and
// the reset. The last runs a table of entry points through one loop, where each row does its own
// setup, arms the fault just before the call under test and cleans up afterwards.
class FaultSwitchTest : public CallLogTest {};

TEST_F(FaultSwitchTest, TheNthCallFailsOnceWithTheDocumentedError) {
  SetLastError(0);
  // The count starts at arming, not at the start of the test: further down a fault on call 1 is
  // armed after three calls and hits the very next one.
  ASSERT_TRUE(winsim::FailNthCall("CreateEventA", 2));
  EXPECT_EQ(winsim::ArmedFaults(), std::vector<std::string>{"CreateEventA call 2 error 1450"});
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Read before the third call, which could change the last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
  HANDLE third = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  // The failed call is counted like the two that succeeded.
  EXPECT_EQ(winsim::CallsOf("CreateEventA"), 3u);
  EXPECT_EQ(winsim::FaultsFired("CreateEventA"), 1u);
  EXPECT_TRUE(winsim::ArmedFaults().empty()) << "a one-shot fault is spent once it fired";
  EXPECT_EQ(winsim::CallCount("fault CreateEventA 1450"), 1u);
  // Only the first and third calls made a handle; the second returned null.
  CloseHandle(first);
  CloseHandle(third);

  // A chosen error replaces the documented one.
  winsim::FailNthCall("CreateEventA", 1, ERROR_ACCESS_DENIED);
  // The earlier fault is spent, so this failure and its error come from the newly armed one.
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ExpectNothingLeftBehind();
}

TEST_F(FaultSwitchTest, OnlyEntryPointsThatCanFailHaveASwitch) {
  for (const char* entry : {"Sleep", "GetTickCount", "GetLastError", "SetLastError", "CharUpperA",
                            "lstrcmpA", "GetACP", "NoSuchCall"}) {
    SCOPED_TRACE(entry);
    // A refused name reports false and arms nothing, which the check for an empty list after the
    // loop confirms.
    EXPECT_FALSE(winsim::FailNthCall(entry, 1));
    EXPECT_FALSE(winsim::DocumentedError(entry).has_value());
  }
  EXPECT_FALSE(winsim::FailNthCall("CreateEventA", 0)) << "there is no call 0";
  EXPECT_TRUE(winsim::ArmedFaults().empty());
  EXPECT_EQ(winsim::DocumentedError("GlobalAlloc"), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(FaultSwitchTest, PersistentFaultOnOneArgumentCountsOnlyItsCalls) {
  winsim::FaultPlan plan;
  // Only calls naming "target" count towards nth. In the sequence other, target, other, target,
  // the fourth call is the second match and the first to fail; with persist set, later matches
  // fail too.
  plan.nth = 2;
  plan.persist = true;
  plan.argument = "target";
  ASSERT_TRUE(winsim::FailCall("CreateMutexA", plan));
  auto made = [](const char* name) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    // Closing at once keeps no handle between calls. A failed create skips it, so the last error
    // read by the caller is still that of CreateMutexA.
    if (mutex != nullptr)
      CloseHandle(mutex);
    return mutex != nullptr;
  };
  EXPECT_TRUE(made("other"));
  EXPECT_TRUE(made("target")) << "the first matching call";
  EXPECT_TRUE(made("other"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(made("target"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
  }
  EXPECT_TRUE(made("other"));
  EXPECT_EQ(winsim::FaultsFired("CreateMutexA"), 3u);
  // The list shows what is left to count, not the number armed: the plan began at 2, the first
  // match used one up, and from then on the next match is the one that fails.
  EXPECT_EQ(winsim::ArmedFaults(),
            std::vector<std::string>{"CreateMutexA call 1 on \"target\" error 1450 and after"});
  // A persistent fault does not spend itself, so it has to be cleared. One left armed would also
  // fail the test when it ends, a rule checked in machine_rules_test.cpp.
  winsim::ClearFault("CreateMutexA");
  EXPECT_TRUE(made("target"));
  // Calls are counted whatever their argument or result: three for "other", four for "target"
  // under the fault and one after it was cleared.
  EXPECT_EQ(winsim::CallsOf("CreateMutexA"), 8u);
  ExpectNothingLeftBehind();
}

TEST_F(FaultSwitchTest, TheHeapFaultIsAFaultOfGlobalAlloc) {
  winsim::FailNthAllocation(2);
  EXPECT_EQ(winsim::ArmedFaults(), std::vector<std::string>{"GlobalAlloc call 2 error 8"});
  // Zero disarms the heap fault, whereas FailNthCall refuses 0 as a call number.
  winsim::FailNthAllocation(0);
  EXPECT_TRUE(winsim::ArmedFaults().empty());
  winsim::FailNthCall("GlobalAlloc", 1);
  EXPECT_EQ(GlobalAlloc(GPTR, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // The count is of attempts: the one allocation made here failed and still counts.
  EXPECT_EQ(winsim::HeapAllocations(), 1u);
  ExpectNothingLeftBehind();
}

TEST_F(FaultSwitchTest, ResetDisarmsAndStartsTheCountsAgain) {
  // Two faults are armed so that the reset has both kinds to remove: one that has fired and would
  // go on firing, and one still waiting for its fifth call.
  winsim::FailEveryCall("SetEvent");
  winsim::FailNthCall("CreateEventA", 5);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(event));
  winsim::ResetMachine();
  EXPECT_TRUE(winsim::ArmedFaults().empty());
  EXPECT_EQ(winsim::CallsOf("CreateEventA"), 0u);
  EXPECT_EQ(winsim::FaultsFired("SetEvent"), 0u);
}

// Each entry point fails with its failure value and its documented error;
// the call does nothing else (what it would have made is not made, what it
// would have closed stays open).
TEST_F(FaultSwitchTest, EveryEntryPointFailsAsWindowsReportsIt) {
  // The table shares this printer: it is the device that openDevice opens and the source of the
  // interface that withKey looks up. Cases therefore have to undo what they change on it.
  simprinter::UsbPrinter& printer = simprinter::AttachUsbPrinter(1);
  // The simulated LoadLibraryA finds a module only by its full path in the system directory, so a
  // bare name would fail without any fault.
  const std::string setupApi = std::string(winsim::SystemDirectory()) + "\\SETUPAPI.DLL";
  const std::string devicePath = printer.DevicePath();
  struct Outcome {
    bool failed;
    DWORD error;
  };
  // The argument, and so the call under test, is evaluated before the body reads the last error.
  // Use it before any cleanup call, which could overwrite that error. A call that did not fail
  // gives error 0.
  auto lastError = [](bool failed) { return Outcome{failed, failed ? GetLastError() : 0}; };
  using Arm = std::function<void()>;
  auto openDevice = [&] {
    return CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
  };
  // A device list and the registry key of its first interface.
  auto withKey = [](const std::function<Outcome(HDEVINFO, HKEY)>& use) {
    HDEVINFO list = winsim::SimSetupDiGetClassDevsA(&winsim::kUsbPrintInterfaceClass, nullptr,
                                                    nullptr, DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    winsim::SimSetupDiEnumDeviceInterfaces(list, nullptr, &winsim::kUsbPrintInterfaceClass, 0,
                                           &data);
    HKEY key = winsim::SimSetupDiOpenDeviceInterfaceRegKey(list, &data, 0, KEY_READ);
    Outcome outcome = use(list, key);
    RegCloseKey(key);
    winsim::SimSetupDiDestroyDeviceInfoList(list);
    return outcome;
  };
  struct Case {
    const char* entry;
    // The case must call the Arm it is given right before the call under test; arming earlier
    // would let a setup call of the same function take the fault.
    std::function<Outcome(const Arm&)> call;
  };
  const Case cases[] = {
      {"GlobalAlloc",
       [&](const Arm& arm) {
         arm();
         return lastError(GlobalAlloc(GPTR, 8) == nullptr);
       }},
      {"GlobalFree",
       [&](const Arm& arm) {
         HGLOBAL block = GlobalAlloc(GPTR, 8);
         arm();
         // GlobalFree returns the block itself on failure and null on success. The block is still
         // allocated, so the next call frees it for real.
         Outcome outcome = lastError(GlobalFree(block) == block);
         GlobalFree(block);
         return outcome;
       }},
      {"GetVersionExA",
       [&](const Arm& arm) {
         OSVERSIONINFOA info{};
         info.dwOSVersionInfoSize = sizeof info;
         arm();
         return lastError(!GetVersionExA(&info));
       }},
      {"GetSystemDirectoryA",
       [&](const Arm& arm) {
         char directory[260];
         arm();
         return lastError(GetSystemDirectoryA(directory, sizeof directory) == 0);
       }},
      {"LoadLibraryA",
       [&](const Arm& arm) {
         arm();
         return lastError(LoadLibraryA(setupApi.c_str()) == nullptr);
       }},
      {"GetProcAddress",
       [&](const Arm& arm) {
         HMODULE module = LoadLibraryA(setupApi.c_str());
         arm();
         Outcome outcome = lastError(GetProcAddress(module, "SetupDiGetClassDevsA") == nullptr);
         FreeLibrary(module);
         return outcome;
       }},
      {"FreeLibrary",
       [&](const Arm& arm) {
         HMODULE module = LoadLibraryA(setupApi.c_str());
         arm();
         Outcome outcome = lastError(!FreeLibrary(module));
         // The failed call must not lower the load count, so one more FreeLibrary is needed to
         // balance the load.
         EXPECT_EQ(winsim::ModuleLoadCount("SETUPAPI.DLL"), 1);
         FreeLibrary(module);
         return outcome;
       }},
      {"GetModuleHandleA",
       [&](const Arm& arm) {
         arm();
         return lastError(GetModuleHandleA(nullptr) == nullptr);
       }},
      {"MultiByteToWideChar",
       [&](const Arm& arm) {
         // "abc" and its terminator fill the four characters exactly, so a result of 0 cannot come
         // from a buffer that is too short.
         WCHAR wide[4];
         arm();
         return lastError(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 4) == 0);
       }},
      {"CloseHandle",
       [&](const Arm& arm) {
         HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
         arm();
         Outcome outcome = lastError(!CloseHandle(event));
         EXPECT_TRUE(CloseHandle(event)) << "the handle stayed open";
         return outcome;
       }},
      {"CreateEventA",
       [&](const Arm& arm) {
         arm();
         return lastError(CreateEventA(nullptr, TRUE, FALSE, nullptr) == nullptr);
       }},
      {"SetEvent",
       [&](const Arm& arm) {
         HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
         arm();
         Outcome outcome = lastError(!SetEvent(event));
         // The event began unsignaled, so a wait of 0 ms that times out shows the failed SetEvent
         // did not signal it.
         EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
         CloseHandle(event);
         return outcome;
       }},
      {"ResetEvent",
       [&](const Arm& arm) {
         // Created signaled, the opposite of the SetEvent case, so that a reset which went through
         // in spite of the fault would show as a timeout. Being manual-reset, the event is not
         // changed by the wait.
         HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
         arm();
         Outcome outcome = lastError(!ResetEvent(event));
         EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
         CloseHandle(event);
         return outcome;
       }},
      {"WaitForSingleObject",
       [&](const Arm& arm) {
         // The event is already signaled, so without the fault the wait would succeed at once.
         HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
         arm();
         Outcome outcome = lastError(WaitForSingleObject(event, 0) == WAIT_FAILED);
         CloseHandle(event);
         return outcome;
       }},
      {"CreateMutexA",
       [&](const Arm& arm) {
         arm();
         Outcome outcome = lastError(CreateMutexA(nullptr, FALSE, "made") == nullptr);
         EXPECT_FALSE(winsim::NamedMutexExists("made"));
         return outcome;
       }},
      {"ReleaseMutex",
       [&](const Arm& arm) {
         // Created owned by the caller: releasing a mutex one does not own fails anyway, and the
         // second release proves that ownership was kept.
         HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
         arm();
         Outcome outcome = lastError(!ReleaseMutex(mutex));
         EXPECT_TRUE(ReleaseMutex(mutex)) << "still owned";
         CloseHandle(mutex);
         return outcome;
       }},
      {"CreateFileMappingA",
       [&](const Arm& arm) {
         arm();
         Outcome outcome = lastError(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr,
                                                        PAGE_READWRITE, 0, 16, "made") == nullptr);
         EXPECT_FALSE(winsim::ReadNamedMapping("made").has_value());
         return outcome;
       }},
      {"OpenFileMappingA",
       [&](const Arm& arm) {
         // The mapping is held open so that its name exists and only the fault can make the open
         // fail.
         HANDLE mapping =
             CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "open");
         arm();
         Outcome outcome =
             lastError(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "open") == nullptr);
         CloseHandle(mapping);
         return outcome;
       }},
      {"MapViewOfFile",
       [&](const Arm& arm) {
         HANDLE mapping =
             CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, nullptr);
         arm();
         Outcome outcome =
             lastError(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0) == nullptr);
         CloseHandle(mapping);
         return outcome;
       }},
      {"UnmapViewOfFile",
       [&](const Arm& arm) {
         HANDLE mapping =
             CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, nullptr);
         void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
         arm();
         Outcome outcome = lastError(!UnmapViewOfFile(view));
         EXPECT_TRUE(UnmapViewOfFile(view)) << "the view stayed";
         CloseHandle(mapping);
         return outcome;
       }},
      {"CreateFileA",
       [&](const Arm& arm) {
         arm();
         Outcome outcome = lastError(openDevice() == INVALID_HANDLE_VALUE);
         EXPECT_EQ(printer.OpenFiles(), 0u);
         return outcome;
       }},
      {"ReadFile",
       [&](const Arm& arm) {
         HANDLE file = openDevice();
         // A reply is waiting, so the count of 1 afterwards shows that the failed read took
         // nothing. It is then cleared to leave the shared printer as it was.
         printer.QueueReplyText("x");
         uint8_t buffer[4];
         DWORD count = 9;
         OVERLAPPED record{};
         arm();
         // On Windows an overlapped read can also return false with ERROR_IO_PENDING, so the
         // loop's comparison of the error matters as much as the flag.
         Outcome outcome = lastError(!ReadFile(file, buffer, 4, &count, &record));
         EXPECT_EQ(printer.QueuedReplies(), 1u) << "nothing was read";
         printer.ClearReplies();
         CloseHandle(file);
         return outcome;
       }},
      {"WriteFile",
       [&](const Arm& arm) {
         HANDLE file = openDevice();
         DWORD count = 9;
         OVERLAPPED record{};
         arm();
         Outcome outcome = lastError(!WriteFile(file, "x", 1, &count, &record));
         // Holds only while no earlier row has written to the shared printer; the
         // GetOverlappedResult row, which sends "x", comes later.
         EXPECT_TRUE(printer.Received().empty());
         CloseHandle(file);
         return outcome;
       }},
      {"DeviceIoControl",
       [&](const Arm& arm) {
         HANDLE file = openDevice();
         DWORD count = 9;
         OVERLAPPED record{};
         arm();
         Outcome outcome = lastError(!DeviceIoControl(file, winsim::kUsbIoctlSoftReset, nullptr, 0,
                                                      nullptr, 0, &count, &record));
         EXPECT_EQ(printer.SoftResets(), 0u);
         CloseHandle(file);
         return outcome;
       }},
      {"GetOverlappedResult",
       [&](const Arm& arm) {
         HANDLE file = openDevice();
         DWORD count = 0;
         OVERLAPPED record{};
         // A write made before arming gives the record a result to ask for.
         WriteFile(file, "x", 1, &count, &record);
         arm();
         Outcome outcome = lastError(!GetOverlappedResult(file, &record, &count, FALSE));
         CloseHandle(file);
         return outcome;
       }},
      {"CancelIo",
       [&](const Arm& arm) {
         HANDLE file = openDevice();
         arm();
         Outcome outcome = lastError(!CancelIo(file));
         CloseHandle(file);
         return outcome;
       }},
      {"RegQueryValueExA",
       [&](const Arm& arm) {
         return withKey([&](HDEVINFO, HKEY key) {
           DWORD number = 0, size = sizeof number;
           arm();
           LSTATUS status = RegQueryValueExA(key, "Port Number", nullptr, nullptr,
                                             reinterpret_cast<BYTE*>(&number), &size);
           // Registry functions return their error as the status instead of through GetLastError,
           // so the outcome is built without lastError.
           return Outcome{status != ERROR_SUCCESS, static_cast<DWORD>(status)};
         });
       }},
      {"RegCloseKey",
       [&](const Arm& arm) {
         return withKey([&](HDEVINFO, HKEY key) {
           arm();
           LSTATUS status = RegCloseKey(key);
           // The one key still open is the one withKey opened; withKey closes it after this
           // returns.
           EXPECT_EQ(winsim::OpenRegistryKeys(), 1u) << "the key stayed open";
           return Outcome{status != ERROR_SUCCESS, static_cast<DWORD>(status)};
         });
       }},
      {"SetupDiGetClassDevsA",
       [&](const Arm& arm) {
         arm();
         return lastError(winsim::SimSetupDiGetClassDevsA(&winsim::kUsbPrintInterfaceClass, nullptr,
                                                          nullptr, DIGCF_DEVICEINTERFACE) ==
                          INVALID_HANDLE_VALUE);
       }},
      {"SetupDiEnumDeviceInterfaces",
       [&](const Arm& arm) {
         return withKey([&](HDEVINFO list, HKEY) {
           SP_DEVICE_INTERFACE_DATA data{};
           data.cbSize = sizeof data;
           arm();
           return lastError(!winsim::SimSetupDiEnumDeviceInterfaces(
               list, nullptr, &winsim::kUsbPrintInterfaceClass, 0, &data));
         });
       }},
      {"SetupDiDestroyDeviceInfoList",
       [&](const Arm& arm) {
         return withKey([&](HDEVINFO list, HKEY) {
           arm();
           Outcome outcome = lastError(!winsim::SimSetupDiDestroyDeviceInfoList(list));
           // As with the key, the list that survives is destroyed by withKey once the fault is
           // spent.
           EXPECT_EQ(winsim::OpenDeviceLists(), 1u) << "the list stayed";
           return outcome;
         });
       }},
      {"SetupDiOpenDeviceInterfaceRegKey",
       [&](const Arm& arm) {
         return withKey([&](HDEVINFO list, HKEY) {
           // withKey passes on only the list and the key, so the interface is enumerated again,
           // before arming.
           SP_DEVICE_INTERFACE_DATA data{};
           data.cbSize = sizeof data;
           winsim::SimSetupDiEnumDeviceInterfaces(list, nullptr, &winsim::kUsbPrintInterfaceClass,
                                                  0, &data);
           arm();
           // The failure value is INVALID_HANDLE_VALUE cast to a key, not null.
           return lastError(winsim::SimSetupDiOpenDeviceInterfaceRegKey(list, &data, 0, KEY_READ) ==
                            reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
         });
       }},
      {"SetupDiGetDeviceInterfaceDetailA",
       [&](const Arm& arm) {
         return withKey([&](HDEVINFO list, HKEY) {
           SP_DEVICE_INTERFACE_DATA data{};
           data.cbSize = sizeof data;
           winsim::SimSetupDiEnumDeviceInterfaces(list, nullptr, &winsim::kUsbPrintInterfaceClass,
                                                  0, &data);
           alignas(DWORD) char buffer[512] = {};
           auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer);
           // Again 5, the unpadded size of the DWORD and one char, so that the size is not itself
           // a reason to fail.
           detail->cbSize = 5;
           arm();
           return lastError(!winsim::SimSetupDiGetDeviceInterfaceDetailA(
               list, &data, detail, sizeof buffer, nullptr, nullptr));
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    auto documented = winsim::DocumentedError(c.entry);
    // The optional is dereferenced below, so an entry without a documented error stops the test
    // here.
    ASSERT_TRUE(documented.has_value());
    uint64_t calls = 0;
    SetLastError(0);
    Outcome outcome = c.call([&] {
      // Taken at arming time, so that calls made during a row's setup are left out of the
      // comparison below.
      calls = winsim::CallsOf(c.entry);
      // A failed assertion here leaves only this lambda; the row still goes on to make its call.
      ASSERT_TRUE(winsim::FailNthCall(c.entry, 1));
    });
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.error, *documented);
    // At least one more, not exactly one: cleanup may call the same function again, as the
    // GlobalFree row does to free its block.
    EXPECT_GE(winsim::CallsOf(c.entry), calls + 1);
    // Exactly one, which also shows that a repeated call during cleanup was not hit.
    EXPECT_EQ(winsim::FaultsFired(c.entry), 1u);
    // A row that armed its fault but did not reach the function would leave it listed here.
    EXPECT_TRUE(winsim::ArmedFaults().empty());
  }
  EXPECT_EQ(winsim::CallsOf("Sleep"), 0u) << "only entry points with a switch are counted";
  ExpectNothingLeftBehind();
}

}  // namespace
