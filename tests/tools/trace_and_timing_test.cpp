// --trace shows the transfers on the port; pauses take real time unless
// --fast; misbehaving printers fail the way the library reports it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using tlmpu_tool_test::ExamplesDirectory;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::WriteTempFile;

std::string Misbehaving() {
  return ExamplesDirectory() + "/misbehaving.json";
}

TEST(TraceAndTimingTest, TraceDumpsWritesReadsControlRequestsAndPauses) {
  ToolResult result = RunTool({"--fast", "--trace", "--machine", Misbehaving(), "raw", "USB004",
                               "--write", "1b 40", "--read", "64"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // A dump line holds the offset, the bytes in hex and the same bytes as text, with a dot for the
  // unprintable 1b. The read reports the 6 bytes of "READY;" although 64 were asked for.
  for (const char* expected : {
           "[   0.000] pause 100 ms",
           "USB004 write 2 bytes",
           "> 0000  1b 40                                             .@",
           "USB004 read 6 bytes",
           "< 0000  52 45 41 44 59 3b                                 READY;",
       })
    EXPECT_NE(result.err.find(expected), std::string::npos) << expected << "\n" << result.err;
  EXPECT_NE(result.out.find("read 6 bytes"), std::string::npos) << result.out;

  ToolResult info = RunTool({"--fast", "--trace", "info", "USB001"});
  EXPECT_NE(info.err.find("USB001 get device ID (0x16000C), 96 bytes back"), std::string::npos)
      << info.err;
  // A full line holds 16 bytes with a wider gap after the eighth, so the device ID's first line
  // ends in the middle of the CMD field.
  EXPECT_NE(
      info.err.find("< 0000  4d 46 47 3a 54 61 6c 76  6f 3b 43 4d 44 3a 56 4b  MFG:Talvo;CMD:VK"),
      std::string::npos)
      << info.err;
  EXPECT_NE(info.err.find("USB001 get port status (0x220030), 1 byte back"), std::string::npos);
}

TEST(TraceAndTimingTest, TraceKeepsTheJsonDocumentAlone) {
  ToolResult result = RunTool({"--fast", "--trace", "--json", "info", "USB002"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // parse throws on anything besides one JSON document, so a trace line on standard output would
  // fail the test here.
  EXPECT_EQ(nlohmann::json::parse(result.out)["model"], "Quorl120");
  EXPECT_NE(result.err.find("get device ID"), std::string::npos);
}

TEST(TraceAndTimingTest, TraceShowsACancelledWriteAndAFailedControlRequest) {
  // The trace names the cancelled transfer, while the command itself ends with the time-out code
  // and exit code 1.
  ToolResult write =
      RunTool({"--fast", "--trace", "--machine", Misbehaving(), "raw", "USB002", "--write", "00"});
  EXPECT_EQ(write.exitCode, 1);
  EXPECT_NE(write.err.find("USB002 cancelled write of 1 byte"), std::string::npos) << write.err;
  EXPECT_NE(write.err.find("PU_ERR_TIMEOUT (0x2007000B)"), std::string::npos) << write.err;

  // The same failure appears in two forms: the trace on standard error gives the raw Win32 error
  // 31, and the report on standard output gives the library's own code. The report is still
  // printed although the exit code is 1.
  ToolResult status = RunTool({"--fast", "--trace", "--machine", Misbehaving(), "info", "USB003"});
  EXPECT_EQ(status.exitCode, 1) << status.err;
  EXPECT_NE(status.err.find("get port status (0x220030): failed with Win32 error 31"),
            std::string::npos)
      << status.err;
  EXPECT_NE(status.out.find("port status     not available: PU_ERR_DEVICE_IO (0x2007000E)"),
            std::string::npos)
      << status.out;
}

TEST(TraceAndTimingTest, AnUnpluggedPrinterCannotBeOpened) {
  ToolResult result = RunTool({"--fast", "--machine", Misbehaving(), "info", "USB001"});
  EXPECT_EQ(result.exitCode, 1);
  // The code is looked for in the error text, because exit code 1 is also what the time-out and
  // the failed status request give.
  EXPECT_NE(result.err.find("PU_ERR_DEVICE_OPEN (0x2007000F)"), std::string::npos) << result.err;
}

// The reply comes 1.5 s after the write: real time by default, virtual time
// with --fast. (Waiting on a real child process is the one real wait.)
TEST(TraceAndTimingTest, PausesAreRealUnlessFast) {
  std::string file = WriteTempFile("slow.json", R"({
    "machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001", "deviceId": "MFG:Talvo;",
                  "replies": [{"reply": "late", "delayMs": 1500}]}]
  })");
  const std::vector<std::string> args = {"--machine", file, "raw",    "USB001",
                                         "--write",   "00", "--read", "8"};
  ToolResult real = RunTool(args);
  ASSERT_EQ(real.exitCode, 0) << real.err;
  // Just a lower bound is checked, since a loaded machine can make the run longer but never
  // shorter than the delay.
  EXPECT_GE(real.seconds, 1.5);

  std::vector<std::string> fastArgs = args;
  // The other arguments stay the same, so the two runs differ in --fast alone.
  fastArgs.insert(fastArgs.begin(), "--fast");
  ToolResult fast = RunTool(fastArgs);
  ASSERT_EQ(fast.exitCode, 0) << fast.err;
  EXPECT_NE(fast.out.find("late"), std::string::npos) << fast.out;
  // The fast run is measured against the real one and not against a fixed limit, as starting the
  // process takes real time in both.
  EXPECT_LT(fast.seconds, real.seconds);
}

}  // namespace
