#include "tools/tlmpu/printer_queries.h"

#include <cstring>
#include <vector>

#include "tools/tlmpu/host.h"
#include "tools/tlmpu/wait_notice.h"

namespace tlmpu_tool {
namespace {

constexpr uint32_t kDeviceIdBufferSize = 4096;
constexpr uint32_t kZuzaValueSize = 16384;  // a PLI value, the longest, is 8194 characters
constexpr uint8_t kStatusNoError = 0x08;    // the nFault line is high
constexpr uint8_t kStatusSelected = 0x10;
constexpr uint8_t kStatusPaperEmpty = 0x20;

}  // namespace

TextAnswer AskText(PortHandle* handle, TextExport query, const char* call, uint32_t bufferSize) {
  std::vector<char> buffer(bufferSize, '\0');
  uint32_t length = 0;
  TextAnswer answer;
  WaitNotice notice(call);
  if (query(handle, buffer.data(), bufferSize, &length) != 0)
    answer.value = std::string(buffer.data(), strnlen(buffer.data(), bufferSize));
  else
    answer.error = LastError();
  return answer;
}

TextAnswer AskDeviceId(PortHandle* handle) {
  std::vector<uint8_t> buffer(kDeviceIdBufferSize, 0);
  uint32_t count = 0;
  TextAnswer answer;
  WaitNotice notice("puDeviceID");
  if (puDeviceID(handle, buffer.data(), kDeviceIdBufferSize, &count) != 0) {
    const char* text = reinterpret_cast<const char*>(buffer.data());
    answer.value = std::string(text, strnlen(text, kDeviceIdBufferSize));
  } else {
    answer.error = LastError();
  }
  return answer;
}

ZuzaAnswer AskZuza(PortHandle* handle, const std::string& field) {
  std::vector<char> buffer(kZuzaValueSize, '\0');
  ZuzaAnswer answer;
  WaitNotice notice("pulowGetZUZALong");
  if (pulowGetZUZALong(handle, field.c_str(), buffer.data(), kZuzaValueSize, &answer.length) != 0)
    answer.value = std::string(buffer.data(), strnlen(buffer.data(), kZuzaValueSize));
  else
    answer.error = LastError();
  return answer;
}

PortStatusAnswer AskPortStatus(PortHandle* handle) {
  uint8_t status[4] = {};
  uint32_t count = 0;
  PortStatusAnswer answer;
  WaitNotice notice("puGetStatus");
  if (puGetStatus(handle, status, sizeof status, &count) != 0 && count >= 1)
    answer.status = status[0];
  else
    answer.error = LastError();
  return answer;
}

// For example, 0x18 reads "selected, no error" and 0x30 reads "selected, paper empty, error",
// since a clear 0x08 bit means an error.
std::string DescribePortStatus(uint8_t status) {
  std::string text = (status & kStatusSelected) != 0 ? "selected" : "not selected";
  if ((status & kStatusPaperEmpty) != 0)
    text += ", paper empty";
  text += (status & kStatusNoError) != 0 ? ", no error" : ", error";
  return text;
}

}  // namespace tlmpu_tool
