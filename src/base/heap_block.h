// The library's memory: blocks from the process heap, released by the module
// that took them.
#pragma once

#include <cstddef>

namespace tlmpu {

// A zero-filled block of `bytes`, or null when the heap refuses.
void* AllocZeroed(size_t bytes);
// A block of `bytes` holding whatever the heap left there, or null when the
// heap refuses: for a caller that writes every byte itself, where filling
// it first would be wasted work.
void* AllocUnfilled(size_t bytes);
// Releases a block from AllocZeroed or AllocUnfilled; null is accepted.
void FreeBlock(void* block);

}  // namespace tlmpu
