// A simulated Windows machine as a machine file describes it: the Windows
// version and the printers, with what they answer and how they misbehave.
// docs/MACHINE_FILES.md documents the file; machine_file.h reads it and
// machine_builder.h turns it into the simulated machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// How the printer's protocol engine misbehaves, for the requests named.
struct AnswerMisbehaviour {
  std::string request = "status";  // IVEC: "startJob", "modeShift", "endJob" or "status"
  uint32_t times = 1;              // requests it applies to in turn; 0: all from now on
  bool silent = false;
  bool answerNg = false;
  uint32_t emptyRepliesFirst = 0;
  uint32_t otherAnswersFirst = 0;
  std::string otherAnswer;  // empty: the engine's choice
  uint32_t lengthExcess = 0;
  uint32_t padTo = 0;
  uint32_t delayMs = 0;
};

// The rough world's switchboard of one printer and the peer in front of it
// (sim/printer/core/rough_world.h has the meaning of each).
struct RoughSwitches {
  uint64_t seed = 1;
  // Base and jitter of device ID, ZUZA, IVEC and PLI report answers.
  uint32_t latencyBaseMs[4] = {};
  uint32_t latencyJitterMs[4] = {};
  uint32_t splitPercent = 0;
  uint32_t joinPercent = 0;
  uint32_t trailPercent = 0;
  uint32_t trailAlonePercent = 50;
  uint32_t partialWritePercent = 0;
  uint32_t busyPercent = 0;
  uint32_t busyMs = 0;
};

struct Misbehaviour {
  bool unplugged = false;
  std::optional<RoughSwitches> rough;  // listed nowhere, opens nothing
  std::optional<uint32_t> writeDelayMs;
  bool writeNeverCompletes = false;
  std::optional<uint32_t> readDelayMs;
  bool readNeverCompletes = false;
  size_t replyChunkBytes = 0;  // 0: each reply in one piece
  std::vector<ControlFailure> failControls;
  std::vector<AnswerMisbehaviour> answers;
};

// A change of the printer at a moment of the machine's clock, for `watch`.
struct TimelineEvent {
  uint32_t atMs = 0;  // after the machine starts
  std::vector<std::pair<std::string, std::string>> fields;
  std::optional<std::string> leadText;
  std::optional<std::string> deviceId;
  std::optional<uint8_t> portStatus;
  std::optional<bool> plugged;
};

enum class PortKind { kUsb, kNetwork, kMonitorUsb, kQsMonitorUsb };
enum class Protocol { kNone, kZuza, kIvec };

// The print spooler's printer for a port.
struct SpoolerEntry {
  std::string name;  // the printer's spooler name
  std::string port;  // its port field; empty: the printer's port
  bool bidi = true;  // bidirectional support enabled
  bool offline = false;
};

struct PrinterDescription {
  std::string port;  // "USB001", "TLVKNP_OFFICE", "USBPRN01", "QSUSBPRN01"
  PortKind kind = PortKind::kUsb;
  std::string deviceId;      // without the IEEE 1284 length prefix
  std::string serialNumber;  // USB: the device instance part of its device path
  uint8_t portStatus = 0x18;
  Protocol protocol = Protocol::kNone;
  std::vector<std::pair<std::string, std::string>> fields;  // ZUZA fields it answers
  std::optional<std::string> leadText;                      // what precedes every ZUZA reply
  std::optional<std::string> pliData;                       // the data characters of its PLI value
  // The status report it sends unasked, first of all it sends (the PLI gate reads it).
  std::optional<std::string> pendingStatusReport;
  bool statusReportAsIvec = false;  // as an IVEC status response, not raw
  std::vector<VendorReply> vendorReplies;
  std::vector<ScriptedReply> replies;
  Misbehaviour misbehaviour;
  std::optional<SpoolerEntry> spooler;
  std::vector<TimelineEvent> timeline;
};

struct MachineDescription {
  std::string source;       // the file it came from, or the built-in machine's name
  std::string description;  // free text from the file
  WindowsVersion windows;
  uint32_t codePage = 1252;  // the ANSI code page, Windows-1252 or Windows-1251
  std::vector<PrinterDescription> printers;
  // Ports of the spooler's port list beyond the printers' own ("LPT1:").
  std::vector<std::string> spoolerPorts;
  bool coarseTick = false;  // the tick moves in steps of 15.625 ms
};

}  // namespace simmachine
