// `tlmpu ports` and --printer: the working ports with their models, and
// opening by spooler name with the spooler's checks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::ExamplesDirectory;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;

// Checks how the tool finds a printer: by listing the working ports, or by looking up a spooler
// name given with --printer. The listing and the lookup by name run on the built-in machine; the
// unplugged printer and the spooler refusals need the example machine whose path this helper
// returns. The refusal test runs the same reset twice, without and then with skip-printer-checks,
// to tell checks that can be skipped from failures that remain.
std::string Misbehaving() {
  return ExamplesDirectory() + "/misbehaving.json";
}

TEST(PortsAndPrintersTest, PortsListsTheWorkingPortsWithTheirModels) {
  ToolResult result = RunTool({"--fast", "ports", "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  json ports = json::parse(result.out)["ports"];
  // The entries below are read by index, so a shorter list has to stop the test first.
  ASSERT_GE(ports.size(), 2u);
  // Whole objects are compared, so an extra key in an entry fails as well as a wrong value.
  EXPECT_EQ(ports[0], json({{"port", "USB001"}, {"kind", "usb"}, {"model", "Zarni560"}}));
  EXPECT_EQ(ports[1], json({{"port", "USB002"}, {"kind", "usb"}, {"model", "Quorl120"}}));

  ToolResult text = RunTool({"--fast", "ports"});
  EXPECT_NE(text.out.find("USB002          usb      Quorl120"), std::string::npos) << text.out;
}

TEST(PortsAndPrintersTest, AnUnpluggedPrinterIsNoWorkingPort) {
  ToolResult result = RunTool({"--fast", "--machine", Misbehaving(), "ports", "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> names;
  // Kept in a variable because the loop holds a reference into it; a temporary would be gone
  // before the first pass.
  json document = json::parse(result.out);
  for (const json& port : document["ports"])
    names.push_back(port["port"]);
  // The order counts too, and USB001 must be absent.
  EXPECT_EQ(names, (std::vector<std::string>{"USB002", "USB003", "USB004"}));
}

TEST(PortsAndPrintersTest, PrinterOpensTheSpoolersPrinterByName) {
  ToolResult result = RunTool({"--fast", "--json", "info", "--printer", "talvo zarni560"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  json document = json::parse(result.out);
  EXPECT_EQ(document["port"], "USB001");
  // The lookup ignores case, and the name is reported as it was typed.
  EXPECT_EQ(document["printer"], "talvo zarni560");
  EXPECT_EQ(document["model"], "Zarni560");

  ToolResult both = RunTool({"--fast", "info", "USB001", "--printer", "Talvo Zarni560"});
  EXPECT_EQ(both.exitCode, 2) << "a port and a printer at once";

  // By printer name, the one positional argument of status is the field.
  ToolResult field = RunTool({"--fast", "--printer", "Talvo Quorl120 (office)", "status", "INK"});
  ASSERT_EQ(field.exitCode, 0) << field.err;
  // The line is labelled with the printer name, not the port, and is the whole output.
  EXPECT_EQ(field.out, "Talvo Quorl120 (office) INK: BK:35,CL:80\n");
}

TEST(PortsAndPrintersTest, SpoolerChecksRefuseAndTheSkipFlagOpens) {
  struct Case {
    const char* printer;
    const char* error;
    // The exit code once the flag is given: 0 where only a check stood in the way, 1 where the
    // open or the reset still fails without it.
    int skippedExit;
  };
  const Case cases[] = {
      {"Pelmo5 without bidi", "PU_ERR_BIDI_DISABLED (0x20070008)", 0},
      {"Vantu20 offline", "PU_ERR_PRINTER_OFFLINE (0x20070009)", 0},
      {"Hb7 on two ports", "PU_ERR_UNSUPPORTED_PORT (0x20070007)", 1},
      {"No such printer", "PU_ERR_FAILED (0x2007000C)", 1},
  };
  for (const Case& c : cases) {
    ToolResult refused =
        RunTool({"--fast", "--machine", Misbehaving(), "reset", "--printer", c.printer});
    EXPECT_EQ(refused.exitCode, 1) << c.printer;
    // The message quotes the name as passed, for example puOpen("Vantu20 offline") failed:
    // PU_ERR_PRINTER_OFFLINE (0x20070009).
    EXPECT_NE(refused.err.find(std::string("puOpen(\"") + c.printer + "\") failed: " + c.error),
              std::string::npos)
        << refused.err;
    ToolResult skipped = RunTool({"--fast", "--machine", Misbehaving(), "reset", "--printer",
                                  c.printer, "--flags", "skip-printer-checks"});
    EXPECT_EQ(skipped.exitCode, c.skippedExit) << c.printer << "\n" << skipped.err;
  }
}

}  // namespace
