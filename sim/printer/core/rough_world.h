// The rough world: how far a printer (and the peer in front of it) departs
// from a polite one. Real printers answer late and by varying amounts, a
// stream hands a reply out in pieces cut anywhere or runs two replies into
// one read, a printer may follow a document with a line end or blanks, a
// network library may take only part of a write and a port monitor may be
// busy for a while. Everything is off by default; every choice is drawn
// from a seeded sequence, so a run repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simprinter {

// The kinds of answer a printer gives, each with its own latency.
enum class AnswerKind : size_t {
  kDeviceId = 0,  // the IEEE 1284 device ID (a control request, not a reply)
  kZuza,          // a bare ZUZA reply
  kIvec,          // an IVEC response document
  kPliReport,     // the status report a printer sends unasked before PLI data
};
inline constexpr size_t kAnswerKinds = 4;
// "deviceId", "zuza", "ivec", "pliReport": the names machine files and the
// Windows test peers give the kinds, in AnswerKind order.
inline constexpr const char* kAnswerKindNames[kAnswerKinds] = {"deviceId", "zuza", "ivec",
                                                               "pliReport"};

// An answer comes baseMs plus 0 to jitterMs (drawn each time) after the
// request; answers keep the order of their requests.
struct Latency {
  uint32_t baseMs = 0;
  uint32_t jitterMs = 0;
};

struct RoughWorld {
  uint64_t seed = 1;
  Latency latency[kAnswerKinds];
  // Chances in percent, each drawn per reply (or per write).
  uint32_t splitPercent = 0;  // the reply is cut at 1 to 3 random bytes: a read stops at a cut
  uint32_t joinPercent = 0;   // a read that reaches the end of the reply before runs on into it
  uint32_t trailPercent = 0;  // an IVEC document is followed by a line end (CR LF, blanks)
  uint32_t trailAlonePercent = 50;   // ...which come as a reply of their own
  uint32_t partialWritePercent = 0;  // network library: a write takes 1 to n-1 of its n bytes
  uint32_t busyPercent = 0;          // port monitor: a write finds the device busy...
  uint32_t busyMs = 0;               // ...for this long

  // Whether anything departs from the polite printer.
  bool Any() const;
  Latency& Of(AnswerKind kind) { return latency[static_cast<size_t>(kind)]; }
  const Latency& Of(AnswerKind kind) const { return latency[static_cast<size_t>(kind)]; }
};

// The seeded sequence the choices are drawn from (splitmix64: the same on
// every compiler and platform).
class RoughDice {
 public:
  explicit RoughDice(uint64_t seed = 1) : state_(seed) {}
  uint64_t Next();
  // 0 to `bound` inclusive.
  uint32_t UpTo(uint32_t bound);
  // True with a chance of `percent` in 100.
  bool Chance(uint32_t percent);
  uint32_t Draw(const Latency& latency) { return latency.baseMs + UpTo(latency.jitterMs); }
  // 1 to 3 ascending cut offsets inside a reply of `bytes` (none below 2 bytes).
  std::vector<size_t> Cuts(size_t bytes);

 private:
  uint64_t state_;
};

// What a printer may send after a document: a line end, after blanks or not.
std::vector<uint8_t> TrailingBytes(RoughDice& dice);

}  // namespace simprinter
