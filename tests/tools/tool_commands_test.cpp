// The tool's commands on the built-in machine: what they print, as text and
// as JSON, and the exit codes of the common failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;

// Drives the commands on the built-in machine and compares what they print with fixed answers.
// Text output is searched for fragments, with their column spacing, while JSON output goes through
// this parser and is compared by value. Three outcomes are kept apart by exit code: 0 for success,
// 1 for a call that failed and 2 for a command line that was refused. A failure in text mode
// writes to stderr alone; with --json its document goes to stdout, where this parser reads it too.
json ParseOut(const ToolResult& result) {
  return json::parse(result.out);  // throws, failing the test, when it is not one document
}

TEST(ToolCommandsTest, HelpAndVersionExitWithZero) {
  ToolResult help = RunTool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // Only the presence of the names is checked, so the help may be reworded freely as long as it
  // still mentions these commands.
  for (const char* command :
       {"ports", "info", "status", "watch", "pli", "vkl", "raw", "reset", "locks"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  EXPECT_NE(help.out.find("Exit codes"), std::string::npos);

  ToolResult version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.out.find("module version 342"), std::string::npos) << version.out;
  EXPECT_NE(version.out.find("DLL version 1.86"), std::string::npos) << version.out;
}

TEST(ToolCommandsTest, BadCommandLinesExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},                                                 // no command
      {"info", "USB001", "--no-such-option"},             // unknown option
      {"info"},                                           // no port
      {"--fast", "info", "USB001", "--flags", "open"},    // unknown flag name
      {"--fast", "raw", "USB001", "--write", "1g"},       // not hex
      {"--fast", "raw", "USB001"},                        // nothing to do
      {"--fast", "pli", "USB001", "--auto", "--silent"},  // one form only
  };
  for (const auto& args : cases) {
    ToolResult result = RunTool(args);
    // The arguments joined with spaces, so that a failure message tells which row broke; for the
    // first row it is empty.
    std::string shown;
    for (const auto& arg : args)
      shown += arg + " ";
    EXPECT_EQ(result.exitCode, 2) << shown << "\n" << result.err;
    // The exit code alone is not enough: the tool must also say on stderr what it refused.
    EXPECT_FALSE(result.err.empty()) << shown;
  }
}

TEST(ToolCommandsTest, InfoShowsTheIdentityOfTheIvecPrinter) {
  ToolResult result = RunTool({"--fast", "info", "USB001"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The gaps between label and value are part of the match, so a change of column width fails
  // here.
  for (const char* expected :
       {"USB001  Talvo Zarni560", "model           Zarni560", "version         2.04",
        "command sets    VKL, ZUZA, IVEC, IVECPLI", "PLI             yes",
        "database flags  0x00000005", "serial number   ZN5600A1742",
        "port status     0x18 (selected, no error)"})
    EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
}

TEST(ToolCommandsTest, InfoAsJsonParsesBackWithEveryAnswer) {
  ToolResult result = RunTool({"--fast", "info", "USB002", "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Safe to parse only because the exit code was asserted above; otherwise the parser's exception
  // would hide the tool's own message.
  json document = ParseOut(result);
  EXPECT_EQ(document["command"], "info");
  EXPECT_EQ(document["port"], "USB002");
  EXPECT_EQ(document["fields"]["MDL"], "Quorl120");
  EXPECT_EQ(document["model"], "Quorl120");
  EXPECT_EQ(document["version"], "1.31");
  // Arrays compare in order, so the command sets must keep the sequence shown here.
  EXPECT_EQ(document["commandSets"], json::array({"VKL", "ZUZA", "PLI"}));
  EXPECT_EQ(document["pli"], true);
  // A JSON number, where the text form prints eight hex digits such as 0x00000005.
  EXPECT_EQ(document["databaseFlags"], 5);
  EXPECT_EQ(document["serialNumber"], "QR1200B0391");
  EXPECT_EQ(document["portStatus"]["byte"], 0x18);
  // A complete answer has no errors key at all, not an empty one.
  EXPECT_FALSE(document.contains("errors"));
}

// One failing command line with what it must produce. The strings are searched for as parts of
// stderr, so they need not be whole lines.
struct FailureCase {
  std::vector<std::string> args;
  int exitCode;
  const char* error;  // name and code as printed
  const char* hint;   // part of the hint line
};

// The rows cover a USB port without a printer, for info and for reset, a port name of an
// unsupported kind, and a network port opened with no flags, where the hint has to name the flag
// that would allow it.
TEST(ToolCommandsTest, FailuresNameTheErrorAndItsCodeWithAHint) {
  const FailureCase cases[] = {
      {{"--fast", "info", "USB009"},
       1,
       "PU_ERR_DEVICE_OPEN (0x2007000F)",
       "no printer is attached"},
      {{"--fast", "info", "LPT1"}, 1, "PU_ERR_UNSUPPORTED_PORT (0x20070007)", "USBnnn"},
      {{"--fast", "info", "TLVKNP_OFFICE", "--flags", "none"},
       1,
       "PU_ERR_UNSUPPORTED_PORT (0x20070007)",
       "allow-network"},
      {{"--fast", "reset", "USB077"}, 1, "PU_ERR_DEVICE_OPEN (0x2007000F)", "tlmpu ports"},
  };
  for (const FailureCase& c : cases) {
    ToolResult result = RunTool(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.error << "\n" << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("hint: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.hint), std::string::npos) << result.err;
    // Nothing may reach stdout in text mode, so a script that reads it never takes an error for an
    // answer.
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

TEST(ToolCommandsTest, AFailureAsJsonIsOneDocumentWithTheError) {
  ToolResult result = RunTool({"--fast", "--json", "info", "USB009"});
  EXPECT_EQ(result.exitCode, 1);
  json document = ParseOut(result);
  EXPECT_EQ(document["command"], "info");
  EXPECT_EQ(document["error"]["name"], "PU_ERR_DEVICE_OPEN");
  // The code is a plain number in JSON, 537329679 in decimal, not the hex string of the text
  // message.
  EXPECT_EQ(document["error"]["code"], 0x2007000F);
  // The document repeats the exit code of the process, so a reader of stdout alone can tell the
  // kind of failure.
  EXPECT_EQ(document["error"]["exitCode"], 1);
  EXPECT_TRUE(document["error"]["hint"].is_string());
}

TEST(ToolCommandsTest, LocksOnAQuietMachineShowsEveryPortFree) {
  ToolResult result = RunTool({"locks", "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  json document = ParseOut(result);
  // No held port gives an empty array; a missing key would read as null and fail the comparison.
  EXPECT_EQ(document["ports"], json::array());
  EXPECT_TRUE(document["table"].is_null());
  // A lower bound of 256 names, so probing further kinds of port does not break the test.
  EXPECT_GE(document["probedNames"].get<int>(), 128 + 128) << "every USB and 1394 port";

  ToolResult text = RunTool({"locks"});
  EXPECT_NE(text.out.find("every port is free"), std::string::npos) << text.out;
}

}  // namespace
