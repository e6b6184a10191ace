// GlobalAlloc / GlobalFree over the host heap, counting live blocks so tests
// can see leaks. Failing a chosen allocation is the fault switch's
// (faults.h): "fail the Nth allocation" is a fault on GlobalAlloc.
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "faults.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kGlobalAlloc("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY);
const FaultableEntry kGlobalFree("GlobalFree", ERROR_INVALID_HANDLE);
constexpr unsigned char kUnsetHeapByte = 0xA5;

// Live blocks survive a reset on purpose: a leak stays visible.
std::unordered_set<void*>& LiveBlocks() {
  static std::unordered_set<void*> live;
  return live;
}
}  // namespace

size_t LiveHeapBlocks() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return LiveBlocks().size();
}

uint64_t HeapAllocations() {
  return CallsOf(kGlobalAlloc.name());
}

void FailNthAllocation(uint64_t n) {
  if (n == 0)
    ClearFault(kGlobalAlloc.name());
  else
    FailNthCall(kGlobalAlloc.name(), n);
}

}  // namespace winsim

// Only GMEM_ZEROINIT gives zeros. Without it the block is filled with
// kUnsetHeapByte, where Windows gives whatever the heap held: a caller that
// forgets the flag reads garbage here too. Every block is fixed: the flags
// of movable blocks are not simulated (the pointer is the block).
extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  if (winsim::CallLogEnabled())
    winsim::LogCall("GlobalAlloc", std::to_string(flags) + "," + std::to_string(bytes));
  if (auto error = winsim::kGlobalAlloc.Fault()) {
    SetLastError(*error);
    return nullptr;
  }
  void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & GMEM_ZEROINIT) == 0)
    std::memset(block, winsim::kUnsetHeapByte, bytes);
  winsim::LiveBlocks().insert(block);
  return block;
}

// Returns null on success and the block itself when it is not a live block
// (or the call fails): the block then stays live.
extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("GlobalFree");
  if (auto error = winsim::kGlobalFree.Fault()) {
    SetLastError(*error);
    return block;
  }
  if (block == nullptr)
    return nullptr;
  if (winsim::LiveBlocks().erase(block) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
  }
  std::free(block);
  return nullptr;
}
