// The identity exports the way `info` and `status` ask them: each answer is
// either a value or the error code that the export left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tlmpu/tlmpu.h"

namespace tlmpu_tool {

struct TextAnswer {
  std::optional<std::string> value;
  uint32_t error = 0;  // the thread's last error when `value` is empty
};

// One of the text exports of shape (handle, buffer, size, length).
using TextExport = uint32_t(PU_CALL*)(PortHandle*, char*, uint32_t, uint32_t*);
// `call` names the export for the wait notice.
TextAnswer AskText(PortHandle* handle, TextExport query, const char* call,
                   uint32_t bufferSize = 1024);

// The device ID text; empty value with the error when puDeviceID fails.
TextAnswer AskDeviceId(PortHandle* handle);

// A ZUZA status query (pulowGetZUZALong): the value of the field `field`.
// `length` is what the export reported in its length argument (on
// PU_ERR_BUFFER_TOO_SMALL the value's length).
struct ZuzaAnswer {
  std::optional<std::string> value;
  uint32_t error = 0;
  uint32_t length = 0;
};
ZuzaAnswer AskZuza(PortHandle* handle, const std::string& field);

struct PortStatusAnswer {
  std::optional<uint8_t> status;
  uint32_t error = 0;
};
PortStatusAnswer AskPortStatus(PortHandle* handle);

// "selected, no error" and the like, from the LPT status bits.
std::string DescribePortStatus(uint8_t status);

}  // namespace tlmpu_tool
