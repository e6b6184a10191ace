// The ZUZA request frame, built alone and as it reaches a printer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/usb_exchange_fixture.h"
#include "protocol/zuza_request.h"

namespace {

using namespace tlmpu_test;
using Bytes = std::vector<uint8_t>;

// Checks the ZUZA request at two levels. The builder alone is compared byte by byte against known
// frames; then pulowSendZUZA runs over a simulated USB printer that records each write, so the
// same layout is seen on the wire. The sending tests also cover the longest command that fits,
// refused arguments and a write that never completes.
TEST(ZuzaRequestFrame, BytesOfTheFrame) {
  struct Case {
    const char* command;
    Bytes frame;
  };
  // Both length fields follow the command. For MID the little-endian 08 00 counts the 8 bytes
  // after it, and the big-endian 00 06 counts itself, the three letters and the semicolon. An
  // empty command gives 5 and 3.
  const Case cases[] = {
      {"MID", {0x1B, 0x5B, 0x4B, 0x08, 0x00, 0x00, 0x1E, 0x00, 0x06, 'M', 'I', 'D', ';'}},
      {"", {0x1B, 0x5B, 0x4B, 0x05, 0x00, 0x00, 0x1E, 0x00, 0x03, ';'}},
      {"PLI", {0x1B, 0x5B, 0x4B, 0x08, 0x00, 0x00, 0x1E, 0x00, 0x06, 'P', 'L', 'I', ';'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    uint8_t buffer[32];
    // The nonzero fill proves that the builder itself writes the closing zero.
    std::memset(buffer, 0xA5, sizeof buffer);
    uint32_t length = tlmpu::BuildZuzaRequestFrame(
        c.command, static_cast<uint32_t>(std::strlen(c.command)), buffer);
    EXPECT_EQ(Bytes(buffer, buffer + length), c.frame);
    EXPECT_EQ(buffer[length], 0) << "a zero follows the frame";
  }
}

class ZuzaSendTest : public UsbExchangeTest {};

TEST_F(ZuzaSendTest, MidGoesOutAsThirteenBytes) {
  Open(kZuzaPrinterId);
  EXPECT_EQ(pulowSendZUZA(handle_, "MID"), 1u);
  const Bytes expected{0x1B, 0x5B, 0x4B, 0x08, 0x00, 0x00, 0x1E, 0x00, 0x06, 'M', 'I', 'D', ';'};
  EXPECT_EQ(printer_->Writes(), std::vector<Bytes>{expected});
  EXPECT_TRUE(Reads().empty()) << "sending reads nothing";
}

// 4085 characters fill the 4096-byte buffer with frame and zero; one more
// is refused before anything is written.
TEST_F(ZuzaSendTest, LongestCommandFitsTheBuffer) {
  Open(kZuzaPrinterId);
  const std::string longest(4085, 'A');
  ASSERT_EQ(pulowSendZUZA(handle_, longest.c_str()), 1u);
  ASSERT_EQ(printer_->Writes().size(), 1u);
  const Bytes frame = printer_->Writes()[0];
  ASSERT_EQ(frame.size(), 4095u);
  // With 4085 characters the first length is 4090, stored as FA 0F, and the second is 4088, stored
  // as 0F F8.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9),
            (Bytes{0x1B, 0x5B, 0x4B, 0xFA, 0x0F, 0x00, 0x1E, 0x0F, 0xF8}));
  EXPECT_EQ(std::string(frame.begin() + 9, frame.end() - 1), longest);
  EXPECT_EQ(frame.back(), ';');

  // Without clearing the records, the accepted frame would still be listed and the check for no
  // writes would fail.
  printer_->ClearRecords();
  SetLastError(0);
  const std::string tooLong(4086, 'A');
  EXPECT_EQ(pulowSendZUZA(handle_, tooLong.c_str()), 0u);
  EXPECT_EQ(handle_->lastError, PU_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(printer_->Writes().empty());
}

TEST_F(ZuzaSendTest, RefusesMissingArgumentsAndReportsAFailedWrite) {
  Open(kZuzaPrinterId);
  SetLastError(0);
  EXPECT_EQ(pulowSendZUZA(nullptr, "MID"), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(pulowSendZUZA(handle_, nullptr), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_INVALID_ARGUMENT);

  // The write stays outstanding, so the send gives up with a timeout and the device file remains
  // open until puRefreshPort is called.
  printer_->SetWriteTiming(winsim::IoTiming::Never());
  EXPECT_EQ(pulowSendZUZA(handle_, "MID"), 0u);
  EXPECT_EQ(GetLastError(), PU_ERR_TIMEOUT);
  EXPECT_EQ(Pauses(), std::vector<uint32_t>{}) << "the write waited its 3000 ms, nothing else";
  EXPECT_EQ(winsim::CallCount("WaitForSingleObject 3000"), 1u);
  EXPECT_EQ(printer_->OpenFiles(), 1u) << "sending alone does not refresh the port";
  EXPECT_EQ(puRefreshPort(handle_), 1u);
}

}  // namespace
