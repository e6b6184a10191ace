// tlmpu vendor: the two vendor-request exports, as the machine file's
// vendorReplies answer them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::ExamplesDirectory;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;

std::string Windows2000() {
  return ExamplesDirectory() + "/win2000-foreign.json";
}

TEST(VendorCommandTest, AskingShowsTheAnswer) {
  // Without --read the whole answer comes back, here the three bytes 00 10 02; the second run
  // below asks for 2 and gets 00 10.
  ToolResult text =
      RunTool({"--fast", "--machine", Windows2000(), "vendor", "USB001", "--request", "1"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("USB001: vendor request 1 value 0 answered 3 bytes"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("0000  00 10 02"), std::string::npos) << text.out;

  ToolResult document = RunTool({"--fast", "--json", "--machine", Windows2000(), "vendor", "USB001",
                                 "--request", "1", "--read", "2"});
  ASSERT_EQ(document.exitCode, 0) << document.err;
  EXPECT_EQ(json::parse(document.out)["read"]["hex"], "00 10");
}

TEST(VendorCommandTest, SettingSendsTheHeaderAndTheData) {
  // The bytes sent are the request, the value with its high byte first, then the data: 0x22,
  // 0x1234 and "aa bb" become 22 12 34 aa bb.
  ToolResult result =
      RunTool({"--fast", "--json", "--trace", "--machine", Windows2000(), "vendor", "USB001",
               "--request", "0x22", "--value", "0x1234", "--set", "--data", "aa bb"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  json document = json::parse(result.out);
  // The document holds the request as a number, so it compares equal however the argument was
  // written.
  EXPECT_EQ(document["request"], 0x22);
  EXPECT_EQ(document["sent"]["hex"], "22 12 34 aa bb");
}

TEST(VendorCommandTest, ANetworkPortIsRefused) {
  // The request is the same as in the first test, so the port's name is what gets it refused. The
  // message gives the failing export, the port and the code.
  ToolResult result = RunTool({"--fast", "vendor", "TLVKNP_OFFICE", "--request", "1"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("pulowGetVendorRequest on TLVKNP_OFFICE failed: "
                            "PU_ERR_UNSUPPORTED_PORT"),
            std::string::npos)
      << result.err;
}

}  // namespace
