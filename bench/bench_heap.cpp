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

// Zero-filled only for GMEM_ZEROINIT, as the simulated heap and Windows do,
// so the benchmarks pay for the fills the library asks for and no others.
extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes) {
  ++tlmpu_bench::allocations;
  size_t size = bytes == 0 ? 1 : bytes;
  void* block = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(1, size) : std::malloc(size);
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
