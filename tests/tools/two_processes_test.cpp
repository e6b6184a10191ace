// Two tlmpu processes on one port collide as the library's port lock says,
// and `tlmpu locks` run meanwhile shows the holder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::BackgroundTool;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::WriteTempFile;

constexpr const char* kUsb001Mutex = "Global\\objectfilemutex_tlmshare-USB001-0b98017c";

// A printer that answers 4 s after a write: a raw exchange with it holds the
// port that long, in real time.
std::string SlowPrinterMachine() {
  return WriteTempFile("slow-printer.json", R"({
    "machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001", "deviceId": "MFG:Talvo;MDL:Quorl120;",
                  "replies": [)" + std::string(tlmpu_tool_test::kMidReplyRule) +
                                                R"(, {"reply": "done", "delayMs": 4000}]}]
  })");
}

// Starts a raw exchange with the slow printer in the background and returns
// once its write is traced: the port is held from then until the reply.
class Holder {
 public:
  explicit Holder(const std::string& machine)
      : tool_({"--trace", "--machine", machine, "raw", "USB001", "--write", "00", "--read", "8"}) {}
  bool HoldsThePort() { return tool_.WaitForError("USB001 write 1 byte"); }
  ToolResult Wait() { return tool_.Wait(); }

 private:
  BackgroundTool tool_;
};

TEST(TwoProcessesTest, ASecondProcessIsRefusedAndLocksShowsTheHolder) {
  std::string machine = SlowPrinterMachine();
  Holder holder(machine);
  ASSERT_TRUE(holder.HoldsThePort()) << "the first process never wrote to USB001";

  json locks = json::parse(RunTool({"locks", "--json"}).out);
  json entry;
  for (const json& e : locks["ports"])
    if (e["port"] == "USB001")
      entry = e;
  EXPECT_EQ(entry["state"], "held");
  EXPECT_EQ(entry["mutex"], kUsb001Mutex);
  EXPECT_EQ(entry["tableBit"], "USB 1");
  EXPECT_EQ(locks["table"]["usb"], json::array({1}));

  ToolResult second = RunTool({"--fast", "--machine", machine, "info", "USB001"});
  EXPECT_EQ(second.exitCode, 4) << second.err;
  EXPECT_NE(second.err.find("PU_ERR_PORT_IN_USE (0x20070001)"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find(std::string("hint: the port mutex ") + kUsb001Mutex + " exists"),
            std::string::npos)
      << second.err;

  ToolResult text = RunTool({"locks"});
  EXPECT_NE(text.out.find("USB001        held"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(std::string("port mutex ") + kUsb001Mutex), std::string::npos);

  ToolResult first = holder.Wait();
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("done"), std::string::npos) << first.out;

  ToolResult after = RunTool({"locks", "--json"});
  EXPECT_EQ(json::parse(after.out)["ports"], json::array()) << "the port is free again";
  ToolResult again = RunTool({"--fast", "--machine", machine, "info", "USB001"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
}

TEST(TwoProcessesTest, LocksListsAHeldPortOnceThoughNamedAgain) {
  std::string machine = SlowPrinterMachine();
  Holder holder(machine);
  ASSERT_TRUE(holder.HoldsThePort());
  ToolResult locks =
      RunTool({"--json", "--machine", machine, "locks", "USB001", "USB001", "TLVKNP_ELSE"});
  ASSERT_EQ(locks.exitCode, 0) << locks.err;
  std::vector<std::string> held;
  const json document = json::parse(locks.out);
  for (const json& entry : document["ports"])
    held.push_back(entry["port"]);
  EXPECT_EQ(held, std::vector<std::string>{"USB001"}) << locks.out;
  EXPECT_EQ(holder.Wait().exitCode, 0);
}

TEST(TwoProcessesTest, AnotherPortStaysFreeMeanwhile) {
  Holder holder(SlowPrinterMachine());
  ASSERT_TRUE(holder.HoldsThePort());
  ToolResult other = RunTool({"--fast", "info", "USB002"});
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(holder.Wait().exitCode, 0);
}

}  // namespace
