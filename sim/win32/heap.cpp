// GlobalAlloc / GlobalFree over the host heap, counting live blocks so tests
// can see leaks, and failing a chosen allocation on purpose.
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
struct HeapState {
  std::unordered_set<void*> live;
  uint64_t allocations = 0;
  uint64_t failAt = 0;  // allocation number that fails, 0 for none
};
HeapState& State() {
  static HeapState state;
  return state;
}
// Live blocks survive a reset on purpose: a leak stays visible.
ResetHook resetHeap([] {
  State().allocations = 0;
  State().failAt = 0;
});
}  // namespace

size_t LiveHeapBlocks() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().live.size();
}

uint64_t HeapAllocations() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().allocations;
}

void FailNthAllocation(uint64_t n) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().failAt = n == 0 ? 0 : State().allocations + n;
}

}  // namespace winsim

// Every block is zero-filled, whatever the flags: the library always asks for
// zero-filled blocks, and a caller that forgets the flag gets no garbage.
extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  auto& state = winsim::State();
  ++state.allocations;
  if (winsim::CallLogEnabled())
    winsim::LogCall("GlobalAlloc", std::to_string(flags) + "," + std::to_string(bytes));
  if (state.failAt != 0 && state.allocations == state.failAt) {
    state.failAt = 0;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  state.live.insert(block);
  return block;
}

// Returns null on success and the block itself when it is not a live block.
extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("GlobalFree");
  if (block == nullptr)
    return nullptr;
  if (winsim::State().live.erase(block) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
  }
  std::free(block);
  return nullptr;
}
