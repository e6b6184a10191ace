// The process heap of the benchmark binary: GlobalAlloc and GlobalFree served
// by malloc (calloc for GMEM_ZEROINIT) and free, with a count of the calls.
//
// The simulated heap keeps a lock and a set of live blocks for the leak and
// fault tests; that bookkeeping is the simulation's cost, not the library's,
// so the benchmark defines the two calls itself. The executable's definitions
// take the place of the simulated ones for every module of the process.
#pragma once

#include <cstdint>

namespace tlmpu_bench {

uint64_t HeapAllocationCount();
uint64_t HeapReleaseCount();

}  // namespace tlmpu_bench
