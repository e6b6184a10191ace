#include "tools/tlmpu/error_names.h"

#include <cstdio>
#include <iterator>

#include "tlmpu/tlmpu.h"

namespace tlmpu_tool {
namespace {

// Fills the first two members of an entry from one word, so code and name cannot drift apart:
// PU_ERROR(TIMEOUT) becomes PU_ERR_TIMEOUT, "PU_ERR_TIMEOUT". The # and ## operators take the word
// as written, even if a header defines it as a macro.
#define PU_ERROR(code) PU_ERR_##code, "PU_ERR_" #code

const ErrorInfo kErrors[] = {
    {PU_ERROR(PORT_IN_USE), "the port is held by another handle, in this or another process",
     "see `tlmpu locks` for the lock that holds it"},
    {PU_ERROR(PORT_NOT_IN_USE), "the port was not held", ""},
    {PU_ERROR(LOCK_SETUP), "the port's lock objects cannot be set up",
     "the port name is of no lockable kind, or the system refuses the port mutex"},
    {PU_ERROR(MONITOR_IO), "a port monitor call failed", ""},
    {PU_ERROR(NO_MEMORY), "the library ran out of memory", ""},
    {PU_ERROR(UNSUPPORTED_PLATFORM), "not offered on this Windows generation",
     "Windows NT 4.0 is not supported; vendor requests and serial numbers need Windows 2000 or "
     "later"},
    {PU_ERROR(UNSUPPORTED_PORT), "the port name is of a kind not served here",
     "the library serves USBnnn ports (USBPRNnn on Windows 9x) and TLVKNP_name network ports"},
    {PU_ERROR(BIDI_DISABLED), "the printer's bidirectional support is switched off",
     "enable bidirectional support in the printer's port settings"},
    {PU_ERROR(PRINTER_OFFLINE), "the printer is set to work offline",
     "set the printer online in the spooler"},
    {PU_ERROR(INVALID_ARGUMENT), "an argument was refused", ""},
    {PU_ERROR(TIMEOUT), "the printer did not take the data in time",
     "is it busy, paused, or out of paper? --trace shows the transfer"},
    {PU_ERROR(FAILED), "a system call or backend step failed", "--trace shows the transfers"},
    {PU_ERROR(DEVICE_IO), "a USB transfer or control request failed", "--trace shows the request"},
    {PU_ERROR(DEVICE_OPEN), "the printer's device cannot be opened",
     "no printer is attached at that port; `tlmpu ports` lists the working ones"},
    {PU_ERROR(REQUEST_FAILED), "the printer did not complete the request",
     "--trace shows what went to the printer and what came back"},
    {PU_ERROR(BUFFER_TOO_SMALL), "the answer is empty or too long", ""},
    {PU_ERROR(COMMAND_SET_MISSING), "the printer does not announce the command set this needs",
     "`tlmpu info` shows the printer's command sets"},
    {PU_ERROR(PRINTER_BUSY), "the printer reports it is busy or not ready",
     "try again when the printer is idle"},
    {PU_ERROR(PLI_DOC_STATE), "the printer's status report refuses PLI (a document is pending)",
     "try again when the printer has finished its job"},
    {PU_ERROR(PLI_STATUS_20), "the printer's device ID shows STA:20 and refuses PLI",
     "try again when the printer is ready"},
};

#undef PU_ERROR

}  // namespace

// A linear search is enough for a table this short. The pointer refers to static data, so callers
// may keep it without owning it.
const ErrorInfo* FindError(uint32_t code) {
  for (const ErrorInfo& info : kErrors)
    if (info.code == code)
      return &info;
  return nullptr;
}

// The result is ten characters, padded with zeros: 5 gives "0x00000005". With its terminator it
// fits the buffer.
std::string HexCode(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

// The hex code is included even when the name is known, so that a message can be matched with logs
// that show only numbers.
std::string DescribeError(uint32_t code) {
  const ErrorInfo* info = FindError(code);
  if (info == nullptr)
    return "error " + HexCode(code);
  return std::string(info->name) + " (" + HexCode(code) + ")";
}

}  // namespace tlmpu_tool
