// A simulated Windows machine as a machine file describes it: the Windows
// version and the printers, with what they answer and how they misbehave.
// docs/MACHINE_FILES.md documents the file; machine_file.h reads it and
// machine_builder.h turns it into the simulated machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simmachine {

using Bytes = std::vector<uint8_t>;

struct WindowsVersion {
  std::string name;  // "Windows XP", or "Windows 5.1" for a version given by number
  uint32_t major = 5;
  uint32_t minor = 1;
  uint32_t platformId = 2;  // 1: the 95/98/Me family, 2: the NT family
  uint32_t build = 2600;
};

// A reply the printer sends when a write carries `trigger`.
struct ScriptedReply {
  Bytes trigger;  // empty: every write
  Bytes reply;
  uint32_t delayMs = 0;
  uint32_t times = 0;  // 0: every time
};

struct VendorReply {
  uint8_t request = 0;
  uint16_t value = 0;
  Bytes reply;
};

struct ControlFailure {
  uint32_t code = 0;   // class driver control code
  uint32_t error = 0;  // the Win32 error it fails with
};

struct Misbehaviour {
  bool unplugged = false;  // listed nowhere, opens nothing
  std::optional<uint32_t> writeDelayMs;
  bool writeNeverCompletes = false;
  std::optional<uint32_t> readDelayMs;
  bool readNeverCompletes = false;
  size_t replyChunkBytes = 0;  // 0: each reply in one piece
  std::vector<ControlFailure> failControls;
};

struct PrinterDescription {
  std::string port;          // "USB001"
  std::string deviceId;      // without the IEEE 1284 length prefix
  std::string serialNumber;  // the device instance part of its USB device path
  uint8_t portStatus = 0x18;
  std::vector<VendorReply> vendorReplies;
  std::vector<ScriptedReply> replies;
  Misbehaviour misbehaviour;
};

struct MachineDescription {
  std::string source;       // the file it came from, or the built-in machine's name
  std::string description;  // free text from the file
  WindowsVersion windows;
  std::vector<PrinterDescription> printers;
};

}  // namespace simmachine
