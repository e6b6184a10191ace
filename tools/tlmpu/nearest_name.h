// The nearest of a list of names to a mistyped one, for "did you mean".
#pragma once

#include <string>
#include <vector>

namespace tlmpu_tool {

// The candidate closest to `typed` by edit distance, or "" when none is close
// enough to be what was meant (more than a third of its letters differ).
std::string NearestName(const std::string& typed, const std::vector<std::string>& candidates);

}  // namespace tlmpu_tool
