// Zero-filling a work buffer only where it may be dirty. Each such buffer is
// paired with the high-water mark of what was written into it since its last
// fill: a writer notes how far it may have written (what it was allowed to
// write, not what it reports), and a fill clears the bytes below the mark.
// After a fill the whole buffer is zero, as after a fill of all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tlmpu {

// Bytes up to offset `end` of the buffer may have been written.
inline void NoteWritten(uint32_t* dirtyEnd, size_t end) {
  if (end > *dirtyEnd)
    *dirtyEnd = static_cast<uint32_t>(end);
}

// Zero-fills the buffer below its mark; all of it is zero afterwards.
inline void FillDirty(void* buffer, uint32_t* dirtyEnd) {
  std::memset(buffer, 0, *dirtyEnd);
  *dirtyEnd = 0;
}

// Zero-fills the buffer from offset `from` up to its mark; the bytes below
// `from` are left as they are (and stay dirty).
inline void FillDirtyFrom(char* buffer, uint32_t from, uint32_t* dirtyEnd) {
  if (*dirtyEnd <= from)
    return;
  std::memset(buffer + from, 0, *dirtyEnd - from);
  *dirtyEnd = from;
}

}  // namespace tlmpu
