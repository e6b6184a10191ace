// The PLI value's own length header: three hexadecimal digits, a comma and
// the data characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/port_handle.h"
#include "protocol/pli_value.h"
#include "support/handle_fixture.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using namespace tlmpu;

// Tests the parser of the PLI value without any printer exchange: first the conversion of single
// hexadecimal digits, then ParsePliValue on whole values. The parser reads the pair count from the
// header, checks it against the characters present and the output size, and only then writes the
// output. The handle serves to receive the error code.
TEST(HexDigitValue, DigitsOfBothCasesAndNothingElse) {
  // The refused characters include the direct neighbours of the valid ranges: '/' and ':' around
  // the digits, '@' and 'G' around the upper-case letters. 0x141 is cut to 0x41, which is 'A' and
  // gives 10.
  const struct {
    uint32_t character;
    int32_t value;
  } cases[] = {{'0', 0},  {'9', 9},
               {'A', 10}, {'F', 15},
               {'a', 10}, {'f', 15},
               {'G', -1}, {'g', -1},
               {'/', -1}, {':', -1},
               {'@', -1}, {0, -1},
               {' ', -1}, {0x141, 10} /* only the low 8 bits count */,
               {0xFF, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(HexDigitValue(c.character), c.value) << c.character;
}

class PliValueTest : public tlmpu_test::SimMachineTest {
 protected:
  void SetUp() override {
    SimMachineTest::SetUp();
    handle_ = tlmpu_test::MakeHandle(tlmpu_test::System::kXp, "USB001");
    ASSERT_TRUE(handle_);
  }
  tlmpu_test::UniqueHandle handle_;
};

TEST_F(PliValueTest, ParsesAndChecksTheHeader) {
  // A malformed value returns 0 with a data length of 0 and leaves lastError alone. Only an output
  // that is too small sets a code, and then the length reports the size needed: 2 pairs give 2 * 2
  // + 1 = 5. Characters beyond the announced pairs are ignored, so 001,ABCD yields AB.
  const struct {
    const char* what;
    std::string value;
    uint32_t outputSize;
    uint32_t result;
    std::string data;
    uint32_t dataLength;
    uint32_t lastError;
  } cases[] = {
      {"empty data", "000,", 8, 1, "", 0, 0},
      {"one pair", "001,AB", 8, 1, "AB", 2, 0},
      {"lower-case count", "00a,01234567890123456789", 32, 1, "01234567890123456789", 20, 0},
      {"upper-case count", "00A,01234567890123456789", 32, 1, "01234567890123456789", 20, 0},
      {"longer value keeps only the announced pairs", "001,ABCD", 8, 1, "AB", 2, 0},
      {"bad digit", "0G1,AB", 8, 0, "", 0, 0},
      {"no comma", "001;AB", 8, 0, "", 0, 0},
      {"shorter than its header", "00", 8, 0, "", 0, 0},
      {"data one character short", "002,ABC", 8, 0, "", 0, 0},
      {"output of 2n", "002,ABCD", 4, 0, "", 5, PU_ERR_BUFFER_TOO_SMALL},
      {"output of 2n + 1", "002,ABCD", 5, 1, "ABCD", 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    handle_->lastError = 0;
    char output[64];
    std::memset(output, '#', sizeof output);
    // Differs from every expected length, so a length that was not set is noticed.
    uint32_t dataLength = 99;
    EXPECT_EQ(ParsePliValue(handle_.get(), c.value.data(), static_cast<uint32_t>(c.value.size()),
                            output, c.outputSize, &dataLength),
              c.result);
    EXPECT_EQ(dataLength, c.dataLength);
    EXPECT_EQ(handle_->lastError, c.lastError);
    if (c.result == 1) {
      EXPECT_EQ(std::string(output), c.data);
      for (uint32_t i = static_cast<uint32_t>(c.data.size()); i < c.outputSize; ++i)
        EXPECT_EQ(output[i], '\0') << "the whole output is zero-filled";
      EXPECT_EQ(output[c.outputSize], '#') << "nothing beyond outputSize";
    } else {
      // The checks come before the zero-fill, so a refusal of any kind changes nothing here.
      EXPECT_EQ(output[0], '#') << "a refused value leaves the output alone";
    }
  }
}

TEST_F(PliValueTest, TheLongestCountTakesItsWholeData) {
  // 0xFFF is 4095 pairs, so 8190 characters, and the terminator makes the smallest sufficient
  // output 8191 bytes.
  const std::string value = "FFF," + std::string(8190, 'd');
  std::string output(8191, '#');
  uint32_t dataLength = 0;
  ASSERT_EQ(ParsePliValue(handle_.get(), value.data(), static_cast<uint32_t>(value.size()),
                          output.data(), 8191, &dataLength),
            1u);
  EXPECT_EQ(dataLength, 8190u);
  EXPECT_EQ(output.substr(0, 8190), std::string(8190, 'd'));
  EXPECT_EQ(output[8190], '\0');
}

}  // namespace
