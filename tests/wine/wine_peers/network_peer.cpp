// The network port library "TLMNPPM.DLL" as a real 32-bit DLL. Each open port
// is a loopback TCP connection to the printers of tlmpu_wine_printer.exe
// (printer_wire.h), so every process that opens a port reaches the same
// printer.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wine_peers/printer_wire.h"

namespace {

using wine_peers::WireMessage;

constexpr DWORD kReplyWaitMs = 10000;

struct Connection {
  SOCKET socket;
};

LONG initializeCalls = 0;
LONG uninitializeCalls = 0;

// One request and its reply; the reply's result, or kWireLinkDown.
DWORD Exchange(HANDLE port, uint32_t operation, std::vector<uint8_t> body, WireMessage& reply) {
  auto* connection = static_cast<Connection*>(port);
  if (connection == nullptr)
    return wine_peers::kWireBadRequest;
  if (!wine_peers::SendMessage(connection->socket, {operation, std::move(body)}) ||
      !wine_peers::ReceiveMessage(connection->socket, reply))
    return wine_peers::kWireLinkDown;
  return reply.word;
}

SOCKET ConnectToPrinters() {
  char address[64] = {};
  if (GetEnvironmentVariableA(wine_peers::kPrinterAddressVariable, address, sizeof address) == 0)
    return INVALID_SOCKET;
  char* colon = std::strchr(address, ':');
  if (colon == nullptr)
    return INVALID_SOCKET;
  *colon = '\0';
  sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<u_short>(std::atoi(colon + 1)));
  target.sin_addr.s_addr = inet_addr(address);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET)
    return s;
  DWORD wait = kReplyWaitMs;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
  BOOL noDelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  if (connect(s, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

DWORD WINAPI OpenNetworkPort(HANDLE* port, LPCSTR name, DWORD) {
  if (port == nullptr || name == nullptr)
    return wine_peers::kWireBadRequest;
  SOCKET s = ConnectToPrinters();
  if (s == INVALID_SOCKET)
    return wine_peers::kWireLinkDown;
  auto* connection = new Connection{s};
  WireMessage reply;
  DWORD result = Exchange(connection, wine_peers::kWireOpen,
                          std::vector<uint8_t>(name, name + std::strlen(name)), reply);
  if (result != wine_peers::kWireOk) {
    closesocket(s);
    delete connection;
    return result;
  }
  *port = connection;
  return 0;
}

DWORD WINAPI CloseNetworkPort(HANDLE* port) {
  if (port == nullptr || *port == nullptr)
    return wine_peers::kWireBadRequest;
  auto* connection = static_cast<Connection*>(*port);
  closesocket(connection->socket);
  delete connection;
  *port = nullptr;
  return 0;
}

DWORD WINAPI WriteNetworkPort(HANDLE port, const BYTE* data, DWORD length, LPDWORD written) {
  if (written == nullptr || (data == nullptr && length > 0))
    return wine_peers::kWireBadRequest;
  *written = 0;
  WireMessage reply;
  DWORD result =
      Exchange(port, wine_peers::kWireWrite, std::vector<uint8_t>(data, data + length), reply);
  if (result == 0)
    *written = length;
  return result;
}

DWORD Fetch(HANDLE port, uint32_t operation, BYTE* buffer, DWORD length, LPDWORD count) {
  if (count == nullptr || buffer == nullptr)
    return wine_peers::kWireBadRequest;
  *count = 0;
  WireMessage reply;
  DWORD result = Exchange(port, operation, wine_peers::WireWord(length), reply);
  if (result != 0)
    return result;
  DWORD bytes = reply.body.size() < length ? static_cast<DWORD>(reply.body.size()) : length;
  std::memcpy(buffer, reply.body.data(), bytes);
  *count = bytes;
  return 0;
}

DWORD WINAPI ReadNetworkPort(HANDLE port, BYTE* buffer, DWORD length, LPDWORD read) {
  return Fetch(port, wine_peers::kWireRead, buffer, length, read);
}

DWORD WINAPI GetNetworkDeviceId(HANDLE port, BYTE* buffer, DWORD length, LPDWORD returned) {
  return Fetch(port, wine_peers::kWireDeviceId, buffer, length, returned);
}

DWORD WINAPI ResetNetworkPort(HANDLE port) {
  WireMessage reply;
  return Exchange(port, wine_peers::kWireReset, {}, reply);
}

// The interface table, in the 32-bit layout: eight words.
struct NetworkPortTable {
  DWORD size;
  DWORD reserved;
  DWORD(WINAPI* openPort)(HANDLE*, LPCSTR, DWORD);
  DWORD(WINAPI* closePort)(HANDLE*);
  DWORD(WINAPI* writePort)(HANDLE, const BYTE*, DWORD, LPDWORD);
  DWORD(WINAPI* readPort)(HANDLE, BYTE*, DWORD, LPDWORD);
  DWORD(WINAPI* getDeviceId)(HANDLE, BYTE*, DWORD, LPDWORD);
  DWORD(WINAPI* resetPort)(HANDLE);
};
static_assert(sizeof(NetworkPortTable) == 32, "eight 32-bit words");

NetworkPortTable table = {
    sizeof(NetworkPortTable), 0,
    &OpenNetworkPort,         &CloseNetworkPort,
    &WriteNetworkPort,        &ReadNetworkPort,
    &GetNetworkDeviceId,      &ResetNetworkPort,
};

}  // namespace

extern "C" {

__declspec(dllexport) NetworkPortTable* WINAPI InitializeVKNPAP(HMODULE) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
    return nullptr;
  InterlockedIncrement(&initializeCalls);
  return &table;
}

__declspec(dllexport) DWORD WINAPI UninitializeVKNPAP(void) {
  InterlockedIncrement(&uninitializeCalls);
  WSACleanup();
  return 0;
}

// How often each entry was called in this process, for the tests.
__declspec(dllexport) DWORD WINAPI PeerInitializeCalls(void) {
  return static_cast<DWORD>(initializeCalls);
}
__declspec(dllexport) DWORD WINAPI PeerUninitializeCalls(void) {
  return static_cast<DWORD>(uninitializeCalls);
}

}  // extern "C"
