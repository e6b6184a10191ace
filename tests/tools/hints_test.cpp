// Hints only where the tool has evidence for them, and a hint followed as
// given leads to no other error; unknown commands and options are named,
// with the nearest valid one.
#include <gtest/gtest.h>

#include <regex>

#include "tool_runner.h"

namespace {

using tlmpu_tool_test::ExamplesDirectory;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::WriteTempFile;

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The command line with --flags `flags`, in place of those it had.
std::vector<std::string> WithFlags(std::vector<std::string> args, const std::string& flags) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--flags") {
      args[i + 1] = flags;
      return args;
    }
  return With(args, {"--flags", flags});
}

TEST(HintsTest, APrinterThatStillAnswersIsNotCalledUnplugged) {
  const struct {
    std::vector<std::string> args;
    const char* hint;
  } cases[] = {
      {{"--fast", "status", "USB002", "NOPE"}, "does it have that field?"},
      {{"--fast", "raw", "USB002", "--read", "8"}, "sent nothing in time"},
  };
  for (const auto& c : cases) {
    ToolResult result = RunTool(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.args[1];
    EXPECT_NE(result.err.find("PU_ERR_DEVICE_IO"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.hint), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("unplugged"), std::string::npos) << result.err;
  }

  // A printer whose device ID fails too gets the question.
  std::string gone = WriteTempFile("gone.json", R"({"machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001", "deviceId": "MFG:Talvo;",
                  "misbehaviour": {"readNeverCompletes": true,
                                   "failControl": {"device-id": "ERROR_DEVICE_NOT_CONNECTED"}}}]})");
  ToolResult result = RunTool({"--fast", "--machine", gone, "raw", "USB001", "--read", "8"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("does not answer its device ID either"), std::string::npos)
      << result.err;
}

TEST(HintsTest, TimeOutsTheLibraryWouldReplaceAreRefused) {
  ToolResult write = RunTool({"--fast", "raw", "USB001", "--write", "00", "--timeout", "30001"});
  EXPECT_EQ(write.exitCode, 2);
  EXPECT_NE(write.err.find("at most 30000 ms"), std::string::npos) << write.err;
  ToolResult read = RunTool({"--fast", "raw", "USB001", "--read", "8", "--timeout", "15001"});
  EXPECT_EQ(read.exitCode, 2);
  EXPECT_NE(read.err.find("at most 15000 ms"), std::string::npos) << read.err;
}

// Windows 2000 with a network printer that the spooler has set offline.
std::string Windows2000Network() {
  return WriteTempFile("w2k-network.json", R"({"machine": "tlmpu-machine 1", "windows": "2000",
    "printers": [{"port": "TLVKNP_LAB", "deviceId": "MFG:Talvo;CMD:VKL,ZUZA;MDL:Quorl120;",
                  "spooler": {"name": "Lab printer", "offline": true}}]})");
}

TEST(HintsTest, AFlagsHintFollowedAsGivenWorks) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--machine", Windows2000Network(), "reset", "TLVKNP_LAB"}, "PU_ERR_UNSUPPORTED_PORT"},
      {{"--machine", Windows2000Network(), "info", "--printer", "Lab printer"},
       "PU_ERR_PRINTER_OFFLINE"},
      {{"--machine", ExamplesDirectory() + "/misbehaving.json", "status", "--printer",
        "Pelmo5 without bidi", "MID"},
       "PU_ERR_BIDI_DISABLED"},
      {{"info", "TLVKNP_OFFICE", "--flags", "none"}, "PU_ERR_UNSUPPORTED_PORT"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> args = With({"--fast"}, c.args);
    ToolResult refused = RunTool(args);
    EXPECT_EQ(refused.exitCode, 1) << c.error;
    EXPECT_NE(refused.err.find(c.error), std::string::npos) << refused.err;
    std::smatch flags;
    ASSERT_TRUE(std::regex_search(refused.err, flags, std::regex("hint: .*--flags ([^ \n]+)")))
        << refused.err;
    ToolResult followed = RunTool(WithFlags(args, flags[1]));
    EXPECT_EQ(followed.exitCode, 0) << c.error << " --flags " << flags[1] << "\n" << followed.err;
  }
}

TEST(HintsTest, UnknownCommandsAndOptionsAreNamedWithTheNearest) {
  const struct {
    std::vector<std::string> args;
    const char* message;
    const char* nearest;
  } cases[] = {
      {{"frobnicate"}, "unknown command \"frobnicate\"", "The commands: ports, info"},
      {{"stauts", "USB001"}, "unknown command \"stauts\"", "did you mean status?"},
      {{"help"}, "unknown command \"help\"", "did you mean --help?"},
      {{"--versio"}, "unknown option \"--versio\"", "did you mean --version?"},
      {{"info", "USB001", "--jsno"}, "unknown option \"--jsno\"", "did you mean --json?"},
      {{"pli", "USB001", "--silnet"}, "unknown option \"--silnet\"", "did you mean --silent?"},
  };
  for (const auto& c : cases) {
    ToolResult result = RunTool(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.nearest), std::string::npos) << result.err;
  }
}

}  // namespace
