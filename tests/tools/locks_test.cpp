// `tlmpu locks` shows every held port it can know of, each once, under the
// very mutex name the library gives it.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "share/port_mutex.h"
#include "tool_runner.h"
#include "win32/machine.h"

namespace {

using nlohmann::json;
using tlmpu_tool_test::BackgroundTool;
using tlmpu_tool_test::RunTool;
using tlmpu_tool_test::ToolResult;

std::vector<std::string> HeldPorts(const ToolResult& locks) {
  std::vector<std::string> ports;
  const json document = json::parse(locks.out);
  for (const json& entry : document["ports"])
    ports.push_back(entry["port"]);
  return ports;
}

TEST(LocksTest, AHeldNetworkPortIsShownUnasked) {
  // The built-in machine's spooler lists TLVKNP_OFFICE; watch holds it.
  BackgroundTool holder({"--trace", "watch", "TLVKNP_OFFICE", "--every", "100"});
  ASSERT_TRUE(holder.WaitForError("TLVKNP_OFFICE write"));

  ToolResult locks = RunTool({"--json", "locks"});
  holder.Interrupt();
  ASSERT_EQ(locks.exitCode, 0) << locks.err;
  EXPECT_EQ(HeldPorts(locks), std::vector<std::string>{"TLVKNP_OFFICE"}) << locks.out;
  holder.Wait();
}

// `text` from the simulated machine's ANSI code page to UTF-8.
std::string Utf8(const std::string& text) {
  std::vector<WCHAR> wide(text.size() + 1);
  MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.c_str(), -1, wide.data(),
                      static_cast<int>(wide.size()));
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = wide[i];  // the code pages' characters are all below U+10000
    if (unit < 0x80) {
      utf8 += static_cast<char>(unit);
    } else if (unit < 0x800) {
      utf8 += static_cast<char>(0xC0 | (unit >> 6));
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (unit >> 12));
      utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return utf8;
}

// The machine files of the code pages: the built-in machine's is Windows-1252.
struct CodePageMachine {
  uint32_t codePage;
  std::vector<std::string> machineArgs;  // how the runs choose the machine
};

std::vector<CodePageMachine> CodePageMachines() {
  return {
      {winsim::kCodePageWindows1252, {}},
      {winsim::kCodePageWindows1251,
       {"--machine", tlmpu_tool_test::WriteTempFile("cyrillic.json", R"({
         "machine": "tlmpu-machine 1", "codePage": 1251})")}},
  };
}

// Every byte in a port name, held under the name the library builds (this
// process creates the mutexes on the simulated machine the runs share), under
// each code page the machine can have: `locks` must find each one.
TEST(LocksTest, EveryByteOfANameGivesTheLibrarysMutexName) {
  for (const CodePageMachine& machine : CodePageMachines()) {
    SCOPED_TRACE("code page " + std::to_string(machine.codePage));
    winsim::ResetMachine();
    ASSERT_TRUE(winsim::SetAnsiCodePage(machine.codePage));
    winsim::SetNamedObjectRoot(tlmpu_tool_test::SharedObjectRoot());
    std::vector<std::string> ports;
    std::vector<std::string> mutexNames;
    std::vector<HANDLE> held;
    for (int byte = 0x01; byte <= 0xFF; ++byte) {
      std::string port = std::string("TLVKNP_") + static_cast<char>(byte) + "x";
      char name[256] = {};
      ASSERT_EQ(tlmpu::BuildPortMutexName(port.c_str(), name, sizeof name), 1u) << byte;
      HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
      ASSERT_NE(mutex, nullptr) << byte;
      ports.push_back(port);
      mutexNames.push_back(name);
      held.push_back(mutex);
    }
    std::vector<std::string> args = machine.machineArgs;
    args.insert(args.end(), {"--json", "locks"});
    args.insert(args.end(), ports.begin(), ports.end());
    ToolResult locks = RunTool(args);
    for (HANDLE mutex : held)
      CloseHandle(mutex);
    winsim::SetNamedObjectRoot("");
    ASSERT_EQ(locks.exitCode, 0) << locks.err;

    // JSON carries the system's text converted from its code page to UTF-8.
    std::map<std::string, std::string> shown;  // port -> mutex
    const json document = json::parse(locks.out);
    for (const json& entry : document["ports"])
      shown[entry["port"]] = entry["mutex"];
    for (size_t i = 0; i < ports.size(); ++i)
      EXPECT_EQ(shown[Utf8(ports[i])], Utf8(mutexNames[i])) << "byte 0x" << std::hex << (i + 1);
  }
  winsim::ResetMachine();
}

}  // namespace
