// What a person at a terminal sees: a wait longer than a second names what
// it waits for (on stderr only, and only on a terminal), and Ctrl-C ends a
// watch once the call under way returns, or at once when pressed again.
// These runs take real time: the waits are the point.
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using tlmpu_tool_test::BackgroundTool;
using tlmpu_tool_test::CountOf;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::ToolStreams;
using tlmpu_tool_test::WriteTempFile;

constexpr const char* kNotice = "tlmpu: waiting for USB001 (puRead)...";

TEST(TerminalWaitsTest, ALongWaitIsNamedOnATerminalOnly) {
  std::string machine = WriteTempFile("late.json", R"({
    "machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001", "deviceId": "MFG:Talvo;",
                  "replies": [{"reply": "late", "delayMs": 1500}]}]
  })");
  const std::vector<std::string> args = {"--machine", machine, "raw",    "USB001",
                                         "--write",   "00",    "--read", "8"};
  ToolStreams terminal;
  terminal.errorTerminal = true;
  ToolResult shown = RunTool(args, terminal);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.err.find(kNotice), std::string::npos) << shown.err;
  EXPECT_EQ(shown.out.find("waiting"), std::string::npos) << shown.out;

  ToolResult piped = RunTool(args);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.err.find("waiting"), std::string::npos) << piped.err;
  EXPECT_EQ(piped.out.find("waiting"), std::string::npos) << piped.out;
}

// A status query that takes seconds: its answer comes 500 ms late and the
// library then waits out its read time-out for more.
std::string SlowStatusMachine() {
  return WriteTempFile("slow-status.json", R"({
    "machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001", "deviceId": "MFG:Talvo;CMD:VKL,ZUZA;MDL:Quorl120;",
                  "fields": {"MID": "M1", "INK": "BK:1"},
                  "misbehaviour": {"answers": [{"request": "status", "times": 0,
                                                "delayMs": 500}]}}]
  })");
}

// The ZUZA request of a poll's first field, as --trace shows it.
constexpr const char* kStatusRequest = "USB001 write 13 bytes";

TEST(TerminalWaitsTest, CtrlCEndsWatchWhenTheCallUnderWayReturns) {
  BackgroundTool watch({"--trace", "--machine", SlowStatusMachine(), "watch", "USB001", "--field",
                        "MID", "--field", "INK"});
  ASSERT_TRUE(watch.WaitForError(kStatusRequest));
  watch.Interrupt();
  ToolResult result = watch.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("tlmpu: stopping once the call under way returns"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("tlmpu: watch interrupted; USB001 closed"), std::string::npos)
      << result.err;
  EXPECT_EQ(CountOf(result.err, kStatusRequest), 1u) << "INK was still asked for\n" << result.err;
}

TEST(TerminalWaitsTest, ASecondCtrlCEndsAtOnce) {
  BackgroundTool watch(
      {"--trace", "--machine", SlowStatusMachine(), "watch", "USB001", "--field", "MID"});
  ASSERT_TRUE(watch.WaitForError(kStatusRequest));
  watch.Interrupt();
  ASSERT_TRUE(watch.WaitForError("Ctrl-C again ends at once"));
  watch.Interrupt();
  ToolResult result = watch.Wait();
  EXPECT_EQ(result.exitCode, -1) << "ended by the signal\n" << result.err;
  EXPECT_EQ(result.err.find("watch interrupted"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("MID="), std::string::npos) << result.out;
}

}  // namespace
