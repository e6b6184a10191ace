/*
 * Explains who holds which port by comparing two sources: the session's shared port table, with a
 * bit per port, and the named mutexes that exist. ProbePortLock decodes the table, then tries the
 * mutex of each name in kTableKinds, of the infrared port, and of the ports given or listed by the
 * spooler. A mutex with its bit is held, a mutex without it is held from outside the session's
 * table, and a bit without a mutex is stale. ExplainPortInUse asks the same question for a single
 * port and words the answer as a message.
 */
#include "tools/tlmpu/port_lock_report.h"

#include <cstdio>
#include <set>

#include "tools/tlmpu/host.h"
#include "tools/tlmpu/port_mutex_name.h"

namespace tlmpu_tool {
namespace {

// The table is a run of 32-bit words: 0 parallel, 1 serial, 2 infrared, 3 to 6 USB, 7 to 10 1394.
// Four words give the last two kinds 128 bits each, for ports 0 to 127.
constexpr size_t kParallelWord = 0, kSerialWord = 1, kInfraredWord = 2;
constexpr size_t kUsbWords = 3, k1394Words = 7, kWordsPerKind = 4;

// Assembles a little-endian word. A word beyond the end of a short table reads as 0, so its ports
// count as having no bit set.
uint32_t Word(const Bytes& table, size_t index) {
  size_t at = index * 4;
  if (at + 4 > table.size())
    return 0;
  return uint32_t{table[at]} | uint32_t{table[at + 1]} << 8 | uint32_t{table[at + 2]} << 16 |
         uint32_t{table[at + 3]} << 24;
}

// Numbers run on across the words: for USB, bit 1 of table word 4 is w = 1, bit = 1, so port 33.
std::vector<int> SetBits(const Bytes& table, size_t firstWord, size_t words) {
  std::vector<int> numbers;
  for (size_t w = 0; w < words; ++w)
    for (int bit = 0; bit < 32; ++bit)
      if ((Word(table, firstWord + w) >> bit) & 1u)
        numbers.push_back(static_cast<int>(w * 32) + bit);
  return numbers;
}

bool Contains(const std::vector<int>& numbers, int number) {
  for (int n : numbers)
    if (n == number)
      return true;
  return false;
}

// Pads with zeros to `digits`: "USB", 1, 3 gives "USB001"; "LPT", 1, 1 gives "LPT1".
std::string Numbered(const char* prefix, int number, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*d", prefix, digits, number);
  return text;
}

// A port kind of the table: how its names are made and where its bits are.
struct TableKind {
  const char* prefix;
  // Both ends are included. A set bit outside the range is decoded but gets no entry in the
  // picture.
  int first, last, digits;
  bool colonForm;  // the name may carry a trailing ':'
  const char* bitLabel;
  // Names the list of PortTableBits that belongs to this kind, so that one loop can serve all
  // four.
  std::vector<int> PortTableBits::*bits;
};

const TableKind kTableKinds[] = {
    {"LPT", 1, 3, 1, true, "LPT", &PortTableBits::parallel},
    {"COM", 1, 9, 1, true, "COM", &PortTableBits::serial},
    {"USB", 0, 127, 3, true, "USB", &PortTableBits::usb},
    {"TLVK1394_", 0, 127, 3, false, "1394", &PortTableBits::ieee1394},
};

}  // namespace

PortTableBits DecodePortTable(const Bytes& table) {
  PortTableBits bits;
  for (int n : SetBits(table, kParallelWord, 1))
    bits.parallel.push_back(n);
  for (int n : SetBits(table, kSerialWord, 1))
    bits.serial.push_back(n);
  // Of this word only the lowest bit counts.
  bits.infrared = (Word(table, kInfraredWord) & 1u) != 0;
  bits.usb = SetBits(table, kUsbWords, kWordsPerKind);
  bits.ieee1394 = SetBits(table, k1394Words, kWordsPerKind);
  return bits;
}

PortLockPicture ProbePortLock(const std::vector<std::string>& extraPorts) {
  // Held until the return, so the table and the mutexes are read under the same guard and can be
  // compared.
  ShareGuardHold guard;
  PortLockPicture picture;
  // Without a table the bit lists stay empty, and any LPT, COM, USB or 1394 mutex found is
  // reported as held with no table bit.
  picture.table = ReadSharedPortTable();
  if (picture.table)
    picture.bits = DecodePortTable(*picture.table);

  std::set<std::string> probed;
  // Gives the mutex name if that mutex exists. Each name tried is counted and remembered, found or
  // not; one for which PortMutexName returns nothing is not looked up.
  auto probe = [&](const std::string& port) {
    ++picture.probedNames;
    probed.insert(port);
    std::string mutex = PortMutexName(port);
    return !mutex.empty() && NamedMutexExists(mutex) ? std::optional<std::string>(mutex)
                                                     : std::nullopt;
  };

  for (const TableKind& kind : kTableKinds) {
    const std::vector<int>& bits = picture.bits.*kind.bits;
    for (int n = kind.first; n <= kind.last; ++n) {
      std::string name = Numbered(kind.prefix, n, kind.digits);
      std::string bitLabel = std::string(kind.bitLabel) + " " + std::to_string(n);
      bool bitSet = Contains(bits, n);
      bool anyHolder = false;
      // Each spelling has a mutex of its own, so both can yield an entry, under the same bit
      // label.
      for (const std::string& port : {name, name + ":"}) {
        if (port != name && !kind.colonForm)
          continue;
        if (auto mutex = probe(port)) {
          anyHolder = true;
          auto state = bitSet ? PortLockEntry::State::kHeld : PortLockEntry::State::kHeldNoTableBit;
          picture.entries.push_back({port, *mutex, state, bitLabel});
        }
      }
      // Stale only if neither spelling has a mutex: with the bit of USB 1 set and a mutex for
      // "USB001:" alone, the picture has one held entry and no stale one.
      if (bitSet && !anyHolder)
        picture.entries.push_back({name, "", PortLockEntry::State::kStaleBit, bitLabel});
    }
  }
  // The infrared port has one name and one bit.
  for (const std::string& port : {std::string("IR"), std::string("IR:")}) {
    if (auto mutex = probe(port))
      picture.entries.push_back({port, *mutex,
                                 picture.bits.infrared ? PortLockEntry::State::kHeld
                                                       : PortLockEntry::State::kHeldNoTableBit,
                                 "IR"});
  }
  // The label "IR" is given only to the entries made just above, so finding it means that a mutex
  // of either spelling exists.
  bool irHeld = false;
  for (const PortLockEntry& entry : picture.entries)
    irHeld = irHeld || entry.tableBit == "IR";
  if (picture.bits.infrared && !irHeld)
    picture.entries.push_back({"IR", "", PortLockEntry::State::kStaleBit, "IR"});

  // Then the ports named and the spooler's (network ports among them), each
  // name once.
  std::vector<std::string> others = extraPorts;
  for (const std::string& port : SpoolerPortNames())
    others.push_back(port);
  for (const std::string& port : others) {
    // Skips the names covered by the loops above as well as repeats within this list, since
    // probe() records each one it tries. The comparison is by exact spelling.
    if (probed.count(port) != 0)
      continue;
    // No table bit is looked up for these ports, so the label stays empty and an existing mutex
    // alone makes them held.
    if (auto mutex = probe(port))
      picture.entries.push_back({port, *mutex, PortLockEntry::State::kHeld, ""});
  }
  return picture;
}

std::string DescribeState(PortLockEntry::State state) {
  switch (state) {
    case PortLockEntry::State::kHeld:
      return "held";
    case PortLockEntry::State::kHeldNoTableBit:
      return "held, table bit clear (the holder is in another session)";
    case PortLockEntry::State::kStaleBit:
      return "stale: table bit set, no port mutex";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

std::string ExplainPortInUse(const std::string& port) {
  ShareGuardHold guard;
  // "USB001" and "USB001:" have mutexes of their own but share a table bit.
  std::string other =
      !port.empty() && port.back() == ':' ? port.substr(0, port.size() - 1) : port + ":";
  // The spelling asked for comes first, so it is the one named if both are open. For "USB001:" the
  // second try is "USB001", whose holder blocks the port through the shared bit.
  for (const std::string& form : {port, other}) {
    std::string mutex = PortMutexName(form);
    if (NamedMutexExists(mutex))
      return "the port mutex " + mutex + " exists: another handle, in this or another process, " +
             "has " + form + " open (`tlmpu locks` lists every holder)";
  }
  return "no port mutex of " + port +
         " exists, so the session's port table holds its bit: a stale bit left by a process " +
         "that ended without closing; it goes when the last process holding a USB port closes " +
         "it (`tlmpu locks` shows the table)";
}

}  // namespace tlmpu_tool
