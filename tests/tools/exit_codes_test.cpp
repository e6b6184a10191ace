// Exit codes that tell the truth: output that cannot be written, a transfer
// the port takes only part of, an export that fails, a watch whose last poll
// failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::CountOf;
using tlmpu_tool_test::ExamplesDirectory;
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

// A ZUZA printer switched off once info has read its MID, model and version
// (4.7 s and 4.8 s into the run on the virtual clock): the PLI test, the
// table search, the serial number and the status byte all fail then.
std::string PrinterSwitchedOffMidway() {
  return WriteTempFile("switched-off.json", R"({"machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001", "protocol": "zuza", "fields": {"MID": "PM5"},
                  "deviceId": "MFG:Talvo;CMD:VKL,ZUZA;MDL:Pelmo5;VER:3.01;",
                  "timeline": [{"atMs": 4850, "plugged": false}]}]})");
}

// A printer whose device ID has neither MDL nor VER.
std::string PrinterWithoutModelOrVersion() {
  return WriteTempFile("no-model.json", R"({"machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001", "protocol": "zuza", "fields": {"MID": "X1"},
                  "deviceId": "MFG:Talvo;CMD:ZUZA;"}]})");
}

// info shows every answer; a query that failed fails the command after
// that, unless its code says the answer simply is not there: a field the
// device ID lacks, or a query the port's kind does not serve.
TEST(ExitCodesTest, InfoFailsOnAFailedQueryButNotOnAnAbsentAnswer) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> lines;   // in the text output
    std::vector<std::string> errors;  // keys under "errors" in the JSON output
    std::vector<std::string> absent;  // keys that are null without an error
    std::string stderrText;           // in the text run's stderr ("" : none)
  } cases[] = {
      {"switched off midway",
       {"--machine", PrinterSwitchedOffMidway(), "info", "USB001"},
       1,
       {"  manufacturer ID PM5\n", "  version         3.01\n",
        "  PLI             not available: PU_ERR_DEVICE_OPEN (0x2007000F)\n",
        "  database flags  not available: PU_ERR_DEVICE_OPEN (0x2007000F)\n",
        "  serial number   not available: PU_ERR_DEVICE_OPEN (0x2007000F)\n",
        "  port status     not available: PU_ERR_DEVICE_OPEN (0x2007000F)\n",
        "  fields          MFG  Talvo\n"},
       {"pli", "databaseFlags", "serialNumber", "portStatus"},
       {},
       "tlmpu: puIsPLI on USB001 failed: PU_ERR_DEVICE_OPEN (0x2007000F)"},
      {"a status request that fails",
       {"--machine", ExamplesDirectory() + "/misbehaving.json", "info", "USB003"},
       1,
       {"  serial number   PM5A004410\n",
        "  port status     not available: PU_ERR_DEVICE_IO (0x2007000E)\n"},
       {"portStatus"},
       {},
       "tlmpu: puGetStatus on USB003 failed: PU_ERR_DEVICE_IO (0x2007000E)"},
      {"no MDL or VER field",
       {"--machine", PrinterWithoutModelOrVersion(), "info", "USB001"},
       0,
       {"  model           (not in the device ID)\n", "  version         (not in the device ID)\n",
        "  database flags  0x00000000 (model not in the table)\n"},
       {},
       {"model", "version"},
       ""},
      {"a network port",
       {"info", "TLVKNP_OFFICE"},
       0,
       {"  serial number   (not served on this port)\n",
        "  port status     (not served on this port)\n"},
       {},
       {"serialNumber", "portStatus"},
       ""},
      {"a port monitor's port",
       {"--machine", ExamplesDirectory() + "/win98-monitors.json", "info", "USBPRN01"},
       0,
       {"  serial number   (not served on this port)\n"},
       {},
       {"serialNumber"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--fast"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolResult text = RunTool(args);
    EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
    for (const std::string& line : c.lines)
      EXPECT_EQ(CountOf(text.out, line), 1u) << line << "\n" << text.out;
    if (c.stderrText.empty())
      EXPECT_TRUE(text.err.empty()) << text.err;
    else
      EXPECT_EQ(CountOf(text.err, c.stderrText), 1u) << text.err;

    args.push_back("--json");
    ToolResult document = RunTool(args);
    EXPECT_EQ(document.exitCode, c.exitCode) << document.err;
    json info;
    ASSERT_NO_THROW(info = json::parse(document.out)) << "one document\n" << document.out;
    EXPECT_EQ(info["command"], "info");
    std::vector<std::string> errors;
    const json errorObject = info.value("errors", json::object());
    for (const auto& [key, error] : errorObject.items())
      errors.push_back(key);
    std::vector<std::string> expected = c.errors;
    std::sort(expected.begin(), expected.end());  // the parsed document's keys are sorted
    EXPECT_EQ(errors, expected) << info.dump(2);
    for (const std::string& key : c.absent)
      EXPECT_TRUE(info.contains(key) && info[key].is_null()) << key;
    if (c.exitCode == 0) {
      EXPECT_FALSE(info.contains("error")) << info.dump(2);
    } else {
      EXPECT_EQ(info["error"]["exitCode"], c.exitCode) << info.dump(2);
      EXPECT_EQ(info["error"]["name"], info["errors"][c.errors.front()]["name"]);
    }
  }
}

TEST(ExitCodesTest, WatchEndsWithTheOutcomeOfItsLastPoll) {
  ToolResult failing =
      RunTool({"--fast", "watch", "USB001", "--count", "2", "--every", "100", "--field", "NOPE"});
  EXPECT_EQ(failing.exitCode, 1);
  EXPECT_NE(failing.err.find("NOPE on USB001 failed: PU_ERR_REQUEST_FAILED"), std::string::npos)
      << failing.err;

  ToolResult answering = RunTool({"--fast", "watch", "USB001", "--count", "2", "--every", "100"});
  EXPECT_EQ(answering.exitCode, 0) << answering.err;

  // A network port has no status byte to give: that is no failed poll.
  ToolResult network =
      RunTool({"--fast", "watch", "TLVKNP_OFFICE", "--count", "2", "--every", "100"});
  EXPECT_EQ(network.exitCode, 0) << network.err;
}

}  // namespace
