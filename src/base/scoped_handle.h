// Scope guards for system objects one function creates and releases: a
// local event, a mapping and its view. The handle record's own fields stay
// plain; DestroyPortHandle releases them.
#pragma once

#include "platform/win32.h"

namespace tlmpu {

// Closes a kernel object handle at the end of the scope unless released.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (handle_ != nullptr)
      CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE get() const { return handle_; }
  // Hands the handle on; the guard then closes nothing.
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  HANDLE handle_;
};

// Unmaps a view of a file mapping at the end of the scope.
class ScopedView {
 public:
  explicit ScopedView(void* view) : view_(view) {}
  ~ScopedView() {
    if (view_ != nullptr)
      UnmapViewOfFile(view_);
  }
  ScopedView(const ScopedView&) = delete;
  ScopedView& operator=(const ScopedView&) = delete;

  void* get() const { return view_; }

 private:
  void* view_;
};

}  // namespace tlmpu
