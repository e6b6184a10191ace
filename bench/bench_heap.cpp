#include "bench_heap.h"

#include <cstdlib>

#include "platform/win32.h"

namespace tlmpu_bench {
namespace {

// Plain counts: the benchmarks run on one thread, and a locked increment
// would be measured with every heap call.
uint64_t allocations = 0;
uint64_t releases = 0;

}  // namespace

uint64_t HeapAllocationCount() {
  return allocations;
}

uint64_t HeapReleaseCount() {
  return releases;
}

}  // namespace tlmpu_bench

// Zero-filled like GPTR whatever the flags, as the simulated heap does.
extern "C" HGLOBAL WINAPI GlobalAlloc(UINT, size_t bytes) {
  ++tlmpu_bench::allocations;
  void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (block == nullptr)
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
  if (block != nullptr) {
    ++tlmpu_bench::releases;
    std::free(block);
  }
  return nullptr;
}
