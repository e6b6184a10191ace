// tlmpu pli and tlmpu vkl: the PLI data as hex and text and as JSON, the
// refusals of the PLI check, and the VKL frame as it goes to the printer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::ExamplesDirectory;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;

// Runs the tool through RunTool and judges it by its exit code, stdout and stderr. Plain PLI reads
// use the built-in printers, while the checked forms --auto and --silent mostly run on the example
// machine whose path this helper builds and which is passed with --machine. The VKL tests follow
// one text from the command line into the traced frame, up to the size limit and into a time-out.
// A refusal in text mode explains itself on stderr and leaves stdout empty, whereas with --json
// the error document comes on stdout.
std::string PliGate() {
  return ExamplesDirectory() + "/pli-gate.json";
}

// A dump row holds 16 bytes, so 32 characters fill exactly two rows, at offsets 0000 and 0010. The
// rows are matched with their spacing, so a change of layout fails here.
TEST(PliAndVklTest, PliOfTheBuiltInPrintersAsHexAndText) {
  ToolResult text = RunTool({"--fast", "pli", "USB001"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const char* expected :
       {"USB001 PLI data (puGetPLI): 32 characters",
        "0000  30 46 31 45 32 44 33 43  34 42 35 41 36 39 37 38  0F1E2D3C4B5A6978",
        "0010  38 37 39 36 41 35 42 34  43 33 44 32 45 31 46 30  8796A5B4C3D2E1F0"})
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;

  ToolResult result = RunTool({"--fast", "--json", "pli", "USB002"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  json document = json::parse(result.out);
  EXPECT_EQ(document["command"], "pli");
  EXPECT_EQ(document["port"], "USB002");
  EXPECT_EQ(document["call"], "puGetPLI");
  EXPECT_EQ(document["data"], "00112233445566778899AABBCCDDEEFF0123");
  // The length counts characters: 32 up to the last FF, plus the 4 of 0123. The hex spells the
  // characters themselves, so the leading 0011 gives 30 30 31 31, which is the 11 columns that
  // substr keeps.
  EXPECT_EQ(document["length"], 36);
  EXPECT_EQ(document["hex"].get<std::string>().substr(0, 11), "30 30 31 31");
}

TEST(PliAndVklTest, TheCheckedFormsDeliverFromAReadyPrinter) {
  const struct {
    const char* port;
    const char* option;
    const char* call;
    const char* data;
  } cases[] = {
      {"USB001", "--auto", "puGetPLIAuto", "ABCD0123"},
      {"USB001", "--silent", "puGetPLISilent", "ABCD0123"},
      {"USB002", "--auto", "puGetPLIAuto", "00FF7E81"},  // report as an IVEC status response
  };
  for (const auto& c : cases) {
    ToolResult result =
        RunTool({"--fast", "--json", "--machine", PliGate(), "pli", c.port, c.option});
    ASSERT_EQ(result.exitCode, 0) << c.port << " " << c.option << "\n" << result.err;
    json document = json::parse(result.out);
    // On USB001 both options deliver the same data, so only the call name shows that --auto and
    // --silent took different entry points.
    EXPECT_EQ(document["call"], c.call);
    EXPECT_EQ(document["data"], c.data);
  }
}

TEST(PliAndVklTest, TheCheckRefusesWithTheErrorItsCodeAndAHint) {
  const struct {
    std::vector<std::string> args;
    const char* error;
    const char* hint;
  } cases[] = {
      {{"pli", "USB003", "--auto"}, "PU_ERR_COMMAND_SET_MISSING (0x20070012)", "tlmpu info"},
      {{"pli", "USB004", "--silent"}, "PU_ERR_PLI_DOC_STATE (0x20070014)", "finished its job"},
      {{"pli", "USB005", "--auto"}, "PU_ERR_PRINTER_BUSY (0x20070013)", "idle"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--fast", "--machine", PliGate()};
    // The row brings the command, port and form; the options common to the rows go in front of it.
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolResult result = RunTool(args);
    EXPECT_EQ(result.exitCode, 1) << c.error << "\n" << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("hint: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.hint), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }

  // The built-in printers have no status report pending: the check fails.
  ToolResult result = RunTool({"--fast", "--json", "pli", "USB001", "--auto"});
  // With --json the refusal is still a document on stdout, so it can be parsed although the exit
  // code is 1.
  EXPECT_EQ(result.exitCode, 1);
  json document = json::parse(result.out);
  EXPECT_EQ(document["error"]["name"], "PU_ERR_REQUEST_FAILED");
  EXPECT_EQ(document["error"]["call"], "puGetPLIAuto on USB001");
  // get throws if the hint is missing or not a string, which also fails the test.
  EXPECT_NE(document["error"]["hint"].get<std::string>().find("status report"), std::string::npos);
}

TEST(PliAndVklTest, VklSendsTheFramedCommandAndTraceShowsIt) {
  ToolResult result = RunTool({"--fast", "--trace", "vkl", "USB002", "INFO STATUS"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The frame adds 23 bytes to the text: 11 + 23 = 34.
  EXPECT_NE(
      result.out.find("USB002: sent a VKL command of 11 characters (34 bytes with its frame)"),
      std::string::npos)
      << result.out;
  // The first row is 7 lead-in bytes and the 9 of VKLSTART with its newline. The second is the 11
  // characters of text and the first 5 bytes of the trailer; the last 2 of the 34 bytes fall in a
  // third row that is not compared.
  for (const char* expected :
       {"USB002 write 34 bytes",
        "> 0000  1b 5b 4b 02 00 00 1f 56  4b 4c 53 54 41 52 54 0a  .[K....VKLSTART.",
        "> 0010  49 4e 46 4f 20 53 54 41  54 55 53 56 4b 4c 45 4e  INFO STATUSVKLEN"})
    EXPECT_NE(result.err.find(expected), std::string::npos) << expected << "\n" << result.err;

  // By spooler name, the one positional argument is the text.
  ToolResult byName =
      RunTool({"--fast", "--json", "--printer", "Talvo Quorl120 (office)", "vkl", "X"});
  ASSERT_EQ(byName.exitCode, 0) << byName.err;
  json document = json::parse(byName.out);
  EXPECT_EQ(document["command"], "vkl");
  EXPECT_EQ(document["port"], "USB002");
  EXPECT_EQ(document["printer"], "Talvo Quorl120 (office)");
  EXPECT_EQ(document["text"], "X");
  // One character plus the 23 bytes of framing.
  EXPECT_EQ(document["frameBytes"], 24);
}

TEST(PliAndVklTest, VklFailures) {
  // A missing text is a command line error, exit code 2; the failures below come from the library
  // call and exit with 1.
  ToolResult noText = RunTool({"--fast", "vkl", "USB002"});
  EXPECT_EQ(noText.exitCode, 2) << noText.err;

  // The frame holds at most 4096 bytes: 4073 characters of text.
  ToolResult tooLong = RunTool({"--fast", "vkl", "USB002", std::string(4074, 'k')});
  // 4074 + 23 = 4097 bytes, one more than the frame may hold.
  EXPECT_EQ(tooLong.exitCode, 1) << tooLong.err;
  EXPECT_NE(tooLong.err.find("pulowSendVKL on USB002 failed: PU_ERR_INVALID_ARGUMENT (0x2007000A)"),
            std::string::npos)
      << tooLong.err;
  // The longest text that fits, 4073 + 23 = 4096, must still be sent; together with the case above
  // it pins the limit from both sides.
  EXPECT_EQ(RunTool({"--fast", "vkl", "USB002", std::string(4073, 'k')}).exitCode, 0);

  ToolResult stuck = RunTool(
      {"--fast", "--machine", ExamplesDirectory() + "/misbehaving.json", "vkl", "USB002", "INFO"});
  EXPECT_EQ(stuck.exitCode, 1) << stuck.err;
  EXPECT_NE(stuck.err.find("PU_ERR_TIMEOUT (0x2007000B)"), std::string::npos) << stuck.err;
}

}  // namespace
