// How the network port library peer (TLMNPPM.DLL) reaches the network
// printers of tlmpu_wine_printer.exe: one loopback TCP connection per open
// port, carrying requests and replies of the form
//
//   request: u32 operation, u32 length, `length` bytes
//   reply:   u32 result (0 for success), u32 length, `length` bytes
//
// all words little-endian. The first request of a connection is kOpen with
// the port name; the connection's end is the port's close.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wine_peers {

enum WireOperation : uint32_t {
  kWireOpen = 1,      // the port name; fails when no printer is attached there
  kWireWrite = 2,     // the bytes to write; the reply carries nothing
  kWireRead = 3,      // u32 most bytes wanted; the reply carries what was read
  kWireDeviceId = 4,  // u32 most bytes wanted; the reply carries the device ID text
  kWireReset = 5,     // nothing
};

// Results of the printer side; the library peer hands them on as its own.
enum WireResult : uint32_t {
  kWireOk = 0,
  kWireNoPrinter = 0x4E500001,  // nothing attached at the port
  kWireBadRequest = 0x4E500002,
  kWireLinkDown = 0x4E500003,  // the connection failed
};

// The environment variable that tells the library peer where the printers
// are: "127.0.0.1:port".
constexpr const char* kPrinterAddressVariable = "TLMPU_WINE_PRINTERS";

struct WireMessage {
  uint32_t word = 0;  // the operation of a request, the result of a reply
  std::vector<uint8_t> body;
};

bool SendAll(SOCKET socket, const void* data, size_t bytes);
bool ReceiveAll(SOCKET socket, void* data, size_t bytes);
bool SendMessage(SOCKET socket, const WireMessage& message);
bool ReceiveMessage(SOCKET socket, WireMessage& message);
std::vector<uint8_t> WireWord(uint32_t value);
uint32_t ReadWireWord(const std::vector<uint8_t>& body);

}  // namespace wine_peers
