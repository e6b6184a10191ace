// Exit codes that tell the truth: output that cannot be written, a transfer
// the port takes only part of, an export that fails, a watch whose last poll
// failed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::CountOf;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::ToolStreams;
using tlmpu_tool_test::WriteTempFile;

TEST(ExitCodesTest, OutputThatCannotBeWrittenIsAFailure) {
  ToolStreams full;
  full.outputFile = "/dev/full";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--fast", "ports"},
        {"--fast", "--json", "info", "USB001"},
        {"--fast", "watch", "USB001", "--count", "2", "--every", "100"},
        {"--help"}}) {
    ToolResult result = RunTool(args, full);
    EXPECT_EQ(result.exitCode, 1) << args.back() << "\n" << result.err;
    EXPECT_EQ(CountOf(result.err, "tlmpu: write error on standard output: No space left on device"),
              1u)
        << result.err;
  }
}

TEST(ExitCodesTest, AWriteThePortTakesInPartsIsCompleted) {
  // The network port takes at most 4096 bytes a write.
  const std::string hex(2 * 10000, '4');
  ToolResult result =
      RunTool({"--fast", "--trace", "--json", "raw", "TLVKNP_OFFICE", "--write", hex});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(json::parse(result.out)["written"], 10000);
  EXPECT_EQ(CountOf(result.err, "TLVKNP_OFFICE write 4096 bytes"), 2u) << result.err;
  EXPECT_EQ(CountOf(result.err, "TLVKNP_OFFICE write 1808 bytes"), 1u) << result.err;
}

TEST(ExitCodesTest, AFailedExportIsNeverSuccess) {
  // A spooler without a single port: pulowWorkingPort fails.
  std::string empty = WriteTempFile("no-ports.json", R"({"machine": "tlmpu-machine 1"})");
  ToolResult result = RunTool({"--fast", "--machine", empty, "ports"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_NE(result.err.find("pulowWorkingPort failed: PU_ERR_FAILED (0x2007000C)"),
            std::string::npos)
      << result.err;

  // Without network ports in the spooler, the network list is just empty.
  std::string usbOnly = WriteTempFile("usb-only.json", R"({"machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001", "deviceId": "MFG:Talvo;CMD:ZUZA;MDL:Quorl120;"}]})");
  EXPECT_EQ(RunTool({"--fast", "--machine", usbOnly, "ports"}).exitCode, 0);
}

TEST(ExitCodesTest, WatchEndsWithTheOutcomeOfItsLastPoll) {
  ToolResult failing =
      RunTool({"--fast", "watch", "USB001", "--count", "2", "--every", "100", "--field", "NOPE"});
  EXPECT_EQ(failing.exitCode, 1);
  EXPECT_NE(failing.err.find("NOPE on USB001 failed: PU_ERR_REQUEST_FAILED"), std::string::npos)
      << failing.err;

  ToolResult answering = RunTool({"--fast", "watch", "USB001", "--count", "2", "--every", "100"});
  EXPECT_EQ(answering.exitCode, 0) << answering.err;
}

}  // namespace
