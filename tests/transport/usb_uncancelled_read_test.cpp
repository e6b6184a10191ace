// A USB read that times out and cannot be cancelled: the read must not be
// left outstanding on a record that is gone once puRead returns.
#include <gtest/gtest.h>

#include "printer/usb_printer.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu_test;
using simprinter::IoTiming;

class UsbUncancelledReadTest : public SimMachineTest {};

TEST_F(UsbUncancelledReadTest, ClosingTheDeviceFileEndsAReadTheCancelMissed) {
  UseSystem(System::kXp);
  auto& printer = simprinter::AttachUsbPrinter(1);
  PortHandle* handle = puOpenPort("USB001", 0);
  ASSERT_NE(handle, nullptr);
  printer.SetReadTiming(IoTiming::Never());
  ASSERT_TRUE(winsim::FailNthCall("CancelIo", 1));

  uint8_t buffer[16];
  uint32_t count = 7;
  SetLastError(0);
  EXPECT_EQ(puRead(handle, buffer, sizeof buffer, &count, 50), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_DEVICE_IO);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(printer.OpenFiles(), 0u) << "the read is ended with its file";

  printer.SetReadTiming(IoTiming::AtOnce());
  printer.QueueReplyText("ok");
  ASSERT_EQ(puRead(handle, buffer, sizeof buffer, &count, 50), 1u) << std::hex << GetLastError();
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(puClose(handle), 1u);
  ExpectNothingLeftBehind();
}

}  // namespace
