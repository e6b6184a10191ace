// Each simulated machine has its own named objects: tool processes on one
// machine file share the port locks, as processes on one PC do, while
// processes on another file or on the built-in machine never meet them.
// TLMPU_SIM_OBJECTS puts every machine in one place.
#include <gtest/gtest.h>

#include <filesystem>

#include "tool_runner.h"

namespace {

using tlmpu_tool_test::BackgroundTool;
using tlmpu_tool_test::EnvironmentChanges;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::TempDirectory;
using tlmpu_tool_test::ToolResult;
using tlmpu_tool_test::WriteTempFile;

constexpr int kExitPortInUse = 4;

// The default place of the machines' objects, under this test's own
// temporary directory so that no other run on the host is met.
EnvironmentChanges DefaultNamespaces() {
  std::filesystem::create_directories(TempDirectory() + "/tmp");
  return {"TLMPU_SIM_OBJECTS", "TMPDIR=" + TempDirectory() + "/tmp"};
}

std::string PrinterMachine(const std::string& name, const std::string& reply) {
  return WriteTempFile(name, R"({
    "machine": "tlmpu-machine 1",
    "printers": [{"port": "USB001", "deviceId": "MFG:Talvo;MDL:Quorl120;",
                  "replies": [)" +
                                 std::string(tlmpu_tool_test::kMidReplyRule) + R"(,
                              {"reply": ")" +
                                 reply + R"(", "delayMs": 4000}]}]
  })");
}

// A raw exchange whose printer answers 4 s after the write: the port is
// held from the traced write until then.
class Holder {
 public:
  Holder(const std::string& machine, const EnvironmentChanges& changes)
      : tool_({"--trace", "--machine", machine, "raw", "USB001", "--write", "00", "--read", "8"},
              changes) {}
  bool HoldsThePort() { return tool_.WaitForError("USB001 write 1 byte"); }
  ToolResult Wait() { return tool_.Wait(); }

 private:
  BackgroundTool tool_;
};

int InfoExit(const std::vector<std::string>& machine, const EnvironmentChanges& changes) {
  std::vector<std::string> args{"--fast"};
  args.insert(args.end(), machine.begin(), machine.end());
  args.insert(args.end(), {"info", "USB001"});
  ToolResult result = RunTool(args, changes);
  EXPECT_TRUE(result.exitCode == 0 || result.exitCode == kExitPortInUse) << result.err;
  return result.exitCode;
}

TEST(MachineNamespacesTest, OneMachineFileSharesItsLocksAndNoOtherMachineSeesThem) {
  const EnvironmentChanges changes = DefaultNamespaces();
  const std::string machine = PrinterMachine("held.json", "done");
  const std::string other = PrinterMachine("other.json", "done");
  // The same file by another path: through a link, and relative.
  const std::string link = TempDirectory() + "/held-link.json";
  std::filesystem::create_symlink(machine, link);
  const std::string relative =
      std::filesystem::relative(machine, std::filesystem::current_path()).string();

  Holder holder(machine, changes);
  ASSERT_TRUE(holder.HoldsThePort());
  EXPECT_EQ(InfoExit({"--machine", machine}, changes), kExitPortInUse) << "the same file";
  EXPECT_EQ(InfoExit({"--machine", link}, changes), kExitPortInUse) << "the file through a link";
  EXPECT_EQ(InfoExit({"--machine", relative}, changes), kExitPortInUse) << "a relative path";
  EXPECT_EQ(InfoExit({"--machine", other}, changes), 0) << "another machine file";
  EXPECT_EQ(InfoExit({}, changes), 0) << "the built-in machine";
  EXPECT_EQ(holder.Wait().exitCode, 0);
}

TEST(MachineNamespacesTest, TheBuiltInMachineHasItsOwnToo) {
  const EnvironmentChanges changes = DefaultNamespaces();
  const std::string machine = PrinterMachine("beside-built-in.json", "done");
  BackgroundTool watch({"--trace", "watch", "USB001", "--every", "100", "--count", "3"}, changes);
  ASSERT_TRUE(watch.WaitForError("USB001 write"));
  EXPECT_EQ(InfoExit({"--machine", machine}, changes), 0);
  EXPECT_EQ(InfoExit({}, changes), kExitPortInUse);
  EXPECT_EQ(watch.Wait().exitCode, 0);
}

TEST(MachineNamespacesTest, TlmpuSimObjectsPutsEveryMachineInOnePlace) {
  const EnvironmentChanges shared{"TLMPU_SIM_OBJECTS=" + TempDirectory() + "/shared-objects"};
  Holder holder(PrinterMachine("held-shared.json", "done"), shared);
  ASSERT_TRUE(holder.HoldsThePort());
  EXPECT_EQ(InfoExit({"--machine", PrinterMachine("other-shared.json", "done")}, shared),
            kExitPortInUse);
  EXPECT_EQ(InfoExit({}, shared), kExitPortInUse);
  EXPECT_EQ(holder.Wait().exitCode, 0);
}

}  // namespace
