// The state of the cross-process port lock, probed from outside: which port
// mutexes exist and which bits the session's shared port table holds. Taking
// nothing, so probing never makes a port look busy to anyone else.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/tlmpu/bytes_text.h"

namespace tlmpu_tool {

// The table's own view of one port kind: port numbers whose bits are set.
struct PortTableBits {
  std::vector<int> parallel;  // LPTn
  std::vector<int> serial;    // COMn
  bool infrared = false;      // IR
  std::vector<int> usb;       // USBnnn
  std::vector<int> ieee1394;  // TLVK1394_nnn
};

// Decodes the 156-byte table.
PortTableBits DecodePortTable(const Bytes& table);

struct PortLockEntry {
  enum class State {
    kHeld,            // its port mutex exists (and its table bit, for a USB port)
    kHeldNoTableBit,  // a USB port's mutex exists, its bit is clear in this session's table
    kStaleBit,        // its table bit is set but no port mutex exists
  };
  std::string port;       // "USB001", "USB001:", "TLVKNP_OFFICE"
  std::string mutexName;  // empty for a stale bit with no name of its own
  State state = State::kHeld;
  std::string tableBit;  // "USB 1"; empty when the kind has no bit
};

struct PortLockPicture {
  std::vector<PortLockEntry> entries;  // ports not free, in probing order
  size_t probedNames = 0;
  std::optional<Bytes> table;  // nullopt: no process of this session holds it
  PortTableBits bits;
};

// Probes every port name the lock knows (LPT, COM, IR, USB and 1394 ports,
// with and without a trailing ':'), `extraPorts`, and every port the spooler
// lists (network ports among them); each name once.
PortLockPicture ProbePortLock(const std::vector<std::string>& extraPorts);

// Why `port` is in use, for the hint of PU_ERR_PORT_IN_USE.
std::string ExplainPortInUse(const std::string& port);

// One line per state, for readable output.
std::string DescribeState(PortLockEntry::State state);

}  // namespace tlmpu_tool
