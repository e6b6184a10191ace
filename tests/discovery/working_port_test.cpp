// pulowWorkingPort and pulowWorkingPort4VKNP on the simulated machine: the
// ports listed, the refusals, and what every path leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "peers/port_monitors.h"
#include "support/handle_fixture.h"
#include "support/spooler_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;
using winsim::UsbPrinterInterface;

using SearchExport = uint32_t(PU_CALL*)(char*, uint32_t, uint32_t*);

// Set before each search, so that a test can tell a last error left alone from one the search
// wrote.
constexpr DWORD kCallerError = 0x4321;
// Fills the buffer beforehand. No port name used here contains this byte, so a buffer still full
// of it was not written to.
constexpr char kUntouched = '\x7E';

struct Search {
  uint32_t result;
  DWORD error;
  uint32_t count;
  std::string text;  // the buffer's text, or "(untouched)"
};

// Runs one search on a prepared buffer and gathers all a caller could observe. The count starts at
// 99, so a search that finds nothing has to store the 0 itself.
Search RunSearch(SearchExport search, uint32_t size = 64) {
  std::vector<char> buffer(size, kUntouched);
  uint32_t count = 99;
  SetLastError(kCallerError);
  Search run{};
  run.result = search(buffer.data(), size, &count);
  // Read straight after the call, before later work can change the thread's last error.
  run.error = GetLastError();
  run.count = count;
  bool untouched = true;
  for (char c : buffer)
    untouched = untouched && c == kUntouched;
  // strnlen keeps the read inside the buffer even if the search left no terminator.
  run.text = untouched ? "(untouched)" : std::string(buffer.data(), strnlen(buffer.data(), size));
  return run;
}

// Describes a printer interface that qualifies by default. Passing std::nullopt leaves that
// property out, which is how the tests separate the two ways to qualify.
UsbPrinterInterface Interface(uint32_t port, std::optional<std::string> vidPid = "VID_1&PID_2",
                              std::optional<std::string> baseName = "USB") {
  UsbPrinterInterface device;
  device.devicePath = "\\\\?\\usb#vid_1&pid_2#" + std::to_string(port);
  device.portNumber = port;
  device.vidPid = std::move(vidPid);
  device.baseName = std::move(baseName);
  return device;
}

// Interfaces that cannot be looked at, one for each way: the enumeration
// fails, the key does not open, the port number cannot be read.
struct UnusableInterfaces {
  UsbPrinterInterface enumerationFails = Interface(1);
  UsbPrinterInterface keyFails = Interface(2);
  UsbPrinterInterface noNumber = Interface(3);
  // Starts from three interfaces that would qualify and gives each a single fault, so that fault
  // alone keeps it from being used.
  UnusableInterfaces() {
    enumerationFails.enumerationFails = true;
    keyFails.keyOpenFails = true;
    noNumber.portNumber.reset();
  }
};

class WorkingPortTest : public WithCallLog<SpoolerMachineTest> {
 protected:
  void ExpectListed(const Search& run, const std::string& text) {
    EXPECT_EQ(run.result, 1u);
    EXPECT_EQ(run.error, kCallerError) << "success leaves the caller's last error";
    EXPECT_EQ(run.text, text);
    // The count includes each name's closing backslash but not the terminating zero: "USB001\"
    // counts as 7. An empty list leaves the buffer as it was and reports 0.
    EXPECT_EQ(run.count, text == "(untouched)" ? 0u : text.size());
    ExpectNothingLeftBehind();
  }
  // A failed search must leave the buffer alone, even if it had already come across usable ports.
  void ExpectFailed(const Search& run, DWORD code = PU_ERR_FAILED) {
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(run.error, code) << std::hex << run.error;
    EXPECT_EQ(run.text, "(untouched)");
    ExpectNothingLeftBehind();
  }
};

// ---- NT 5 and later: the device interfaces

TEST_F(WorkingPortTest, PresentInterfacesAreListedByPortNumber) {
  for (System system : {System::k2000, System::kXp}) {
    // Without the reset, the interfaces added for the first system would be listed again for the
    // second.
    winsim::ResetMachine();
    UseSystem(system);
    // The spooler needs at least one port of whatever kind, because an empty port list makes the
    // search fail. The name itself has no part in the result.
    winsim::AddSpoolerPort({"LPT1:"});
    winsim::AddUsbPrinterInterface(Interface(1));
    winsim::AddUsbPrinterInterface(Interface(12, std::nullopt, "USB"));
    Search run = RunSearch(pulowWorkingPort);
    ExpectListed(run, "USB001\\USB012\\");
    EXPECT_EQ(run.count, 14u);
  }
  winsim::ResetMachine();
  winsim::SetVersion(6, 1, VER_PLATFORM_WIN32_NT);
  winsim::AddSpoolerPort({"LPT1:"});
  winsim::AddUsbPrinterInterface(Interface(3));
  ExpectListed(RunSearch(pulowWorkingPort), "USB003\\");
}

TEST_F(WorkingPortTest, NoPrinterPresentListsNothing) {
  winsim::AddSpoolerPort({"USB001"});
  ExpectListed(RunSearch(pulowWorkingPort), "(untouched)");
}

TEST_F(WorkingPortTest, AListedNameNeedsRoomForItsSeparatorAndTerminator) {
  winsim::AddSpoolerPort({"USB001"});
  winsim::AddUsbPrinterInterface(Interface(1));
  // "USB001\" takes 7 bytes and the zero an eighth. With 7 bytes the name is left out, yet the
  // search still succeeds.
  ExpectListed(RunSearch(pulowWorkingPort, 7), "(untouched)");
  ExpectListed(RunSearch(pulowWorkingPort, 8), "USB001\\");
}

TEST_F(WorkingPortTest, ANameThatDoesNotFitLeavesRoomForLaterShorterOnes) {
  winsim::AddSpoolerPort({"USB001"});
  winsim::AddUsbPrinterInterface(Interface(1000));  // "USB1000\" needs 9 bytes
  winsim::AddUsbPrinterInterface(Interface(1));
  ExpectListed(RunSearch(pulowWorkingPort, 8), "USB001\\");
  // With 9 bytes the longer name fits and uses all the room, so USB001 is now the one left out.
  // With 8 the longer name is passed over and the search goes on.
  ExpectListed(RunSearch(pulowWorkingPort, 9), "USB1000\\");
}

TEST_F(WorkingPortTest, TheNamesComeFromTheInterfacesNotFromTheSpooler) {
  winsim::AddSpoolerPort({"USB001"});
  winsim::AddSpoolerPort({"USB002"});
  winsim::AddUsbPrinterInterface(Interface(5));  // plugged in, no spooler port yet
  winsim::AddUsbPrinterInterface(Interface(2));
  // Names follow the order in which the interfaces are enumerated, 5 before 2, and are not sorted.
  // USB001 is known to the spooler but has no interface, so it is missing.
  ExpectListed(RunSearch(pulowWorkingPort), "USB005\\USB002\\");
}

TEST_F(WorkingPortTest, InterfacesThatDoNotQualifyAreSkipped) {
  winsim::AddSpoolerPort({"USB001"});
  const UnusableInterfaces u;
  // An interface qualifies with a VID/PID, whatever its base name (6), or with a base name of
  // exactly "USB" (7). Lower-case "usb" (4) and neither property (5) do not qualify. The three
  // unusable ones come first, to show that they do not end the loop.
  for (const auto& device :
       {u.enumerationFails, u.keyFails, u.noNumber, Interface(4, std::nullopt, "usb"),
        Interface(5, std::nullopt, std::nullopt), Interface(6, "VID_9&PID_9", "DOT4"),
        Interface(7, std::nullopt, "USB")})
    winsim::AddUsbPrinterInterface(device);
  ExpectListed(RunSearch(pulowWorkingPort), "USB006\\USB007\\");
}

// The calls of the log whose names are among `names`, in order.
std::vector<std::string> CallsNamed(std::initializer_list<const char*> names) {
  std::vector<std::string> calls;
  for (const std::string& call : winsim::CallLog())
    for (const char* name : names)
      if (call.rfind(std::string(name) + " ", 0) == 0)
        calls.push_back(call);
  return calls;
}

// The device list holds present printers only, and each interface key is
// opened for reading: an unplugged printer's interface stays on the system
// and a key opened for writing is refused.
TEST_F(WorkingPortTest, OnlyPresentPrintersAreListedAndTheirKeysAreOpenedForReading) {
  winsim::AddSpoolerPort({"USB001"});
  auto unplugged = Interface(1);
  unplugged.present = false;
  winsim::AddUsbPrinterInterface(unplugged);
  winsim::AddUsbPrinterInterface(Interface(2));
  winsim::EnableCallLog(true);
  // Drops whatever was logged during the set-up, so that the comparison sees only the calls of the
  // search.
  winsim::ClearCallLog();
  ExpectListed(RunSearch(pulowWorkingPort), "USB002\\");
  // 0x12 is DIGCF_PRESENT with DIGCF_DEVICEINTERFACE, and 0x20019 is KEY_READ. The single key call
  // also shows that the unplugged printer's key is not opened.
  EXPECT_EQ(CallsNamed({"SetupDiGetClassDevsA", "SetupDiOpenDeviceInterfaceRegKey"}),
            (std::vector<std::string>{"SetupDiGetClassDevsA 0x12",
                                      "SetupDiOpenDeviceInterfaceRegKey 0x20019"}));
}

// The port list is fetched into a buffer of twice the size the spooler asked
// for, by both searches.
TEST_F(WorkingPortTest, ThePortListIsFetchedWithTwiceTheSizeNeeded) {
  winsim::AddSpoolerPort({"USB001"});
  winsim::AddSpoolerPort({"TLVKNP_A"});
  DWORD needed = 0, returned = 0;
  // Asking with no buffer fails but reports the size needed. The test takes the size from here
  // because it depends on the ports added.
  ASSERT_FALSE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned));
  ASSERT_GT(needed, 0u);
  winsim::EnableCallLog(true);
  for (SearchExport search : {pulowWorkingPort, pulowWorkingPort4VKNP}) {
    // Clears the other search's calls, and on the first pass the test's own, so each search must
    // show exactly one size query and one fetch.
    winsim::ClearCallLog();
    EXPECT_EQ(RunSearch(search).result, 1u);
    EXPECT_EQ(
        CallsNamed({"EnumPortsA"}),
        (std::vector<std::string>{"EnumPortsA 2,0", "EnumPortsA 2," + std::to_string(2 * needed)}));
  }
  ExpectNothingLeftBehind();
}

// Interfaces were there but not one could be looked at: "no printer" would
// be a guess.
TEST_F(WorkingPortTest, InterfacesNoneOfWhichCouldBeLookedAtFailTheSearch) {
  // The interfaces are copied from here into each case, so every reset machine gets fresh ones
  // with the same faults.
  const UnusableInterfaces u;
  const struct {
    const char* what;
    std::vector<UsbPrinterInterface> interfaces;
  } cases[] = {
      {"every enumeration fails", {u.enumerationFails, u.enumerationFails}},
      {"every key fails to open", {u.keyFails, u.keyFails}},
      {"every port number query fails", {u.noNumber, u.noNumber}},
      {"each fails its own way", {u.enumerationFails, u.keyFails, u.noNumber}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    winsim::ResetMachine();
    winsim::AddSpoolerPort({"USB001"});
    for (const auto& device : c.interfaces)
      winsim::AddUsbPrinterInterface(device);
    ExpectFailed(RunSearch(pulowWorkingPort));
  }
  // One that was looked at, even without qualifying, is enough.
  winsim::ResetMachine();
  winsim::AddSpoolerPort({"USB001"});
  // The fourth interface can be read but has no VID/PID and the wrong base name. That is enough to
  // turn the failure into a success with an empty list.
  for (const auto& device :
       {u.enumerationFails, u.keyFails, u.noNumber, Interface(4, std::nullopt, "DOT4")})
    winsim::AddUsbPrinterInterface(device);
  ExpectListed(RunSearch(pulowWorkingPort), "(untouched)");
}

TEST_F(WorkingPortTest, OnlyTheFirst256InterfacesAreExamined) {
  winsim::AddSpoolerPort({"USB001"});
  // These 256 can be looked at but do not qualify, so the search succeeds with nothing listed.
  // Interface 257 would qualify, and its absence shows the limit.
  for (int i = 0; i < 256; ++i)
    winsim::AddUsbPrinterInterface(Interface(9, std::nullopt, "usb"));
  winsim::AddUsbPrinterInterface(Interface(1));
  ExpectListed(RunSearch(pulowWorkingPort), "(untouched)");
  // Exactly 256 calls means that the search stops at its limit without asking for another
  // interface.
  EXPECT_EQ(winsim::CallCount("SetupDiEnumDeviceInterfaces"), 256u);
}

TEST_F(WorkingPortTest, FailuresOfTheSearchOnNt) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  // Each case is applied to a machine on which the search would list USB001, so the arranged fault
  // alone explains the failure. A fetch that finds its buffer too small counts as a failure as
  // well, and major version 6 does not help on the wrong platform.
  const Case cases[] = {
      {"port list size query fails",
       [] { winsim::FailNthCall("EnumPortsA", 1, ERROR_INVALID_PARAMETER); }},
      {"port list fetch fails",
       [] { winsim::FailNthCall("EnumPortsA", 2, ERROR_INVALID_PARAMETER); }},
      {"port list fetch too small",
       [] { winsim::FailNthCall("EnumPortsA", 2, ERROR_INSUFFICIENT_BUFFER); }},
      {"port list empty", [] { winsim::ClearSpoolerPorts(); }},
      {"port list allocation fails", [] { winsim::FailNthAllocation(1); }},
      {"version query fails", [] { winsim::FailEveryCall("GetVersionExA"); }},
      {"NT 4.0", [] { winsim::SetVersion(4, 0, VER_PLATFORM_WIN32_NT); }},
      {"NT 3.51", [] { winsim::SetVersion(3, 51, VER_PLATFORM_WIN32_NT); }},
      {"major 6 on platform 1", [] { winsim::SetVersion(6, 0, VER_PLATFORM_WIN32_WINDOWS); }},
      {"no device-setup library", [] { winsim::UnregisterModule("SETUPAPI.DLL"); }},
      {"device list unavailable",
       [] { winsim::FailEveryCall("SetupDiGetClassDevsA", ERROR_INVALID_PARAMETER); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    winsim::ResetMachine();
    winsim::AddSpoolerPort({"USB001"});
    winsim::AddUsbPrinterInterface(Interface(1));
    c.arrange();
    ExpectFailed(RunSearch(pulowWorkingPort));
  }
  // Each of these entry points is required: with one of them gone the search fails as a whole
  // instead of working with the others.
  for (const char* entry :
       {"SetupDiGetClassDevsA", "SetupDiEnumDeviceInterfaces", "SetupDiDestroyDeviceInfoList",
        "SetupDiOpenDeviceInterfaceRegKey", "SetupDiGetDeviceInterfaceDetailA"}) {
    SCOPED_TRACE(entry);
    winsim::ResetMachine();
    winsim::AddSpoolerPort({"USB001"});
    winsim::AddUsbPrinterInterface(Interface(1));
    winsim::RemoveModuleExport("SETUPAPI.DLL", entry);
    ExpectFailed(RunSearch(pulowWorkingPort));
  }
}

TEST_F(WorkingPortTest, EveryAllocationFailureLeavesNothing) {
  winsim::AddSpoolerPort({"USB001"});
  winsim::AddUsbPrinterInterface(Interface(1));
  // Fails the first allocation, then the second, and so on, until n is larger than the number the
  // search makes. Each step of the search thus meets a refused allocation once.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    uint64_t before = winsim::HeapAllocations();
    winsim::FailNthAllocation(n);
    Search run = RunSearch(pulowWorkingPort);
    // Disarmed before the checks, so that a fault that has not fired cannot hit a later
    // allocation.
    winsim::FailNthAllocation(0);
    ExpectNothingLeftBehind();
    // If the search makes 3 allocations, n = 4 is the first round with 3 < 4, and the run must
    // succeed. This relies on the counter including the refused attempt; otherwise a round whose
    // fault fired would be taken for a finished one.
    if (winsim::HeapAllocations() - before < n) {  // the fault did not fire
      EXPECT_EQ(run.text, "USB001\\");
      break;
    }
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(run.error, PU_ERR_FAILED);
    // Ends the loop if the fault keeps firing, which would otherwise go on without limit.
    ASSERT_LT(n, 20u);
  }
}

TEST_F(WorkingPortTest, ArgumentsAreCheckedFirst) {
  winsim::AddSpoolerPort({"TLVKNP_A"});
  char buffer[16];
  uint32_t count = 5;
  for (SearchExport search : {pulowWorkingPort, pulowWorkingPort4VKNP}) {
    // Cleared before each call, so that the code left by the previous refusal cannot satisfy the
    // next check.
    SetLastError(0);
    EXPECT_EQ(search(nullptr, 16, &count), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
    SetLastError(0);
    EXPECT_EQ(search(buffer, 0, &count), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
    SetLastError(0);
    EXPECT_EQ(search(buffer, 16, nullptr), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  }
  // The refusals must come before the spooler is asked for anything.
  EXPECT_EQ(winsim::CallCount("EnumPortsA"), 0u);
}

// ---- 95/98/Me: the port monitors

using simpeers::MonitorBuild;
using simpeers::MonitorCall;
using simpeers::PortMonitor;

class MonitorSearchTest : public WorkingPortTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first; the system and the ports are then placed on the machine it
    // prepared.
    WorkingPortTest::SetUp();
    UseSystem(System::k9x);
    // Mixes both monitor name forms with ports that belong to neither monitor, so the search has
    // to sort them by name. The closing colon of the last one must reach the monitor and the list
    // unchanged.
    for (const char* port :
         {"USBPRN01", "QSUSBPRN02", "LPT1:", "USBPRN03", "USBPRN04", "USB001", "QSUSBPRN05:"})
      winsim::AddSpoolerPort({port});
  }
  // vidirav serves USBPRN01 and USBPRN03, which refuses documents (04 is
  // unknown to it); ViRuzEza serves QSUSBPRN02, QSUSBPRN05: and USBPRN01.
  static void AttachPorts() {
    simpeers::AttachMonitorPrinter(PortMonitor::kVidirav, "USBPRN01");
    simpeers::AttachMonitorPrinter(PortMonitor::kVidirav, "USBPRN03")
        .Fail(MonitorCall::kStartDocPort, ERROR_IO_DEVICE);
    // USBPRN01 is also attached here, although vidirav serves it, to show whether this monitor is
    // asked about a name of the other form.
    for (const char* port : {"QSUSBPRN02", "QSUSBPRN05:", "USBPRN01"})
      simpeers::AttachMonitorPrinter(PortMonitor::kViRuzEza, port);
  }
  static void InstallBoth() {
    simpeers::InstallPortMonitor(PortMonitor::kVidirav);
    simpeers::InstallPortMonitor(PortMonitor::kViRuzEza);
  }
  static size_t OpenMonitorPorts() {
    return simpeers::OpenMonitorPorts(PortMonitor::kVidirav) +
           simpeers::OpenMonitorPorts(PortMonitor::kViRuzEza);
  }
};

TEST_F(MonitorSearchTest, BothMonitorsAreAskedInOrder) {
  AttachPorts();
  InstallBoth();
  // Ports are divided by name: USBPRN names go to vidirav and QSUSBPRN names to ViRuzEza. All
  // results of the first monitor precede those of the second, whatever the order in the spooler.
  ExpectListed(RunSearch(pulowWorkingPort), "USBPRN01\\QSUSBPRN02\\QSUSBPRN05:\\");
  const std::string doc = " printer=null job=0 level=2 doc=zero";
  // A port counts as working when it opens and accepts the start of a document, which is then
  // ended and the port closed. A refused start is followed by ClosePort without EndDocPort, and a
  // port that did not open, such as USBPRN04, gets no ClosePort.
  EXPECT_EQ(simpeers::MonitorCalls(PortMonitor::kVidirav),
            (std::vector<std::string>{"InitializeMonitorEx root=null", "OpenPort USBPRN01",
                                      "StartDocPort USBPRN01" + doc, "EndDocPort USBPRN01",
                                      "ClosePort USBPRN01", "OpenPort USBPRN03",
                                      "StartDocPort USBPRN03" + doc,
                                      "ClosePort USBPRN03",  // refused, not listed, still closed
                                      "OpenPort USBPRN04"}));
  EXPECT_EQ(simpeers::MonitorCalls(PortMonitor::kViRuzEza),
            (std::vector<std::string>{"InitializeMonitorEx root=null", "OpenPort QSUSBPRN02",
                                      "StartDocPort QSUSBPRN02" + doc, "EndDocPort QSUSBPRN02",
                                      "ClosePort QSUSBPRN02",
                                      "OpenPort QSUSBPRN05:", "StartDocPort QSUSBPRN05:" + doc,
                                      "EndDocPort QSUSBPRN05:", "ClosePort QSUSBPRN05:"}));
  EXPECT_EQ(OpenMonitorPorts(), 0u);

  // The second monitor is loaded only once the first is gone.
  std::vector<std::string> loads;
  // Taken by value because the extension may be cut off below, and the log itself should stay as
  // it is.
  for (std::string call : winsim::CallLog()) {
    if (call.rfind("LoadLibraryA", 0) != 0 && call.rfind("FreeLibrary", 0) != 0)
      continue;
    if (call.size() > 4 && call.compare(call.size() - 4, 4, ".dll") == 0)
      call.resize(call.size() - 4);  // the module's file name, extension or not
    loads.push_back(call);
  }
  const std::string directory = winsim::SystemDirectory();
  EXPECT_EQ(loads, (std::vector<std::string>{
                       "LoadLibraryA " + directory + "\\vidirav", "FreeLibrary vidirav",
                       "LoadLibraryA " + directory + "\\ViRuzEza", "FreeLibrary ViRuzEza"}));
}

TEST_F(MonitorSearchTest, UsableMonitorsWithoutWorkingPortsListNothing) {
  // Nothing but USBPRN01 is attached, and it refuses documents. Since both monitors initialise,
  // the search succeeds with an empty list instead of failing.
  simpeers::AttachMonitorPrinter(PortMonitor::kVidirav, "USBPRN01")
      .Fail(MonitorCall::kStartDocPort, ERROR_IO_DEVICE);
  InstallBoth();
  ExpectListed(RunSearch(pulowWorkingPort), "(untouched)");
  EXPECT_EQ(OpenMonitorPorts(), 0u);
}

TEST_F(MonitorSearchTest, OneUsableMonitorIsEnough) {
  // One way to make a monitor unusable. With registered false the module is removed altogether and
  // arrange has no effect.
  struct Broken {
    const char* what;
    std::function<void(MonitorBuild&)> arrange;
    bool registered;
  };
  std::vector<Broken> broken = {
      {"not installed", [](MonitorBuild&) {}, false},
      {"initialisation fails", [](MonitorBuild& b) { b.initializeSucceeds = false; }, true},
  };
  // Each of these slots is required. If one is missing the monitor is given up as a whole, even
  // when the other slots are present.
  for (size_t slot : {1, 3, 4, 11, 5, 6, 7})
    broken.push_back({"slot missing", [slot](MonitorBuild& b) { b.missingSlots = {slot}; }, true});

  AttachPorts();
  for (const auto& b : broken) {
    // Each fault is tried on either monitor, to show that a broken first one does not stop the
    // second from being asked, and the reverse.
    for (bool firstBroken : {true, false}) {
      SCOPED_TRACE(std::string(b.what) + (firstBroken ? " in vidirav" : " in ViRuzEza"));
      const PortMonitor brokenOne = firstBroken ? PortMonitor::kVidirav : PortMonitor::kViRuzEza;
      // Repairs whatever the previous round broke, so that just one monitor is faulty in this one.
      InstallBoth();
      MonitorBuild build;
      b.arrange(build);
      if (b.registered)
        simpeers::InstallPortMonitor(brokenOne, build);
      else
        winsim::UnregisterModule(simpeers::MonitorFileName(brokenOne));
      simpeers::ClearMonitorCalls();
      // The healthy monitor's ports are all that remains. With vidirav broken USBPRN01 is not
      // listed, although ViRuzEza serves it: a name is not passed on to the other monitor.
      ExpectListed(RunSearch(pulowWorkingPort),
                   firstBroken ? "QSUSBPRN02\\QSUSBPRN05:\\" : "USBPRN01\\");
      EXPECT_EQ(OpenMonitorPorts(), 0u);
      // Nothing of the broken monitor was called beyond its initialisation.
      for (const auto& call : simpeers::MonitorCalls(brokenOne))
        EXPECT_EQ(call, "InitializeMonitorEx root=null");
    }
  }
}

TEST_F(MonitorSearchTest, NeitherMonitorUsableFails) {
  AttachPorts();
  // Neither monitor is installed yet. Printers are attached all the same, so the failure comes
  // from the monitors and not from a lack of ports.
  ExpectFailed(RunSearch(pulowWorkingPort));
  // Here both modules can be loaded, but one fails to initialise and the other lacks a required
  // slot.
  simpeers::InstallPortMonitor(PortMonitor::kVidirav, {.initializeSucceeds = false});
  simpeers::InstallPortMonitor(PortMonitor::kViRuzEza, {.missingSlots = {11}});
  ExpectFailed(RunSearch(pulowWorkingPort));
  simpeers::InstallPortMonitor(PortMonitor::kVidirav, {.exportsInitialize = false});
  winsim::UnregisterModule(simpeers::MonitorFileName(PortMonitor::kViRuzEza));
  winsim::ClearCallLog();
  ExpectFailed(RunSearch(pulowWorkingPort));
  // Only vidirav is there to be asked for the export; the other module is gone, so no lookup is
  // made for it.
  EXPECT_EQ(winsim::CallCount("GetProcAddress InitializeMonitorEx"), 1u);
}

TEST_F(MonitorSearchTest, NetworkPortsAreNeverListedHere) {
  winsim::AddSpoolerPort({"TLVKNP_A"});
  AttachPorts();
  InstallBoth();
  // A network port is in the spooler and both monitors work, yet the network search still fails on
  // this system.
  ExpectFailed(RunSearch(pulowWorkingPort4VKNP));
}

// ---- network ports of the spooler

TEST_F(WorkingPortTest, NetworkPortsOfTheSpooler) {
  // Two of the six names qualify: "TLVKNP_" has nothing after the prefix, and "tlvknp_c" is in the
  // wrong letter case.
  for (const char* port : {"LPT1:", "TLVKNP_A", "USB001", "TLVKNP_", "TLVKNP_B", "tlvknp_c"})
    winsim::AddSpoolerPort({port});
  for (System system : {System::k2000, System::kXp}) {
    UseSystem(system);
    Search run = RunSearch(pulowWorkingPort4VKNP);
    ExpectListed(run, "TLVKNP_A\\TLVKNP_B\\");
    // Each name is 8 characters and a backslash, so two make 18.
    EXPECT_EQ(run.count, 18u);
  }
  EXPECT_EQ(winsim::TotalModuleLoads(), 0) << "nothing is asked of the printers";
  // Found but not fitting still succeeds.
  ExpectListed(RunSearch(pulowWorkingPort4VKNP, 9), "(untouched)");
  // "TLVKNP_A\" takes 9 bytes and the zero a tenth, so 10 is the smallest size that lists it.
  ExpectListed(RunSearch(pulowWorkingPort4VKNP, 10), "TLVKNP_A\\");
}

TEST_F(WorkingPortTest, NoNetworkPortFails) {
  winsim::AddSpoolerPort({"USB001"});
  winsim::AddSpoolerPort({"TLVKNP_"});
  // Unlike the search for local ports, this one treats finding nothing as a failure. A port that
  // is found but does not fit is still a success.
  ExpectFailed(RunSearch(pulowWorkingPort4VKNP));
  winsim::SetVersion(4, 0, VER_PLATFORM_WIN32_NT);
  // From here on a proper network port exists, so the failure that follows is due to NT 4.0 alone.
  winsim::AddSpoolerPort({"TLVKNP_A"});
  ExpectFailed(RunSearch(pulowWorkingPort4VKNP));
  winsim::FailNthCall("EnumPortsA", 1, ERROR_INVALID_PARAMETER);
  // Back on a supported system with the port in place, only the failing size query can explain the
  // last failure.
  winsim::SetVersion(5, 1, VER_PLATFORM_WIN32_NT);
  ExpectFailed(RunSearch(pulowWorkingPort4VKNP));
}

}  // namespace
