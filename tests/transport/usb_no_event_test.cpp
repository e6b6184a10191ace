// USB operations when an event cannot be created: each CreateEventA an
// operation makes is failed in turn with the fault switch. The operation
// reports PU_ERR_FAILED and leaves the device file as its contract says
// (closed, except for the vendor requests, which leave it open for the
// next operation to close), and the next call succeeds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/port_handle.h"
#include "printer/usb_printer.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using tlmpu_test::MachineSnapshot;
using tlmpu_test::SimMachineTest;

class UsbNoEventTest : public SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(1);
    printer_->SetVendorReply(0x21, 0x0304, {1, 2, 3});
  }
  simprinter::UsbPrinter* printer_ = nullptr;
};

TEST_F(UsbNoEventTest, EachEventFailureIsReportedAndLeavesTheFileAsItShould) {
  uint8_t buffer[64];
  uint32_t count = 0;
  struct Case {
    const char* what;
    std::function<uint32_t(PortHandle*)> call;
    bool ownEventLeavesFileOpen;  // when the request's own event fails
  };
  const Case cases[] = {
      {"device ID", [&](PortHandle* h) { return puDeviceID(h, buffer, sizeof buffer, &count); },
       false},
      {"status", [&](PortHandle* h) { return puGetStatus(h, buffer, sizeof buffer, &count); },
       false},
      {"soft reset", [&](PortHandle* h) { return puInputPrime(h); }, false},
      {"read",
       [&](PortHandle* h) {
         printer_->QueueReplyText("r");
         uint32_t result = puRead(h, buffer, sizeof buffer, &count, 0);
         printer_->ClearReplies();
         return result;
       },
       false},
      {"write",
       [&](PortHandle* h) {
         const uint8_t data[] = {'w'};
         return puWrite(h, data, sizeof data, &count, 0);
       },
       false},
      {"vendor set",
       [&](PortHandle* h) {
         uint8_t request[4] = {0, 0, 0, 'v'};
         return pulowSetVendorRequest(h, request, sizeof request, 0x20, 0x0102);
       },
       true},
      {"vendor get",
       [&](PortHandle* h) {
         return pulowGetVendorRequest(h, 0x21, 0x0304, buffer, sizeof buffer, &count);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PortHandle* handle = puOpenPort("USB001", 0);
    ASSERT_NE(handle, nullptr);
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("event " + std::to_string(n));
      const MachineSnapshot before = MachineSnapshot::Take();
      const uint64_t events = winsim::CallsOf("CreateEventA");
      winsim::FailNthCall("CreateEventA", n);
      SetLastError(0);
      const uint32_t result = c.call(handle);
      if (winsim::CallsOf("CreateEventA") - events < n) {  // no event failed: the call ran
        winsim::ClearFault("CreateEventA");
        EXPECT_EQ(result, 1u);
        break;
      }
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(GetLastError(), PU_ERR_FAILED);
      // The first event is the device file's own, made as the file opens.
      const bool leftOpen = n > 1 && c.ownEventLeavesFileOpen;
      EXPECT_EQ(printer_->OpenFiles(), leftOpen ? 1u : 0u);
      EXPECT_EQ(handle->transportHandle == INVALID_HANDLE_VALUE, !leftOpen);
      EXPECT_EQ(handle->devicePath == nullptr, !leftOpen);
      EXPECT_EQ(handle->writeEvent == nullptr, !leftOpen);
      if (!leftOpen) {
        const MachineSnapshot after = MachineSnapshot::Take();
        EXPECT_EQ(after.kernelHandles, before.kernelHandles) << "nothing left open";
        EXPECT_EQ(after.heapBlocks, before.heapBlocks);
      }
      EXPECT_EQ(c.call(handle), 1u) << "the next call";
      EXPECT_EQ(printer_->OpenFiles(), 0u);
      EXPECT_EQ(handle->transportHandle, INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(puClose(handle), 1u);
    ExpectNothingLeftBehind();
  }
}

}  // namespace
