// Binding the network port library: which modules and tables are accepted,
// the calls made on the way, and the call wrappers' reporting.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "peers/network_port_library.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"
#include "transport/network_backend.h"
#include "transport/network_binding.h"
#include "transport/network_calls.h"

namespace {

using namespace tlmpu_test;
using simpeers::NetworkLibraryBuild;
using Calls = std::vector<std::string>;

// The tests drive the binding layer directly: they bind, call the wrappers on the binding and
// unbind, then compare results with what the simulators recorded. The simulated library logs its
// calls in order, and the simulated Windows counts module loads and frees. This state lives
// outside the fixture, so loops that vary the library build set up the machine again for each
// case. Sizes written in kWord follow the pointer size, so eight words are 32 bytes on a 32-bit
// host and 64 on a 64-bit one.
constexpr ULONG_PTR kWord = sizeof(ULONG_PTR);

class NetworkBindingTest : public CallLogTest {
 protected:
  void SetUp() override {
    CallLogTest::SetUp();
    FreshMachine();
  }
  void FreshMachine(const NetworkLibraryBuild& build = {}) {
    winsim::ResetMachine();
    simpeers::InstallNetworkLibrary(build);
    simpeers::AttachNetworkPrinter("TLVKNP_A");
  }
  void ExpectUnbound() {
    EXPECT_EQ(winsim::ModuleLoadCount(simpeers::kNetworkLibraryFile), 0);
    EXPECT_EQ(simpeers::NetworkLibraryInitializations(), 0);
    ExpectNothingLeftBehind();
  }
};

TEST_F(NetworkBindingTest, RefusedModulesAndTables) {
  struct Case {
    const char* what;
    NetworkLibraryBuild build;
    bool unregister;
    Calls calls;
  };
  // A table that was handed out and then rejected must still be given back, and while the module
  // is loaded, hence loaded=1. When no table came back at all, only the initialize call is
  // expected.
  const Calls refusedTable = {"InitializeVKNPAP", "UninitializeVKNPAP loaded=1"};
  // The build's fields are, in order: exports the initialize function, exports the uninitialize
  // function, returns a table, size word override, words left null. A missing export is refused
  // before anything is called, so those cases expect an empty log. One byte short means 63 where
  // words are 8 bytes and 31 where they are 4.
  std::vector<Case> cases = {
      {"no module", {}, true, {}},
      {"no InitializeVKNPAP", {false, true, true, std::nullopt, {}}, false, {}},
      {"no UninitializeVKNPAP", {true, false, true, std::nullopt, {}}, false, {}},
      {"no table", {true, true, false, std::nullopt, {}}, false, {"InitializeVKNPAP"}},
      {"size word 28", {true, true, true, 28, {}}, false, refusedTable},
      {"size word one short of eight words",
       {true, true, true, 8 * kWord - 1, {}},
       false,
       refusedTable},
      {"size word 0", {true, true, true, 0, {}}, false, refusedTable},
  };
  // Each entry from open to reset is left null in turn, which relies on these constants being
  // consecutive. The reserved word is not among them because a null there is accepted.
  for (size_t word = simpeers::kWordOpenPort; word <= simpeers::kWordResetPort; ++word)
    cases.push_back(
        {"an entry missing", {true, true, true, std::nullopt, {word}}, false, refusedTable});
  for (const auto& c : cases) {
    // The cases added by the loop share one name, so the word number tells them apart in a failure
    // message.
    SCOPED_TRACE(c.what + (c.build.missingWords.empty()
                               ? std::string()
                               : " (word " + std::to_string(c.build.missingWords[0]) + ")"));
    FreshMachine(c.build);
    // This has to follow FreshMachine, which installs the module again.
    if (c.unregister)
      winsim::UnregisterModule(simpeers::kNetworkLibraryFile);
    EXPECT_EQ(tlmpu::BindNetworkLibrary(), nullptr);
    EXPECT_EQ(simpeers::NetworkLibraryCalls(), c.calls);
    // Without a module the load itself fails, so there is nothing to free.
    if (!c.unregister) {
      EXPECT_EQ(winsim::CallCount("FreeLibrary"), 1u) << "the module is unloaded";
    }
    ExpectUnbound();
  }
}

TEST_F(NetworkBindingTest, AcceptedTables) {
  struct Case {
    const char* what;
    NetworkLibraryBuild build;
  };
  // The size word is a minimum: 8 words pass exactly, and 64 words pass too, so a library with a
  // longer table still binds.
  const Case cases[] = {
      {"complete", {}},
      {"exactly eight words", {true, true, true, 8 * kWord, {}}},
      {"larger than known", {true, true, true, 64 * kWord, {}}},
      {"word 1 null", {true, true, true, std::nullopt, {simpeers::kWordReserved}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshMachine(c.build);
    tlmpu::NetworkBinding* binding = tlmpu::BindNetworkLibrary();
    ASSERT_NE(binding, nullptr);
    EXPECT_NE(binding->module, nullptr);
    EXPECT_NE(binding->portInterface, nullptr);
    EXPECT_NE(binding->initialize, nullptr);
    EXPECT_NE(binding->uninitialize, nullptr);
    EXPECT_EQ(simpeers::NetworkLibraryInitializations(), 1);
    // Unbinding returns 0 here and for a null binding alike, so the call log below is what proves
    // that the library was uninitialized. It also shows that binding by itself opens no port.
    EXPECT_EQ(tlmpu::UnbindNetworkLibrary(binding), 0u);
    EXPECT_EQ(simpeers::NetworkLibraryCalls(),
              (Calls{"InitializeVKNPAP", "UninitializeVKNPAP loaded=1"}));
    ExpectUnbound();
  }
}

// On a 64-bit host the table's words are 8 bytes: 32 bytes are only four
// of them.
TEST_F(NetworkBindingTest, ThirtyTwoBytesAreEightWordsOnlyWhereWordsAre32Bits) {
  FreshMachine({true, true, true, 32, {}});
  tlmpu::NetworkBinding* binding = tlmpu::BindNetworkLibrary();
  EXPECT_EQ(binding != nullptr, kWord == 4);
  // Where the bind was refused this passes null, which unbinding accepts.
  tlmpu::UnbindNetworkLibrary(binding);
  ExpectUnbound();
}

// The path is built in 261 characters: directory, backslash, "TLMNPPM.DLL"
// and the terminator.
TEST_F(NetworkBindingTest, SystemDirectoryMustLeaveRoomForThePath) {
  for (size_t length : {247, 248, 249, 260, 261}) {
    SCOPED_TRACE(length);
    winsim::ResetMachine();
    std::string directory = "C:\\" + std::string(length - 3, 'd');
    winsim::SetSystemDirectory(directory);
    simpeers::InstallNetworkLibrary();
    tlmpu::NetworkBinding* binding = tlmpu::BindNetworkLibrary();
    EXPECT_EQ(binding != nullptr, length <= 248);
    EXPECT_EQ(winsim::CallCount("LoadLibraryA"), length <= 248 ? 1u : 0u);
    tlmpu::UnbindNetworkLibrary(binding);
    ExpectUnbound();
  }
  winsim::ResetMachine();
  simpeers::InstallNetworkLibrary();
  winsim::FailEveryCall("GetSystemDirectoryA");
  EXPECT_EQ(tlmpu::BindNetworkLibrary(), nullptr);
  EXPECT_EQ(winsim::CallCount("LoadLibraryA"), 0u);
  winsim::ClearFault("GetSystemDirectoryA");
}

TEST_F(NetworkBindingTest, WrappersRefuseMissingPiecesWithoutCallingTheLibrary) {
  tlmpu::NetworkBinding* binding = tlmpu::BindNetworkLibrary();
  ASSERT_NE(binding, nullptr);
  HANDLE port = nullptr;
  // A real port is opened so that each case below lacks only the piece it names.
  ASSERT_TRUE(tlmpu::CallNetworkOpenPort(binding, "TLVKNP_A", &port));
  simpeers::ClearNetworkLibraryCalls();
  BYTE buffer[8];
  DWORD count = 0;
  struct Case {
    const char* what;
    std::function<bool()> call;
    DWORD lastError;  // 0: left as it was
  };
  // Reset differs from the other wrappers: it returns false on a missing piece but leaves the last
  // error untouched.
  const Case cases[] = {
      {"read without binding",
       [&] { return tlmpu::CallNetworkReadPort(nullptr, port, buffer, 8, &count); },
       ERROR_INVALID_PARAMETER},
      {"read without port",
       [&] { return tlmpu::CallNetworkReadPort(binding, nullptr, buffer, 8, &count); },
       ERROR_INVALID_PARAMETER},
      {"read of length 0",
       [&] { return tlmpu::CallNetworkReadPort(binding, port, buffer, 0, &count); },
       ERROR_INVALID_PARAMETER},
      {"write without buffer",
       [&] { return tlmpu::CallNetworkWritePort(binding, port, nullptr, 8, &count); },
       ERROR_INVALID_PARAMETER},
      {"device ID without count",
       [&] { return tlmpu::CallNetworkGetDeviceId(binding, port, buffer, 8, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"close without port", [&] { return tlmpu::CallNetworkClosePort(binding, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"open without binding",
       [&] { return tlmpu::CallNetworkOpenPort(nullptr, "TLVKNP_A", &port); },
       ERROR_INVALID_PARAMETER},
      {"reset without port", [&] { return tlmpu::CallNetworkResetPort(binding, nullptr); }, 0},
      {"reset without binding", [&] { return tlmpu::CallNetworkResetPort(nullptr, port); }, 0},
  };
  // The marker is neither 0 nor ERROR_INVALID_PARAMETER, so a wrapper that wrongly sets or clears
  // the last error is noticed.
  constexpr DWORD kBefore = 0x1234;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(kBefore);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.lastError != 0 ? c.lastError : kBefore);
  }
  EXPECT_TRUE(simpeers::NetworkLibraryCalls().empty());
  EXPECT_TRUE(tlmpu::CallNetworkClosePort(binding, port));
  tlmpu::UnbindNetworkLibrary(binding);
  ExpectUnbound();
}

TEST_F(NetworkBindingTest, LibraryResultBecomesTheThreadLastError) {
  // Attaching the name again yields the reference through which the failures below are injected.
  simpeers::NetworkPort& printerPort = simpeers::AttachNetworkPrinter("TLVKNP_A");
  tlmpu::NetworkBinding* binding = tlmpu::BindNetworkLibrary();
  ASSERT_NE(binding, nullptr);
  HANDLE port = nullptr;
  SetLastError(0);
  EXPECT_FALSE(tlmpu::CallNetworkOpenPort(binding, "TLVKNP_Z", &port));
  EXPECT_EQ(GetLastError(), simpeers::kNetworkNoSuchPort);
  EXPECT_EQ(port, nullptr);
  ASSERT_TRUE(tlmpu::CallNetworkOpenPort(binding, "TLVKNP_A", &port));
  printerPort.Fail(simpeers::NetworkCall::kResetPort, simpeers::kNetworkPrinterFault);
  EXPECT_FALSE(tlmpu::CallNetworkResetPort(binding, port));
  EXPECT_EQ(GetLastError(), simpeers::kNetworkPrinterFault);
  printerPort.Fail(simpeers::NetworkCall::kClosePort, simpeers::kNetworkPortBusy);
  // A failed close still closes the port, so the binding can be released afterwards without a
  // second attempt.
  EXPECT_FALSE(tlmpu::CallNetworkClosePort(binding, port));
  EXPECT_EQ(GetLastError(), simpeers::kNetworkPortBusy);
  EXPECT_FALSE(printerPort.IsOpen()) << "closed all the same";
  tlmpu::UnbindNetworkLibrary(binding);
  ExpectUnbound();
}

TEST_F(NetworkBindingTest, OpenAndCloseOnAHandle) {
  UniqueHandle handle = MakeHandle(System::kXp, "TLVKNP_A", PU_OPEN_ALLOW_NETWORK);
  ASSERT_TRUE(handle);
  ASSERT_EQ(tlmpu::NetworkOpen(handle.get()), 1u);
  EXPECT_NE(handle->networkBinding, nullptr);
  EXPECT_NE(handle->transportHandle, nullptr);
  // The second open is refused before the library is touched: the initialization count stays at 1
  // and the first binding remains in place.
  EXPECT_EQ(tlmpu::NetworkOpen(handle.get()), 0u) << "bound already";
  EXPECT_EQ(handle->lastError, PU_ERR_FAILED);
  EXPECT_EQ(simpeers::NetworkLibraryInitializations(), 1);

  EXPECT_EQ(tlmpu::NetworkClose(handle.get()), 1u);
  EXPECT_EQ(handle->networkBinding, nullptr);
  EXPECT_EQ(handle->transportHandle, nullptr);
  simpeers::ClearNetworkLibraryCalls();
  // The first close cleared both fields, so a repeated close succeeds without calling the library.
  EXPECT_EQ(tlmpu::NetworkClose(handle.get()), 1u) << "nothing left to close";
  EXPECT_TRUE(simpeers::NetworkLibraryCalls().empty());
  // The handle is released before the final check, which would otherwise count its memory as left
  // behind.
  handle.reset();
  ExpectUnbound();
}

// An open that reports success without a port is a failed open.
TEST_F(NetworkBindingTest, OpenWithoutAPortUnbinds) {
  simpeers::AttachNetworkPrinter("TLVKNP_A").OpenWithoutPort(true);
  UniqueHandle handle = MakeHandle(System::kXp, "TLVKNP_A", PU_OPEN_ALLOW_NETWORK);
  ASSERT_TRUE(handle);
  EXPECT_EQ(tlmpu::NetworkOpen(handle.get()), 0u);
  EXPECT_EQ(handle->lastError, PU_ERR_FAILED);
  EXPECT_EQ(handle->networkBinding, nullptr);
  // A handle without a port can hold either value: INVALID_HANDLE_VALUE after this failed open,
  // null after NetworkClose.
  EXPECT_EQ(handle->transportHandle, INVALID_HANDLE_VALUE) << "no port was taken";
  EXPECT_EQ(
      simpeers::NetworkLibraryCalls(),
      (Calls{"InitializeVKNPAP", "openPort TLVKNP_A options=0", "UninitializeVKNPAP loaded=1"}));
  handle.reset();
  ExpectUnbound();
}

TEST_F(NetworkBindingTest, NullHandleIsRefused) {
  uint8_t buffer[8];
  uint32_t count = 0;
  SetLastError(0);
  // With no handle there is no lastError field to fill, so the code goes to the thread's last
  // error. It is zeroed before each call because the previous one left the same value.
  EXPECT_EQ(tlmpu::NetworkOpen(nullptr), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  SetLastError(0);
  EXPECT_EQ(tlmpu::NetworkRead(nullptr, buffer, 8, &count), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
  EXPECT_EQ(tlmpu::UnbindNetworkLibrary(nullptr), 0u);
  ExpectUnbound();
}

}  // namespace
