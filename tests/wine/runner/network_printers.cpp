#include "runner/network_printers.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace wine_test {
namespace {

constexpr const char* kAddressVariable = "TLMPU_WINE_PRINTERS";

std::string Hex(const std::string& bytes) {
  std::string text;
  char pair[3];
  // Unsigned, because a negative char 0x80 would print as ffffff80 and be cut to ff by the small
  // buffer.
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

std::string FromHex(const std::string& text) {
  std::string bytes;
  // Works in pairs: 4f4b gives OK, and an odd last digit is dropped.
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  return bytes;
}

}  // namespace

NetworkPrinters::NetworkPrinters() : process_("tlmpu_wine_printer.exe") {
  std::string address = process_.Ask("address");
  // Tests the start of the answer only. An empty one, from a process that did not start, fails
  // here.
  started_ = address.rfind("127.0.0.1:", 0) == 0;
  if (started_)
    SetEnvironmentVariableA(kAddressVariable, address.c_str());
}

NetworkPrinters::~NetworkPrinters() {
  SetEnvironmentVariableA(kAddressVariable, nullptr);
}

bool NetworkPrinters::Attach(const std::string& port, const std::string& deviceId) {
  // The device ID goes last because the rest of the line is taken as the ID, so it may hold
  // spaces; the port may not.
  return process_.Ask("attach " + port + " " + deviceId) == "ok";
}

bool NetworkPrinters::Detach(const std::string& port) {
  return process_.Ask("detach " + port) == "ok";
}

bool NetworkPrinters::SetEngine(const std::string& port, const std::string& engine) {
  return process_.Ask("engine " + port + " " + engine) == "ok";
}

bool NetworkPrinters::SetField(const std::string& port, const std::string& key,
                               const std::string& value) {
  return process_.Ask("field " + port + " " + key + " " + value) == "ok";
}

bool NetworkPrinters::SetLatency(const std::string& port, const std::string& kind, uint32_t baseMs,
                                 uint32_t jitterMs) {
  return process_.Ask("latency " + port + " " + kind + " " + std::to_string(baseMs) + " " +
                      std::to_string(jitterMs)) == "ok";
}

bool NetworkPrinters::QueueReply(const std::string& port, const std::string& bytes) {
  return process_.Ask("reply " + port + " " + Hex(bytes)) == "ok";
}

std::string NetworkPrinters::Received(const std::string& port) {
  return FromHex(process_.Ask("received " + port));
}

int NetworkPrinters::SoftResets(const std::string& port) {
  return std::atoi(process_.Ask("resets " + port).c_str());
}

int NetworkPrinters::Connections(int expected) {
  DWORD start = GetTickCount();
  for (;;) {
    std::string answer = process_.Ask("connections");
    // No answer becomes -1 and ends the wait at once; atoi alone would give 0, which a caller may
    // be expecting.
    int count = answer.empty() ? -1 : std::atoi(answer.c_str());
    if (count == expected || count == -1 || GetTickCount() - start > 2000)
      return count;
    Sleep(5);
  }
}

std::string NetworkDeviceId(const std::string& state, bool ivec) {
  std::string id = std::string("MFG:Talvo;CMD:ZUZA") + (ivec ? ",IVEC" : "") +
                   ";MDL:Virtual Network Printer;CLS:PRINTER;";
  if (!state.empty())
    id += "STA:" + state + ";";
  return id;
}

}  // namespace wine_test
