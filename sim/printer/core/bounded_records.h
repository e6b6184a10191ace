// What a printer keeps of what reached it: only while its records are kept,
// and never more than a bound, so a printer polled for days does not grow.
#pragma once

#include <cstddef>
#include <vector>

namespace simprinter {

// Records a test may read back; a longer session keeps the newest ones.
inline constexpr size_t kMaxRecordedWrites = 65536;
inline constexpr size_t kMaxRecordedBytes = size_t{16} << 20;
inline constexpr size_t kMaxRecordedRequests = 65536;

// Drops the oldest records once there are more than `most`: half of them
// at a time, so appending stays cheap.
template <class T>
void KeepNewest(std::vector<T>& records, size_t most) {
  if (records.size() > most)
    records.erase(records.begin(),
                  records.begin() + static_cast<std::ptrdiff_t>(records.size() - most / 2));
}

// After an engine took a request: its log is kept within bounds, or dropped
// when the printer keeps no records.
template <class T>
void TrimRecords(bool keep, std::vector<T>& records, size_t most) {
  if (!keep)
    records.clear();
  else
    KeepNewest(records, most);
}

}  // namespace simprinter
