// The library's memory: zero-filled blocks from the process heap, released by
// the module that took them.
#pragma once

#include <cstddef>

namespace tlmpu {

// A zero-filled block of `bytes`, or null when the heap refuses.
void* AllocZeroed(size_t bytes);
// Releases a block from AllocZeroed; null is accepted.
void FreeBlock(void* block);

}  // namespace tlmpu
