/*
 * Maps HANDLE values to shared kernel objects in one process-wide table guarded by the recursive
 * machine lock. InsertHandle adds an entry and counts it on the object; CloseHandle removes it and
 * runs the object's close hooks.
 */
#include "kernel_objects.h"

#include <map>

#include "faults.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kCloseHandle("CloseHandle", ERROR_INVALID_HANDLE);

struct HandleTable {
  uintptr_t next = 0x1000;
  std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};
HandleTable& Table() {
  static HandleTable table;
  return table;
}
ResetHook resetHandles([] {
  // Objects may close other handles as they go; take them out first.
  auto objects = std::move(Table().objects);
  Table() = HandleTable();
  // Destructors run against the fresh table, so closing an old handle from one cannot disturb this
  // map.
  objects.clear();
});
}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  uintptr_t value = Table().next;
  // Values run 0x1000, 0x1004 and so on, not reused before a reset, so a closed handle cannot name
  // a newer object.
  Table().next += 4;
  ++object->handles;
  Table().objects[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = Table().objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == Table().objects.end() ? nullptr : it->second;
}

size_t OpenKernelHandles() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return Table().objects.size();
}

}  // namespace winsim

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  // Outlives the guard below, so a final release here destroys the object after that guard has
  // gone.
  std::shared_ptr<winsim::KernelObject> closing;
  {
    std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
    auto& objects = winsim::Table().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(object));
    winsim::LogCall("CloseHandle", it == objects.end() ? "(invalid)" : it->second->Kind());
    if (auto error = winsim::kCloseHandle.Fault()) {  // the handle stays open
      SetLastError(*error);
      return FALSE;
    }
    if (it == objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    closing = std::move(it->second);
    objects.erase(it);
    closing->OnClose();
    // With two handles to one object, the first close leaves 1 and skips the hook; the second
    // reaches 0.
    if (--closing->handles == 0)
      closing->OnLastHandleClosed();
  }
  return TRUE;  // the object goes when its last reference does
}
