/*
 * Runs BoundedFormat into an oversized buffer filled with 'X' and checks the result code, the text
 * and the bytes it must leave alone. A count covers the terminating zero, so at most count - 1
 * characters arrive.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/bounded_format.h"

using namespace tlmpu;

namespace {

struct FormatCase {
  size_t count;
  const char* argument;
  uint32_t result;
  const char* text;
};

TEST(BoundedFormat, FitsTruncatesAndTerminates) {
  const FormatCase cases[] = {
      {4, "abcd", kFormatTruncated, "abc"},
      {4, "abc", kFormatOk, "abc"},  // exactly count - 1 characters
      {4, "", kFormatOk, ""},
      {1, "a", kFormatTruncated, ""},
      {16, "abcd", kFormatOk, "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    char buffer[32];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(BoundedFormat(buffer, c.count, "%s", c.argument), c.result);
    EXPECT_STREQ(buffer, c.text);
    // With count 4, buffer[3] may hold the zero and buffer[4] must still be 'X'.
    EXPECT_EQ(buffer[c.count], 'X') << "wrote past the count";
  }
}

TEST(BoundedFormat, RefusesZeroAndHugeCountsWithoutTouchingTheBuffer) {
  // The buffer has 4 bytes, so the huge count must be refused before a byte is written.
  for (size_t count : {size_t{0}, size_t{0x80000000u}}) {
    char buffer[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(BoundedFormat(buffer, count, "%s", "a"), kFormatInvalidArgument);
    EXPECT_EQ(std::memcmp(buffer, "XXXX", 4), 0);
  }
}

TEST(BoundedFormat, UsualConversions) {
  char buffer[64];
  EXPECT_EQ(BoundedFormat(buffer, sizeof buffer, "USB%03d-%08x", 7, 0x0b98017cu), kFormatOk);
  EXPECT_STREQ(buffer, "USB007-0b98017c");
}

}  // namespace
