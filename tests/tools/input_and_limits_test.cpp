// Input beyond a plain argument: vkl text with escapes, from a file or
// stdin, raw bytes from stdin; and limits named in their errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::ToolStreams;
using tlmpu_tool_test::WriteTempFile;

// The frame's text and end as the trace dumps them: "INFO STATUS\nVKLEND".
const char* kFramedWithLineBreak =
    "> 0010  49 4e 46 4f 20 53 54 41  54 55 53 0a 56 4b 4c 45  INFO STATUS.VKLE";

TEST(InputAndLimitsTest, VklTextCarriesItsLineBreakFromEscapesAFileOrStdin) {
  ToolResult escaped = RunTool({"--fast", "--trace", "vkl", "USB002", "INFO STATUS\\n"});
  ASSERT_EQ(escaped.exitCode, 0) << escaped.err;
  EXPECT_NE(escaped.err.find(kFramedWithLineBreak), std::string::npos) << escaped.err;
  EXPECT_NE(escaped.out.find("12 characters (35 bytes with its frame)"), std::string::npos)
      << escaped.out;

  std::string file = WriteTempFile("command.vkl", "INFO STATUS\n");
  ToolResult fromFile = RunTool({"--fast", "--trace", "vkl", "USB002", "--file", file});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_NE(fromFile.err.find(kFramedWithLineBreak), std::string::npos) << fromFile.err;

  ToolStreams input;
  input.input = "INFO STATUS\n";
  ToolResult fromStdin = RunTool({"--fast", "--trace", "vkl", "USB002", "--file", "-"}, input);
  ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
  EXPECT_NE(fromStdin.err.find(kFramedWithLineBreak), std::string::npos) << fromStdin.err;

  ToolResult bytes = RunTool({"--fast", "--json", "vkl", "USB002", "A\\x1b\\r\\\\"});
  ASSERT_EQ(bytes.exitCode, 0) << bytes.err;
  EXPECT_EQ(json::parse(bytes.out)["text"], "A\x1b\r\\");

  ToolResult help = RunTool({"vkl", "--help"});
  EXPECT_NE(help.out.find("the line break before it is the caller's"), std::string::npos)
      << help.out;
}

TEST(InputAndLimitsTest, BadVklTextIsRefusedBeforeThePortOpens) {
  for (const char* text : {"INFO\\q", "INFO\\x4", "A\\x00B"}) {
    ToolResult result = RunTool({"--fast", "vkl", "USB002", text});
    EXPECT_EQ(result.exitCode, 2) << text << "\n" << result.err;
  }
}

TEST(InputAndLimitsTest, RawWritesAFileOrStdinOfAnySize) {
  // 100 KB: as hex on the command line that is more than a system takes.
  ToolStreams input;
  input.input = std::string(100 * 1024, 'A');
  ToolResult result =
      RunTool({"--fast", "--json", "raw", "TLVKNP_OFFICE", "--write-file", "-"}, input);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(json::parse(result.out)["written"], 100 * 1024);

  std::string file = WriteTempFile("bytes.bin", std::string("\x1b\x40", 2));
  ToolResult fromFile = RunTool({"--fast", "--trace", "raw", "USB002", "--write-file", file});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_NE(fromFile.err.find("USB002 write 2 bytes"), std::string::npos) << fromFile.err;

  ToolResult missing = RunTool({"--fast", "raw", "USB002", "--write-file", "/no/such/file"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("/no/such/file"), std::string::npos) << missing.err;
}

TEST(InputAndLimitsTest, LimitsAreNamedInTheirErrors) {
  ToolResult tooLong = RunTool({"--fast", "vkl", "USB002", std::string(4074, 'k')});
  EXPECT_EQ(tooLong.exitCode, 1);
  EXPECT_NE(tooLong.err.find("the text has 4074 characters; a VKL command holds at most 4073"),
            std::string::npos)
      << tooLong.err;

  const struct {
    std::vector<std::string> args;
    const char* limit;
  } cases[] = {
      {{"raw", "USB002", "--read", "65537"}, "65536"},
      {{"watch", "USB002", "--every", "50"}, "100 to 3600000"},
      {{"vendor", "USB001", "--request", "256"}, "255"},
      {{"vendor", "USB001", "--request", "1", "--value", "65536"}, "65535"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--fast"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolResult result = RunTool(args);
    EXPECT_EQ(result.exitCode, 2) << c.limit;
    EXPECT_NE(result.err.find(c.limit), std::string::npos) << result.err;
  }
}

}  // namespace
