// tlmpu.exe under Wine: the command-line tool's Windows build against the
// same tlmpu.dll and peers, its --json documents parsed back.
#include <nlohmann/json.hpp>

#include <string>

#include "runner/network_printers.h"
#include "runner/spooler_setup.h"
#include "runner/tool_run.h"
#include "runner/wine_objects.h"
#include "runner/wine_runner.h"
#include "tlmpu/tlmpu.h"

namespace {

using Json = nlohmann::json;
using wine_test::NetworkDeviceId;

const char* const kPort = "TLVKNP_printer-one";

// The tool's JSON document, or a null one (with a note) when it printed none.
Json Parsed(const wine_test::ToolRun& run) {
  // With no callback and exceptions turned off, text that is not JSON comes back as a discarded
  // value instead of throwing out of the case.
  Json document = Json::parse(run.output, nullptr, false);
  if (document.is_discarded()) {
    wine_test::Note("no JSON in: " + run.output);
    // The nullptr turns into a JSON null, on which is_object() and contains() are both false.
    // Callers need that check before value(), which throws on anything that is not an object.
    return nullptr;
  }
  return document;
}

// The entry of `port` in the "ports" list of a `locks` or `ports` document,
// or null.
Json PortEntry(const Json& document, const std::string& port) {
  // contains() is also false for a null document, so a run that printed no JSON ends here with
  // null instead of throwing in the loop.
  if (!document.contains("ports"))
    return nullptr;
  for (const Json& entry : document["ports"]) {
    // An entry without a "port" member reads as the empty string and is passed over.
    if (entry.value("port", "") == port)
      return entry;
  }
  return nullptr;
}

}  // namespace

WINE_CASE(ToolInfoOnANetworkPort, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));
  // It answers the MID query, as every printer of the family does.
  REQUIRE_TRUE(printers.SetEngine(kPort, "ivec"));
  // The field is set before the tool starts, because the tool runs to its end inside RunTool and
  // the answer must be ready by then.
  REQUIRE_TRUE(printers.SetField(kPort, "MID", "NET-info"));
  wine_test::ToolRun run = wine_test::RunTool(std::string("--json info ") + kPort);
  REQUIRE_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TEXT(Parsed(run).value("manufacturerId", ""), "NET-info");
  Json info = Parsed(run);
  REQUIRE_TRUE(info.is_object());
  EXPECT_TEXT(info.value("port", ""), kPort);
  EXPECT_TEXT(info.value("deviceId", ""), NetworkDeviceId("10"));
  // dump() flattens the member to text, so IVEC is found wherever it stands among the command
  // sets.
  EXPECT_TRUE(info["commandSets"].dump().find("IVEC") != std::string::npos);
  EXPECT_EQ(printers.Connections(0), 0);  // the tool closed the port
}

WINE_CASE(ToolLocksSeesAPortHeldByAnotherProcess, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));
  // This process holds the port from here to puClose, so both tool runs in between meet a lock
  // owned by another process.
  PortHandle* handle = puOpenPort(kPort, PU_OPEN_ALLOW_NETWORK);
  REQUIRE_TRUE(handle != nullptr);

  wine_test::ToolRun run = wine_test::RunTool(std::string("--json locks ") + kPort);
  REQUIRE_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  Json entry = PortEntry(Parsed(run), kPort);
  REQUIRE_TRUE(entry.is_object());
  EXPECT_TEXT(entry.value("state", ""), "held");
  EXPECT_TEXT(entry.value("mutex", ""), wine_test::PortMutexName(kPort));

  // The tool's own open of the held port ends with the port-in-use code.
  run = wine_test::RunTool(std::string("info ") + kPort);
  // Callers can tell this from an ordinary failed export, for which the tool exits with 1 in the
  // cases below.
  EXPECT_EQ(run.exitCode, 4);

  // The release has to come before the last run, which expects the port to be free.
  puClose(handle);
  run = wine_test::RunTool(std::string("--json locks ") + kPort);
  EXPECT_EQ(run.exitCode, 0);
  // A free port is left out of the list altogether, not listed with another state, and the run
  // still exits with 0.
  EXPECT_TRUE(PortEntry(Parsed(run), kPort).is_null());
}

WINE_CASE(ToolRawWritesToTheNetworkPrinter, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));
  // The argument is hexadecimal, two digits a byte: 48 65 6c 6c 6f arrives at the printer as the
  // five bytes of "Hello".
  wine_test::ToolRun run = wine_test::RunTool(std::string("raw --write 48656c6c6f ") + kPort);
  REQUIRE_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TEXT(printers.Received(kPort), "Hello");
}

WINE_CASE(ToolInfoThroughAPortMonitor, wine_test::kGeneration1) {
  wine_test::ToolRun run = wine_test::RunTool("--json info USBPRN01");
  REQUIRE_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  Json info = Parsed(run);
  REQUIRE_TRUE(info.is_object());
  EXPECT_TEXT(info.value("deviceId", ""),
              "MFG:Talvo;CMD:ZUZA;MDL:Virtual Printer;CLS:PRINTER;DES:Virtual Printer;");
}

WINE_CASE(ToolRefusedOnTheRefusedVersion, wine_test::kRefused) {
  wine_test::ToolRun run = wine_test::RunTool("--json info USB001");
  REQUIRE_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 1);  // an export failed
  // Under --json a failed run still prints a document, whose "error" object carries the code and
  // its name.
  Json failure = Parsed(run);
  REQUIRE_TRUE(failure.is_object() && failure.contains("error"));
  // The 0u default makes value() read the code as unsigned; a missing code gives 0 and fails the
  // comparison.
  EXPECT_EQ(failure["error"].value("code", 0u), 0x20070006u);
  EXPECT_TEXT(failure["error"].value("name", ""), "PU_ERR_UNSUPPORTED_PLATFORM");
}

WINE_CASE(ToolPortsListsTheSpoolersNetworkPorts, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));
  // Both names go to the spooler, but only kPort has a printer attached, so the list holds one
  // port that answers and one that does not.
  wine_test::SpoolerPorts ports({kPort, "TLVKNP_nobody"});
  REQUIRE_TRUE(ports.Added());
  wine_test::ToolRun run = wine_test::RunTool("--json ports");
  REQUIRE_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  Json document = Parsed(run);
  REQUIRE_TRUE(document.is_object() && document.contains("ports"));
  EXPECT_EQ(document["ports"].size(), 2);  // Wine has no USB printer interfaces

  Json answering = PortEntry(document, kPort);
  REQUIRE_TRUE(answering.is_object());
  EXPECT_TEXT(answering.value("kind", ""), "network");
  EXPECT_TEXT(answering["model"].is_string() ? answering["model"].get<std::string>() : "<none>",
              "Virtual Network Printer");
  // Listed although nothing answers there; its open failed.
  Json silent = PortEntry(document, "TLVKNP_nobody");
  REQUIRE_TRUE(silent.is_object());
  EXPECT_TRUE(silent["model"].is_null());
  // The failure is recorded in the port's own entry and leaves the exit code of the whole run at
  // 0.
  EXPECT_EQ(silent["error"].value("code", 0u), 0x2007000Cu);  // PU_ERR_FAILED
  EXPECT_EQ(printers.Connections(0), 0);
}

WINE_CASE(ToolPortsThroughThePortMonitors, wine_test::kGeneration1) {
  wine_test::SpoolerPorts ports({"QSUSBPRN07", "USBPRN01"});
  REQUIRE_TRUE(ports.Added());
  wine_test::ToolRun run = wine_test::RunTool("--json ports");
  REQUIRE_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  Json document = Parsed(run);
  REQUIRE_TRUE(document.is_object() && document.contains("ports"));
  // The count is required, not just expected, because the next lines index entries 0 and 1.
  REQUIRE_EQ(document["ports"].size(), 2);
  // The names were handed to the spooler the other way round, QSUSBPRN07 first, so the listing
  // does not simply repeat that order.
  EXPECT_TEXT(document["ports"][0].value("port", ""), "USBPRN01");
  EXPECT_TEXT(document["ports"][1].value("port", ""), "QSUSBPRN07");
  for (const Json& entry : document["ports"])
    EXPECT_TEXT(entry.value("kind", ""), "usb");
}

WINE_CASE(ToolStatusOnANetworkPrinter, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  // Both engines must give the same document shape. The value carries the engine's name, so
  // "INK-ivec" left over from the first round could not pass in the second.
  for (const char* engine : {"ivec", "zuza"}) {
    // The second argument is true for ivec and false for zuza, so the device ID changes together
    // with the engine.
    REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10", std::string(engine) == "ivec")));
    REQUIRE_TRUE(printers.SetEngine(kPort, engine));
    REQUIRE_TRUE(printers.SetField(kPort, "INK", std::string("INK-") + engine));
    wine_test::ToolRun run = wine_test::RunTool(std::string("--json status ") + kPort + " INK");
    REQUIRE_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0);
    Json status = Parsed(run);
    REQUIRE_TRUE(status.is_object());
    EXPECT_TEXT(status.value("field", ""), "INK");
    EXPECT_TEXT(status.value("value", ""), std::string("INK-") + engine);
  }
  // A field the printer does not have: an export failed.
  wine_test::ToolRun run = wine_test::RunTool(std::string("--json status ") + kPort + " XYZ");
  // The printer of the last round, zuza, is still attached here, and the loop set only INK on it.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Parsed(run).contains("error"));
}

WINE_CASE(ToolVklFramesTheCommandToTheNetworkPrinter, wine_test::kNtGenerations) {
  wine_test::NetworkPrinters printers;
  REQUIRE_TRUE(printers.Started());
  REQUIRE_TRUE(printers.Attach(kPort, NetworkDeviceId("10")));
  // The escaped quotes keep INFO STATUS a single argument on the tool's command line.
  wine_test::ToolRun run =
      wine_test::RunTool(std::string("--json vkl ") + kPort + " \"INFO STATUS\"");
  REQUIRE_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  Json sent = Parsed(run);
  REQUIRE_TRUE(sent.is_object());
  EXPECT_TEXT(sent.value("text", ""), "INFO STATUS");
  // The count covers the whole frame: 16 bytes up to and including the newline after VKLSTART, 11
  // of text and 7 for VKLEND with its newline, 34 in all.
  EXPECT_EQ(sent.value("frameBytes", 0), 34);
  // The length 16 is given because the header contains zero bytes; built from the bare literal,
  // the string would end after four characters.
  EXPECT_TEXT(printers.Received(kPort),
              std::string("\x1b[K\x02\x00\x00\x1fVKLSTART\n", 16) + "INFO STATUSVKLEND\n");
}
