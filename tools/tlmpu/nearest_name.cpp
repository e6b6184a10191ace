/*
 * Measures the edit distance from the typed name to each candidate and keeps the smallest, the
 * earlier candidate winning a tie.
 */
#include "tools/tlmpu/nearest_name.h"

#include <algorithm>

namespace tlmpu_tool {
namespace {

// Levenshtein distance in a single row: `diagonal` saves the previous row's left neighbour before
// it is overwritten.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string NearestName(const std::string& typed, const std::vector<std::string>& candidates) {
  std::string best;
  size_t bestDistance = 0;
  for (const std::string& candidate : candidates) {
    size_t distance = EditDistance(typed, candidate);
    if (best.empty() || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // Up to 8 typed characters allow 2 edits, 9 allow 3, 12 allow 4. With no candidates `best` is
  // still empty.
  const size_t allowed = std::max<size_t>(2, typed.size() / 3);
  return bestDistance <= allowed ? best : "";
}

}  // namespace tlmpu_tool
