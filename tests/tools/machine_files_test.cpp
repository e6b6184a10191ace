// Machine files through the tool: the examples load, the built-in machine is
// the office example, and a bad file is refused with the file, the field and
// what was expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using tlmpu_tool_test::ExamplesDirectory;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::WriteTempFile;

// The locks command takes no port argument, so one command line fits each example, whatever
// printers it describes. A file that cannot be loaded would end the tool with exit code 3, as the
// bad-file cases below show, and the failure message then names the example and repeats the tool's
// error text.
TEST(MachineFilesTest, EveryExampleLoads) {
  size_t examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ExamplesDirectory())) {
    // The iterator does not descend into subdirectories, and other files, such as notes beside the
    // examples, are passed over. The extension is compared exactly, so ".JSON" would not count.
    if (entry.path().extension() != ".json")
      continue;
    ++examples;
    ToolResult result = RunTool({"--machine", entry.path().string(), "locks"});
    EXPECT_EQ(result.exitCode, 0) << entry.path() << "\n" << result.err;
  }
  // With no .json file in the directory the loop body would check nothing and the test would pass.
  // The count turns that into a failure.
  EXPECT_GE(examples, 1u);
}

// Runs the same query twice, once on the built-in machine and once on xp-office.json, and compares
// the JSON text byte for byte. A change to one of the two that shows in the info answers has to be
// made in the other as well.
TEST(MachineFilesTest, TheBuiltInMachineIsTheOfficeExample) {
  const std::string office = ExamplesDirectory() + "/xp-office.json";
  for (const char* port : {"USB001", "USB002"}) {
    ToolResult builtIn = RunTool({"--fast", "--json", "info", port});
    ToolResult fromFile = RunTool({"--fast", "--json", "--machine", office, "info", port});
    // With --json a failed run also prints a document, so two identical failures could compare
    // equal. Stopping here keeps the comparison to real answers.
    ASSERT_EQ(builtIn.exitCode, 0) << builtIn.err;
    EXPECT_EQ(builtIn.out, fromFile.out);
  }
}

TEST(MachineFilesTest, AMachineFileSetsWhatThePrinterAnswers) {
  std::string file = WriteTempFile("answers.json", R"({
    "machine": "tlmpu-machine 1",
    "windows": "2000",
    "printers": [{
      "port": "USB017",
      "serialNumber": "ab12cd",
      "deviceId": {"MFG": "Talvo", "CMD": ["VKL", "PLI"], "MDL": "Pelmo3", "VER": "7.7"},
      "protocol": "zuza",
      "fields": {"MID": "PM3-17"},
      "portStatus": 56
    }]
  })");
  ToolResult result = RunTool({"--fast", "--json", "--machine", file, "info", "USB017"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto document = nlohmann::json::parse(result.out);
  EXPECT_EQ(document["deviceId"], "MFG:Talvo;CMD:VKL,PLI;MDL:Pelmo3;VER:7.7;");
  EXPECT_EQ(document["manufacturerId"], "PM3-17");
  EXPECT_EQ(document["databaseFlags"], 4);
  EXPECT_EQ(document["serialNumber"], "AB12CD") << "the library upper-cases it";
  EXPECT_EQ(document["portStatus"]["byte"], 0x38);
}

// The rough world of a machine file: late, cut and trailed answers on the
// coarse tick, and the library holds in it.
TEST(MachineFilesTest, ARoughWorldFromAMachineFile) {
  const std::string rough = ExamplesDirectory() + "/rough-world.json";
  struct Case {
    const char* port;
    const char* mid;
  };
  for (const Case& c : {Case{"TLVKNP_ROUGH", "QR130-ROUGH"}, Case{"USB001", "PM5-ROUGH"}}) {
    ToolResult result = RunTool({"--fast", "--json", "--machine", rough, "status", c.port});
    ASSERT_EQ(result.exitCode, 0) << c.port << "\n" << result.err;
    EXPECT_NE(result.out.find(c.mid), std::string::npos) << result.out;
  }
}

// One refused file. The label in what appears only in failure output, while text is written to
// disk as it stands.
struct BadFile {
  const char* what;
  const char* text;
  const char* message;  // after "<file>: "
};

TEST(MachineFilesTest, ABadFileNamesTheFileTheFieldAndWhatWasExpected) {
  const BadFile cases[] = {
      {"not JSON", "{\"machine\": \"tlmpu-machine 1\",\n  \"windows\": }",
       "not valid JSON: parse error at line 2"},
      {"no format tag", "{\"printers\": []}", "machine: missing; expected \"tlmpu-machine 1\""},
      {"other format", "{\"machine\": \"tlmpu-machine 9\"}",
       "machine: expected \"tlmpu-machine 1\", found \"tlmpu-machine 9\""},
      {"unknown Windows", "{\"machine\": \"tlmpu-machine 1\", \"windows\": \"3.11\"}",
       "windows: expected one of \"95\""},
      {"bad port",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "LPT1", "deviceId": ""}]})",
       "printers[0].port: expected a port name: USB001 to USB127, TLVKNP_ and a name, USBPRN01 to "
       "USBPRN99 or QSUSBPRN01 to QSUSBPRN99, found \"LPT1\""},
      {"missing device ID", R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001"}]})",
       "printers[0].deviceId: missing; expected the device ID as text"},
      {"misspelt field",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001", "deviceID": ""}]})",
       "printers[0].deviceID: unknown field; expected one of port, deviceId"},
      {"bad hex",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001", "deviceId": "",
           "replies": [{"reply": {"hex": "1b 4"}}]}]})",
       "printers[0].replies[0].reply.hex: expected pairs of hex digits"},
      {"number out of range",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001", "deviceId": "",
           "portStatus": 300}]})",
       "printers[0].portStatus: expected a whole number from 0 to 255, found 300"},
      {"fields without an engine",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001", "deviceId": "MFG:Talvo;",
           "fields": {"MID": "X"}}]})",
       "printers[0].fields: expected fields only for a printer that speaks ZUZA or IVEC"},
      {"script beside an engine",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001", "deviceId": "",
           "protocol": "zuza", "replies": [{"reply": "x"}]}]})",
       "printers[0].replies: expected no scripted replies beside a ZUZA or IVEC engine"},
      {"serial number of a network printer",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "TLVKNP_A", "deviceId": "",
           "serialNumber": "X1"}]})",
       "printers[0].serialNumber: expected a serial number only on a USB port (USBnnn)"},
      {"IVEC request of a ZUZA printer",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001",
           "deviceId": "MFG:Talvo;CMD:ZUZA;", "misbehaviour": {"answers": [{"request": "startJob"}]}}]})",
       "printers[0].misbehaviour.answers[0].request: expected \"status\" (a ZUZA printer answers "
       "nothing else), found \"startJob\""},
      {"odd PLI data",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001",
           "deviceId": "MFG:Talvo;CMD:ZUZA;", "pli": "ABC"}]})",
       "printers[0].pli: expected PLI data of a ZUZA or IVEC printer"},
      {"a chance above 100 %",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001", "deviceId": "",
           "misbehaviour": {"rough": {"splitPercent": 101}}}]})",
       "printers[0].misbehaviour.rough.splitPercent: expected a whole number from 0 to 100, "
       "found 101"},
      {"an unknown kind of answer",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001", "deviceId": "",
           "misbehaviour": {"rough": {"latencyMs": {"status": {"baseMs": 5}}}}}]})",
       "printers[0].misbehaviour.rough.latencyMs.status: unknown field; expected one of deviceId"},
      {"two printers on one port",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001", "deviceId": ""},
           {"port": "USB001", "deviceId": ""}]})",
       "printers[1].port: expected a port that no other printer of the file uses"},
  };
  for (const BadFile& c : cases) {
    std::string file = WriteTempFile("bad.json", c.text);
    ToolResult result = RunTool({"--machine", file, "locks"});
    EXPECT_EQ(result.exitCode, 3) << c.what << "\n" << result.err;
    std::string expected = "bad machine file " + file + ": " + c.message;
    EXPECT_NE(result.err.find(expected), std::string::npos)
        << c.what << "\nexpected: " << expected << "\ngot: " << result.err;
    EXPECT_NE(result.err.find("share/doc/tlmpu/MACHINE_FILES.md describes machine files"),
              std::string::npos)
        << c.what;
  }
}

// Covers a file that cannot be read at all, which shares exit code 3 with a file of bad content.
// With --json, given here after the command, the error is read from standard output.
TEST(MachineFilesTest, AMissingFileIsABadMachineFile) {
  ToolResult result = RunTool({"--machine", "/nonexistent/machine.json", "locks", "--json"});
  EXPECT_EQ(result.exitCode, 3);
  auto document = nlohmann::json::parse(result.out);
  // The whole message is compared here, not a part of it, so any text added to this member breaks
  // the test.
  EXPECT_EQ(document["error"]["message"],
            "bad machine file /nonexistent/machine.json: cannot be opened for reading");
}

}  // namespace
