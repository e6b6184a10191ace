#include "base/heap_block.h"

#include "platform/win32.h"

namespace tlmpu {

void* AllocZeroed(size_t bytes) {
  return GlobalAlloc(GPTR, bytes);
}

void* AllocUnfilled(size_t bytes) {
  return GlobalAlloc(GMEM_FIXED, bytes);
}

void FreeBlock(void* block) {
  if (block != nullptr)
    GlobalFree(block);
}

}  // namespace tlmpu
