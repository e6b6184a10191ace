// The machine's observers: what the library moves across the simulated class
// driver, its pauses and the steps of the clock, as an outside watcher sees
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/usb_printer.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using winsim::DeviceTransfer;

class ObserversTest : public tlmpu_test::SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    printer_ = &simprinter::AttachUsbPrinter(1);
    // The callback holds this fixture's address, so it must not be called once the fixture is
    // gone. ResetMachine drops it, as the last test checks.
    winsim::ObserveDeviceTransfers([this](const DeviceTransfer& t) { transfers_.push_back(t); });
  }
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(puClose(handle_), 1u);
    }
  }
  // ASSERT_NE leaves its function without a value, so Open has to return void and hands the handle
  // over through handle_.
  void Open() {
    handle_ = puOpenPort("USB001", 0);
    ASSERT_NE(handle_, nullptr) << std::hex << GetLastError();
    // Whatever opening the port moved is dropped here, so index 0 is the first transfer a test
    // causes itself.
    transfers_.clear();
  }

  simprinter::UsbPrinter* printer_ = nullptr;
  PortHandle* handle_ = nullptr;
  std::vector<DeviceTransfer> transfers_;
};

TEST_F(ObserversTest, ReportsWritesReadsAndControlRequestsWithTheirBytes) {
  printer_->SetDeviceId("MFG:Talvo;MDL:Kx450;");
  printer_->QueueReplyText("ok");
  Open();
  const uint8_t data[] = {0x1B, '@'};
  uint32_t count = 0;
  ASSERT_EQ(puWrite(handle_, data, sizeof data, &count, 0), 1u);
  uint8_t reply[16];
  ASSERT_EQ(puRead(handle_, reply, sizeof reply, &count, 0), 1u);
  uint8_t id[64];
  ASSERT_EQ(puDeviceID(handle_, id, sizeof id, &count), 1u);

  // This must be an ASSERT, since the lines below index up to transfers_[2].
  ASSERT_EQ(transfers_.size(), 3u);
  EXPECT_EQ(transfers_[0].kind, DeviceTransfer::Kind::kWrite);
  EXPECT_EQ(transfers_[0].device, printer_->DevicePath());
  EXPECT_EQ(transfers_[0].sent, (simprinter::Bytes{0x1B, '@'}));
  EXPECT_EQ(transfers_[1].kind, DeviceTransfer::Kind::kRead);
  EXPECT_EQ(transfers_[1].received, (simprinter::Bytes{'o', 'k'}));
  EXPECT_EQ(transfers_[2].kind, DeviceTransfer::Kind::kControl);
  EXPECT_EQ(transfers_[2].code, winsim::kUsbIoctlDeviceId);
  EXPECT_EQ(transfers_[2].error, static_cast<DWORD>(ERROR_SUCCESS));
  // The comparison covers the length too: 64 bytes were offered, yet only the 20 of the ID may be
  // reported.
  EXPECT_EQ(std::string(transfers_[2].received.begin(), transfers_[2].received.end()),
            "MFG:Talvo;MDL:Kx450;");
}

TEST_F(ObserversTest, ReportsAFailedControlRequestAndACancelledWrite) {
  Open();
  printer_->FailControl(winsim::kUsbIoctlStatus, ERROR_GEN_FAILURE);
  uint8_t status[4];
  uint32_t count = 0;
  EXPECT_EQ(puGetStatus(handle_, status, sizeof status, &count), 0u);
  printer_->SetWriteTiming(winsim::IoTiming::Never());
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(puWrite(handle_, data, sizeof data, &count, 50), 0u);
  // The cancel may come from the write or from this call. The entries are checked after both, so
  // the test holds either way.
  ASSERT_EQ(puRefreshPort(handle_), 1u);

  ASSERT_EQ(transfers_.size(), 2u);
  EXPECT_EQ(transfers_[0].kind, DeviceTransfer::Kind::kControl);
  EXPECT_EQ(transfers_[0].error, static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(transfers_[1].kind, DeviceTransfer::Kind::kCancelled);
  EXPECT_EQ(transfers_[1].cancelledKind, DeviceTransfer::Kind::kWrite);
  EXPECT_EQ(transfers_[1].requested, 3u);
  // The bytes are reported although the printer never took them.
  EXPECT_EQ(transfers_[1].sent, (simprinter::Bytes{1, 2, 3}));
}

TEST_F(ObserversTest, ReportsPausesAndClockStepsAndAResetRemovesThem) {
  std::vector<DWORD> pauses;
  std::vector<std::pair<uint64_t, uint64_t>> steps;
  winsim::ObservePauses([&](DWORD ms) { pauses.push_back(ms); });
  winsim::ObserveClock([&](uint64_t from, uint64_t to) { steps.emplace_back(from, to); });
  const uint64_t start = winsim::Now();
  Sleep(250);
  winsim::AdvanceClock(0);
  EXPECT_EQ(pauses, std::vector<DWORD>{250});
  ASSERT_EQ(steps.size(), 1u) << "a step of no time is not reported";
  EXPECT_EQ(steps[0], std::make_pair(start, start + 250));

  // Without the reset, the Sleep below would add a second entry to both vectors.
  winsim::ResetMachine();
  Sleep(10);
  EXPECT_EQ(pauses.size(), 1u);
  EXPECT_EQ(steps.size(), 1u);
  EXPECT_FALSE(winsim::DeviceTransfersObserved());
  // The reset took the printer away, so the pointer is dropped. handle_ was never set, and
  // TearDown closes nothing.
  printer_ = nullptr;
}

}  // namespace
