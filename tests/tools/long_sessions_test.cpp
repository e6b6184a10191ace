// A session left running: `watch` polls for as long as it is let, and the
// tool must not grow with the polls (the simulated machine keeps no log
// nobody asked for).
#include <gtest/gtest.h>

#include <string>

#include "tool_runner.h"

// A sanitizer's allocator holds on to freed memory (its quarantine, its
// shadow), so under one the peak resident memory is not the tool's own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

namespace {

using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;

ToolResult Watch(const std::string& port, int polls) {
  return RunTool({"--fast", "watch", port, "--every", "100", "--count", std::to_string(polls)});
}

// Ten times the polls, on each kind of port of the built-in machine: the
// peak resident memory stays where it was, give or take what the
// allocator rounds up (a leak of even 200 bytes a poll would show).
TEST(LongSessionsTest, WatchDoesNotGrowWithThePolls) {
  if (kSanitized)
    GTEST_SKIP() << "peak memory under a sanitizer is the sanitizer's";
  constexpr long kSlackKb = 512;
  for (const char* port : {"USB001", "TLVKNP_OFFICE"}) {
    SCOPED_TRACE(port);
    ToolResult few = Watch(port, 300);
    ToolResult many = Watch(port, 3000);
    ASSERT_EQ(few.exitCode, many.exitCode) << few.err << many.err;
    EXPECT_LE(many.maxResidentKb, few.maxResidentKb + kSlackKb)
        << "300 polls: " << few.maxResidentKb << " KB, 3000 polls: " << many.maxResidentKb << " KB";
  }
}

}  // namespace
