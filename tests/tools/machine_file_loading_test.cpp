// Machine files of any size and any content: a large one loads whole, and
// every bad one is refused with exit 3, the file, the field's path and what
// was expected, never an internal error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace {

using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::TempDirectory;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::WriteTempFile;

constexpr int kExitMachineFile = 3;

std::string ZuzaPrinterWith(const std::string& members) {
  return R"({"machine": "tlmpu-machine 1", "printers": [{"port": "USB001",
             "deviceId": "MFG:Talvo;CMD:ZUZA;MDL:Quorl120;", )" +
         members + "}]}";
}

// A printer of many fields, written at test time: every field is there, in
// place, and one given twice keeps its last value.
TEST(MachineFileLoadingTest, AFileOfManyFieldsLoadsWhole) {
  constexpr int kFields = 100000;
  std::string fields = R"("fields": {"FX7": "first")";
  for (int i = 0; i < kFields; ++i)
    fields += ", \"FX" + std::to_string(i) + "\": \"v" + std::to_string(i) + "\"";
  fields += R"(, "FX7": "last"})";
  const std::string file = WriteTempFile("many-fields.json", ZuzaPrinterWith(fields));
  for (const auto& [field, value] :
       {std::pair{"FX0", "v0"}, std::pair{"FX99999", "v99999"}, std::pair{"FX7", "last"}}) {
    ToolResult result = RunTool({"--fast", "--machine", file, "status", "USB001", field});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, std::string("USB001 ") + field + ": " + value + "\n");
  }
}

struct BadFile {
  const char* what;
  std::string text;
  std::string message;  // after "bad machine file <file>: "
};

TEST(MachineFileLoadingTest, EveryBadFileIsExit3WithTheFieldAndWhatWasExpected) {
  // 39 ASCII bytes, then a character of two UTF-8 bytes across byte 40.
  const std::string longText = std::string(39, 'a') + "\xC3\xA9" + "tail";
  const BadFile cases[] = {
      {"a number no double holds", ZuzaPrinterWith(R"("portStatus": 1e400)"),
       "printers[0].portStatus: expected a whole number from 0 to 255, found 1e400"},
      {"a number no double holds, in a list",
       R"({"machine": "tlmpu-machine 1", "spoolerPorts": ["LPT1:", -1e999]})",
       "spoolerPorts[1]: expected text in double quotes, found -1e999"},
      {"a wrong string cut inside a character",
       ZuzaPrinterWith(R"("protocol": ")" + longText + "\""),
       "printers[0].protocol: expected \"zuza\", \"ivec\" or \"none\", found \"" +
           std::string(39, 'a') + "...\""},
      {"a code page the machine does not have",
       R"({"machine": "tlmpu-machine 1", "codePage": 1250})",
       "codePage: expected 1252 (Western European) or 1251 (Cyrillic), found 1250"},
      {"a NUL inside a network port name",
       R"({"machine": "tlmpu-machine 1", "printers": [{"port": "TLVKNP_A\u0000B", "deviceId": ""}]})",
       "printers[0].port: expected a port name: USB001 to USB127, TLVKNP_ and a name, USBPRN01 to "
       "USBPRN99 or QSUSBPRN01 to QSUSBPRN99, without a NUL character"},
      {"a NUL inside a spooler port",
       R"({"machine": "tlmpu-machine 1", "spoolerPorts": ["LPT1:\u0000x"]})",
       "spoolerPorts[0]: expected a port name without a NUL character"},
      {"a NUL inside a spooler printer's port",
       ZuzaPrinterWith(R"("spooler": {"name": "Talvo Quorl120", "port": "USB001\u0000"})"),
       "printers[0].spooler.port: expected a port name without a NUL character"},
      {"a NUL inside a spooler printer's name",
       ZuzaPrinterWith(R"("spooler": {"name": "Talvo\u0000Quorl120"})"),
       "printers[0].spooler.name: expected the printer's name in the spooler without a NUL "
       "character"},
  };
  for (const BadFile& c : cases) {
    const std::string file = WriteTempFile("bad.json", c.text);
    ToolResult result = RunTool({"--machine", file, "locks"});
    EXPECT_EQ(result.exitCode, kExitMachineFile) << c.what << "\n" << result.err;
    const std::string expected = "bad machine file " + file + ": " + c.message;
    EXPECT_NE(result.err.find(expected), std::string::npos)
        << c.what << "\nexpected: " << expected << "\ngot: " << result.err;
  }
}

TEST(MachineFileLoadingTest, ADirectoryIsNotAMachineFile) {
  const std::string directory = TempDirectory() + "/machines";
  std::filesystem::create_directories(directory);
  ToolResult result = RunTool({"--machine", directory, "locks"});
  EXPECT_EQ(result.exitCode, kExitMachineFile) << result.err;
  EXPECT_NE(result.err.find("bad machine file " + directory +
                            ": is a directory; expected a machine file (JSON)"),
            std::string::npos)
      << result.err;
}

}  // namespace
