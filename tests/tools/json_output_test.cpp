// --json: every document each command prints, its failures and usage errors
// included, against the one schema docs/tlmpu-output.schema.json; the port
// is the port, numbers are numbers, errors stand apart from values.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "json_schema_check.h"
#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::ExamplesDirectory;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::SchemaViolations;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::WriteTempFile;

json Schema() {
  std::ifstream file(TLMPU_DOCS_DIR "/tlmpu-output.schema.json");
  return json::parse(file);
}

// The documents of a run: one, or one a line for watch.
std::vector<json> Documents(const ToolResult& result, bool lines) {
  if (!lines)
    return {json::parse(result.out)};
  std::vector<json> documents;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);)
    documents.push_back(json::parse(line));
  return documents;
}

TEST(JsonOutputTest, EveryDocumentFollowsTheSchema) {
  const json schema = Schema();
  const std::string win2000 = ExamplesDirectory() + "/win2000-foreign.json";
  const struct {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"ports"}, 0},
      {{"info", "USB001"}, 0},
      {{"info", "--printer", "Talvo Zarni560"}, 0},
      {{"--machine", ExamplesDirectory() + "/misbehaving.json", "info", "USB003"}, 1},
      {{"status", "USB002", "INK"}, 0},
      {{"watch", "USB001", "--count", "2", "--every", "100", "--field", "MID"}, 0},
      {{"watch", "USB001", "--count", "2", "--every", "100", "--field", "NOPE"}, 1},
      {{"pli", "USB001"}, 0},
      {{"vkl", "USB002", "INFO STATUS\\n"}, 0},
      {{"raw", "USB002", "--write", "1b40", "--read", "8"}, 1},
      {{"raw", "TLVKNP_OFFICE", "--write", "1b40"}, 0},
      {{"--machine", win2000, "vendor", "USB001", "--request", "1"}, 0},
      {{"--machine", win2000, "vendor", "USB001", "--request", "2", "--set", "--data", "01"}, 0},
      {{"reset", "USB002"}, 0},
      {{"locks"}, 0},
      {{"info", "USB009"}, 1},
      {{"frobnicate"}, 2},
      {{"info", "USB001", "--bogus"}, 2},
      {{"watch", "USB001", "--every", "nan"}, 2},
      {{"--machine", WriteTempFile("bad.json", "{"), "ports"}, 3},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--fast", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolResult result = RunTool(args);
    std::string shown;
    for (const std::string& arg : c.args)
      shown += arg + " ";
    EXPECT_EQ(result.exitCode, c.exitCode) << shown << "\n" << result.err;
    std::vector<json> documents;
    ASSERT_NO_THROW(documents = Documents(result, c.args[0] == "watch")) << shown << result.out;
    ASSERT_FALSE(documents.empty()) << shown;
    for (const json& document : documents) {
      for (const std::string& violation : SchemaViolations(schema, document))
        ADD_FAILURE() << shown << ": " << violation << "\n" << document.dump(2);
    }
    if (c.exitCode != 0) {
      EXPECT_EQ(documents.back()["error"]["exitCode"], c.exitCode) << shown;
    }
  }
}

TEST(JsonOutputTest, TheCheckRefusesWhatTheSchemaDoesNotAllow) {
  const json schema = Schema();
  const json hexCode = {{"command", "info"},
                        {"error",
                         {{"message", "m"},
                          {"call", nullptr},
                          {"name", nullptr},
                          {"code", "0x2007000F"},
                          {"hint", nullptr},
                          {"exitCode", 1}}}};
  EXPECT_FALSE(SchemaViolations(schema, hexCode).empty());
  EXPECT_FALSE(SchemaViolations(schema, json{{"command", "reset"}, {"port", "USB001"}}).empty());
}

TEST(JsonOutputTest, AUsageErrorNamesItsCommand) {
  ToolResult named = RunTool({"--json", "info", "USB001", "--bogus"});
  EXPECT_EQ(named.exitCode, 2);
  EXPECT_EQ(json::parse(named.out)["command"], "info");
  ToolResult none = RunTool({"--json", "frobnicate"});
  EXPECT_TRUE(json::parse(none.out)["command"].is_null());
}

TEST(JsonOutputTest, ThePortIsThePortAndErrorsStandApart) {
  ToolResult byName =
      RunTool({"--fast", "--json", "--printer", "Talvo Quorl120 (office)", "status"});
  ASSERT_EQ(byName.exitCode, 0) << byName.err;
  json status = json::parse(byName.out);
  EXPECT_EQ(status["port"], "USB002");
  EXPECT_EQ(status["printer"], "Talvo Quorl120 (office)");

  ToolResult watch =
      RunTool({"--fast", "--json", "watch", "USB001", "--count", "1", "--field", "NOPE"});
  json line = json::parse(watch.out.substr(0, watch.out.find('\n')));
  EXPECT_EQ(line["state"]["portStatus"], 0x18);
  EXPECT_TRUE(line["state"]["NOPE"].is_null());
  EXPECT_EQ(line["errors"]["NOPE"]["name"], "PU_ERR_REQUEST_FAILED");
  EXPECT_EQ(line["errors"]["NOPE"]["code"], 0x20070010);
}

}  // namespace
