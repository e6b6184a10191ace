// The simulated kernel's handle table. Every kernel object (event, mutex,
// file mapping, device file) is a KernelObject behind a HANDLE value; closing
// the last handle destroys the object.
#pragma once

#include <memory>

#include "platform/win32.h"

namespace winsim {

struct KernelObject {
  virtual ~KernelObject() = default;
  virtual const char* Kind() const = 0;
  // Whether WaitForSingleObject accepts it (a file mapping is not waitable).
  virtual bool Waitable() const { return true; }
  // Waitable objects say whether a wait on them would end now.
  virtual bool IsSignalled() const { return false; }
  // Called once a wait on the object has ended signalled (auto-reset events,
  // mutex ownership).
  virtual void OnWaitSatisfied() {}
  // Called by CloseHandle as the handle goes (a device file cancels its
  // outstanding requests here). A machine reset drops objects without it:
  // the records their callers passed in may be gone by then.
  virtual void OnClose() {}
  // Called by CloseHandle when this process's last handle to the object
  // has gone. The object itself may live on (a mutex owned by a live
  // thread does).
  virtual void OnLastHandleClosed() {}

  uint32_t handles = 0;  // handles to it in the handle table; kept by InsertHandle and CloseHandle
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

}  // namespace winsim
