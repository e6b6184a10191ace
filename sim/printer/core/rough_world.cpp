/*
 * Turns a seed into the choices of the rough world. All draws advance one state through Next, so
 * adding, dropping or reordering a draw changes every later choice of a run.
 */
#include "printer/core/rough_world.h"

#include <algorithm>
#include <string_view>

namespace simprinter {

bool RoughWorld::Any() const {
  for (const Latency& l : latency)
    if (l.baseMs != 0 || l.jitterMs != 0)
      return true;
  return splitPercent != 0 || joinPercent != 0 || trailPercent != 0 || partialWritePercent != 0 ||
         (busyPercent != 0 && busyMs != 0);
}

uint64_t RoughDice::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t RoughDice::UpTo(uint32_t bound) {
  // Widened before the + 1, since a bound of 0xFFFFFFFF would otherwise wrap to a division by
  // zero.
  return bound == 0 ? 0 : static_cast<uint32_t>(Next() % (uint64_t{bound} + 1));
}

bool RoughDice::Chance(uint32_t percent) {
  // 0 and 100 percent are settled without a draw, so they leave the sequence where it was.
  return percent != 0 && (percent >= 100 || Next() % 100 < percent);
}

std::vector<size_t> RoughDice::Cuts(size_t bytes) {
  std::vector<size_t> cuts;
  if (bytes < 2)
    return cuts;
  const uint32_t count = 1 + UpTo(2);
  // Gives 1 to bytes - 1, never an end of the reply; for 2 bytes each draw is 1 and the duplicates
  // collapse into one cut.
  for (uint32_t i = 0; i < count; ++i)
    cuts.push_back(1 + static_cast<size_t>(Next() % (bytes - 1)));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

std::vector<uint8_t> TrailingBytes(RoughDice& dice) {
  static constexpr std::string_view kTrails[] = {"\r\n", "\r\n\r\n", " \r\n", "  \r\n", "\n"};
  std::string_view trail = kTrails[dice.UpTo(std::size(kTrails) - 1)];
  return std::vector<uint8_t>(trail.begin(), trail.end());
}

}  // namespace simprinter
