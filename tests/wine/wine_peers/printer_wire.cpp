/*
 * Frames messages on a stream socket as two little-endian 32-bit words followed by the body.
 * SendMessage builds one buffer for SendAll, while ReceiveMessage reads the eight header bytes
 * first, because the second word gives the body's length. After a failure part of a message may
 * already have been transferred, so the stream can't be resumed at a message boundary.
 */
#include "wine_peers/printer_wire.h"

namespace wine_peers {
namespace {

constexpr uint32_t kLargestBody = 1u << 20;

}  // namespace

bool SendAll(SOCKET socket, const void* data, size_t bytes) {
  const char* next = static_cast<const char*>(data);
  while (bytes > 0) {
    int sent = send(socket, next, static_cast<int>(bytes), 0);
    if (sent <= 0)
      return false;
    next += sent;
    bytes -= static_cast<size_t>(sent);
  }
  return true;
}

bool ReceiveAll(SOCKET socket, void* data, size_t bytes) {
  char* next = static_cast<char*>(data);
  while (bytes > 0) {
    int got = recv(socket, next, static_cast<int>(bytes), 0);
    // Zero means the peer closed the connection, so a message cut short fails too.
    if (got <= 0)
      return false;
    next += got;
    bytes -= static_cast<size_t>(got);
  }
  return true;
}

std::vector<uint8_t> WireWord(uint32_t value) {
  // 0x4E500001 becomes the bytes 01 00 50 4E.
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

uint32_t ReadWireWord(const std::vector<uint8_t>& body) {
  if (body.size() < 4)
    return 0;
  // The top byte is widened to unsigned first, since shifting 0x80 or more by 24 as an int would
  // reach the sign bit.
  return body[0] | (body[1] << 8) | (body[2] << 16) | (uint32_t{body[3]} << 24);
}

bool SendMessage(SOCKET socket, const WireMessage& message) {
  std::vector<uint8_t> frame = WireWord(message.word);
  std::vector<uint8_t> length = WireWord(static_cast<uint32_t>(message.body.size()));
  frame.insert(frame.end(), length.begin(), length.end());
  frame.insert(frame.end(), message.body.begin(), message.body.end());
  return SendAll(socket, frame.data(), frame.size());
}

bool ReceiveMessage(SOCKET socket, WireMessage& message) {
  std::vector<uint8_t> header(8);
  if (!ReceiveAll(socket, header.data(), header.size()))
    return false;
  message.word = ReadWireWord(header);
  uint32_t length = ReadWireWord(std::vector<uint8_t>(header.begin() + 4, header.end()));
  // Checked before allocating; a body of exactly 1048576 bytes still passes.
  if (length > kLargestBody)
    return false;
  message.body.assign(length, 0);
  return length == 0 || ReceiveAll(socket, message.body.data(), length);
}

}  // namespace wine_peers
