// Text from the printer reaches a terminal with its control bytes escaped:
// a device ID or a status field can never clear the screen or retitle it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::WriteTempFile;

std::string HostileMachine() {
  return WriteTempFile("hostile.json", R"({
    "machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001",
                  "deviceId": "MFG:Talvo;CMD:VKL,ZUZA;MDL:Q\u001b[2J;DES:\u001b]0;owned\u0007;",
                  "fields": {"MID": "\u001b[31mRED\r\n"}}]
  })");
}

TEST(TerminalSafetyTest, PrinterTextIsEscapedInEveryTextOutput) {
  const std::string machine = HostileMachine();
  const std::vector<std::vector<std::string>> cases = {
      {"info", "USB001"},
      {"status", "USB001", "MID"},
      {"watch", "USB001", "--count", "1", "--field", "MID"},
      {"ports"},
  };
  for (const auto& command : cases) {
    std::vector<std::string> args = {"--fast", "--machine", machine};
    args.insert(args.end(), command.begin(), command.end());
    ToolResult result = RunTool(args);
    EXPECT_EQ(result.exitCode, 0) << command[0] << "\n" << result.err;
    // Newline is not in the list, since the output's own lines end with it.
    for (char control : {'\x1b', '\x07', '\r'})
      EXPECT_EQ(result.out.find(control), std::string::npos) << command[0] << "\n" << result.out;
    // The visible \x1b must be there, so simply dropping the printer's text would not pass.
    EXPECT_NE(result.out.find("\\x1b"), std::string::npos) << command[0] << "\n" << result.out;
  }
}

TEST(TerminalSafetyTest, JsonKeepsTheTextAsItCame) {
  ToolResult result =
      RunTool({"--fast", "--json", "--machine", HostileMachine(), "info", "USB001"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "JSON escapes it as \\u001b";
  // Parsing undoes the JSON escape, so the model again holds the real escape byte.
  EXPECT_EQ(json::parse(result.out)["model"], "Q\x1b[2J");
}

}  // namespace
