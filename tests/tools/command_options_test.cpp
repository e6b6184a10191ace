// The tool's own option values: one unit for durations, numbers that do not
// fit refused, and each command's --help naming the common options it takes.
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;

TEST(CommandOptionsTest, ValuesOutOfRangeAreRefused) {
  // The two flag values overflow different widths: 4294967296 is 2^32, one more than 32 bits hold,
  // and 99999999999999999999 is also beyond 64 bits, so a parser that reads a wider integer first
  // must still check the range.
  const std::vector<std::vector<std::string>> cases = {
      {"--fast", "watch", "USB001", "--every", "nan", "--count", "2"},
      {"--fast", "watch", "USB001", "--every", "inf", "--count", "2"},
      {"--fast", "watch", "USB001", "--every", "2", "--count", "2"},  // milliseconds: too short
      {"--fast", "--flags", "4294967296", "info", "USB001"},
      {"--fast", "--flags", "99999999999999999999", "info", "USB001"},
  };
  for (const auto& args : cases) {
    ToolResult result = RunTool(args);
    // The message indexes args[3] and args[4], so a new row needs at least five arguments.
    EXPECT_EQ(result.exitCode, 2) << args[3] << " " << args[4] << "\n" << result.err;
  }
  // 0xFFFFFFFF is the largest 32-bit value, one below the refused 4294967296; this pins the limit
  // from the accepted side and shows that hexadecimal is read.
  EXPECT_EQ(RunTool({"--fast", "--flags", "0xFFFFFFFF", "locks"}).exitCode, 0);
}

TEST(CommandOptionsTest, DurationsAreMilliseconds) {
  ToolResult watch = RunTool(
      {"--fast", "--json", "watch", "USB001", "--count", "2", "--every", "250", "--field", "INK"});
  ASSERT_EQ(watch.exitCode, 0) << watch.err;
  EXPECT_NE(watch.out.find("\"elapsedMs\":"), std::string::npos) << watch.out;
  for (const char* command : {"watch", "raw"}) {
    ToolResult help = RunTool({command, "--help"});
    // The first letter is left out so that both "Milliseconds" and "milliseconds" match.
    EXPECT_NE(help.out.find("illiseconds"), std::string::npos) << command << "\n" << help.out;
  }
}

TEST(CommandOptionsTest, EachCommandsHelpNamesTheCommonOptionsThatApply) {
  const struct {
    const char* command;
    std::vector<const char*> applying;
    std::vector<const char*> notApplying;
  } cases[] = {
      {"info", {"--printer", "--flags", "--json", "--trace", "--machine", "--fast"}, {}},
      {"vendor", {"--printer", "--flags", "--json", "--trace", "--machine", "--fast"}, {}},
      {"ports", {"--flags", "--json", "--trace", "--machine", "--fast"}, {"--printer"}},
      {"locks", {"--json", "--machine"}, {"--printer", "--flags", "--trace", "--fast"}},
  };
  for (const auto& c : cases) {
    ToolResult help = RunTool({c.command, "--help"});
    ASSERT_EQ(help.exitCode, 0) << c.command;
    const size_t note = help.out.find("Common options that apply");
    // Stops the test here when the note is missing, because substr with npos as its start throws
    // std::out_of_range.
    ASSERT_NE(note, std::string::npos) << c.command << "\n" << help.out;
    // Only the text from the note onward is searched, so an option mentioned earlier in the help
    // counts neither for nor against the command.
    const std::string applying = help.out.substr(note);
    for (const char* option : c.applying)
      EXPECT_NE(applying.find(option), std::string::npos) << c.command << " " << option;
    for (const char* option : c.notApplying)
      EXPECT_EQ(applying.find(option), std::string::npos) << c.command << " " << option;
  }
}

}  // namespace
