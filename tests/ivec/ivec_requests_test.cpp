// The three request documents, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ivec/ivec_request_texts.h"
#include "ivec/ivec_requests.h"

namespace {

using namespace tlmpu_test;

TEST(IvecRequests, DocumentsAreExact) {
  char buffer[1024];
  // The returned length leaves out the closing zero, which is why buffer[length] can be checked
  // right after each call.
  uint32_t length = tlmpu::FormatIvecStartJobRequest(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, length), kStartJobText);
  EXPECT_EQ(buffer[length], 0);
  length = tlmpu::FormatIvecEndJobRequest("4001", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, length), EndJobText("4001"));
  EXPECT_EQ(buffer[length], 0);
  // Fifteen characters are the longest job id that fits a 16-byte field together with its zero.
  length = tlmpu::FormatIvecModeShiftRequest("123456789012345", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, length), ModeShiftText("123456789012345"));
  EXPECT_EQ(buffer[length], 0);
}

// The text and its zero must fit; one byte short gives 0.
TEST(IvecRequests, TextAndZeroMustFit) {
  const std::string text = EndJobText("77");
  // Sized for the text and its zero exactly. The second call passes the same buffer but states one
  // byte less, so only the size argument decides the result.
  std::string buffer(text.size() + 1, 'x');
  EXPECT_EQ(
      tlmpu::FormatIvecEndJobRequest("77", buffer.data(), static_cast<uint32_t>(text.size() + 1)),
      text.size());
  EXPECT_EQ(tlmpu::FormatIvecEndJobRequest("77", buffer.data(), static_cast<uint32_t>(text.size())),
            0u);
  EXPECT_EQ(tlmpu::FormatIvecStartJobRequest(buffer.data(), 10), 0u);
}

}  // namespace
