// tlmpu_wine_printer.exe: the network printers behind the network port
// library peer. It listens on a loopback TCP port for the library's
// connections (printer_wire.h) and takes its orders, one line each, on its
// standard input, answering each with one line:
//   address               "127.0.0.1:PORT", the value of TLMPU_WINE_PRINTERS
//   attach PORT ID...     a printer at PORT with the rest of the line as device ID
//   detach PORT           no printer at PORT any more
//   reply PORT HEX        queues a reply for the printer to send
//   received PORT         every byte written to the printer, in hex
//   resets PORT           soft resets the printer took
//   engine PORT NAME      the printer's protocol engine: zuza, ivec or none
//   field PORT KEY VALUE  a field of the engine's ZUZA replies
//   latency PORT KIND MS JITTER  answers of KIND (deviceId, zuza, ivec,
//                         pliReport) come MS plus 0 to JITTER ms late
//   connections           ports open now, over all printers
//   quit
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "wine_peers/printer_set.h"
#include "wine_peers/printer_wire.h"
#include "runner/stdio_lines.h"

namespace {

using wine_test::Answer;
using wine_test::ReadLine;

using wine_peers::WireMessage;

constexpr DWORD kReadWaitMs = 100;  // how long a read waits for reply bytes

wine_peers::PrinterSet printers;
LONG connections = 0;

WireMessage Serve(const std::string& port, const WireMessage& request) {
  wine_peers::PeerPrinter* printer = printers.Find(port);
  if (printer == nullptr)
    return {wine_peers::kWireNoPrinter, {}};
  simprinter::PrinterCore& core = printer->core;
  switch (request.word) {
    case wine_peers::kWireWrite:
      core.TakeWrite(request.body.data(), request.body.size());
      return {wine_peers::kWireOk, {}};
    case wine_peers::kWireRead: {
      std::vector<uint8_t> data(wine_peers::ReadWireWord(request.body));
      DWORD start = GetTickCount();
      while (!core.ReadReady() && GetTickCount() - start < kReadWaitMs)
        Sleep(2);
      size_t got = core.ReadReady() ? core.DeliverRead(data.data(), data.size()) : 0;
      data.resize(got);
      return {wine_peers::kWireOk, data};
    }
    case wine_peers::kWireDeviceId: {
      std::string id = core.DeviceId();
      uint32_t most = wine_peers::ReadWireWord(request.body);
      if (id.size() > most)
        id.resize(most);
      return {wine_peers::kWireOk, std::vector<uint8_t>(id.begin(), id.end())};
    }
    case wine_peers::kWireReset:
      core.TakeSoftReset();
      return {wine_peers::kWireOk, {}};
    default:
      return {wine_peers::kWireBadRequest, {}};
  }
}

DWORD WINAPI ServeConnection(LPVOID parameter) {
  SOCKET s = reinterpret_cast<SOCKET>(parameter);
  WireMessage open;
  std::string port;
  if (wine_peers::ReceiveMessage(s, open) && open.word == wine_peers::kWireOpen) {
    port.assign(open.body.begin(), open.body.end());
    bool attached = printers.Find(port) != nullptr;
    if (wine_peers::SendMessage(
            s, {attached ? wine_peers::kWireOk : wine_peers::kWireNoPrinter, {}}) &&
        attached) {
      InterlockedIncrement(&connections);
      WireMessage request;
      while (wine_peers::ReceiveMessage(s, request)) {
        if (!wine_peers::SendMessage(s, Serve(port, request)))
          break;
      }
      InterlockedDecrement(&connections);
    }
  }
  closesocket(s);
  return 0;
}

DWORD WINAPI Listen(LPVOID parameter) {
  SOCKET listener = reinterpret_cast<SOCKET>(parameter);
  for (;;) {
    SOCKET s = accept(listener, nullptr, nullptr);
    if (s == INVALID_SOCKET)
      return 0;
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    HANDLE thread =
        CreateThread(nullptr, 0, &ServeConnection, reinterpret_cast<LPVOID>(s), 0, nullptr);
    if (thread == nullptr)
      closesocket(s);
    else
      CloseHandle(thread);
  }
}

std::string Hex(const simprinter::Bytes& bytes) {
  std::string text;
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

simprinter::Bytes FromHex(const std::string& text) {
  simprinter::Bytes bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace

int main() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
    return 1;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  int size = sizeof address;
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return 1;
  HANDLE listening =
      CreateThread(nullptr, 0, &Listen, reinterpret_cast<LPVOID>(listener), 0, nullptr);
  if (listening == nullptr)
    return 1;

  std::string line;
  while (ReadLine(line)) {
    std::istringstream words(line);
    std::string verb;
    std::string port;
    words >> verb >> port;
    if (verb == "quit") {
      break;
    } else if (verb == "address") {
      Answer("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    } else if (verb == "attach") {
      std::string id;
      std::getline(words >> std::ws, id);
      printers.Attach(port, id);
      Answer("ok");
    } else if (verb == "detach") {
      printers.Detach(port);
      Answer("ok");
    } else if (verb == "connections") {
      Answer(std::to_string(connections));
    } else if (wine_peers::PeerPrinter* printer = printers.Find(port); printer == nullptr) {
      Answer("no printer " + port);
    } else if (verb == "reply") {
      std::string hex;
      words >> hex;
      printer->core.QueueReply(FromHex(hex));
      Answer("ok");
    } else if (verb == "received") {
      Answer(Hex(printer->core.Received()));
    } else if (verb == "engine") {
      std::string name;
      words >> name;
      Answer(printer->SetEngine(name) ? "ok" : "unknown engine " + name);
    } else if (verb == "field") {
      std::string key;
      std::string value;
      words >> key;
      std::getline(words >> std::ws, value);
      Answer(printer->SetField(key, value) ? "ok" : "no engine");
    } else if (verb == "latency") {
      std::string kind;
      uint32_t baseMs = 0;
      uint32_t jitterMs = 0;
      words >> kind >> baseMs >> jitterMs;
      Answer(printer->SetLatency(kind, baseMs, jitterMs) ? "ok" : "unknown kind " + kind);
    } else if (verb == "resets") {
      Answer(std::to_string(printer->core.SoftResets()));
    } else {
      Answer("unknown command " + verb);
    }
  }
  closesocket(listener);
  // Open connections end with the process.
  ExitProcess(0);
}
