// Where named kernel objects live on the Linux host, so that they are shared
// by every process of the simulated machine.
//
// Layout under the root directory:
//   namespace.lock          flock()ed exclusively around every create, open,
//                           close and existence check, so check-then-create is
//                           atomic across processes
//   global/                 names with the "Global\" prefix
//   session-<n>/            names with "Local\" or no prefix, for session n
// Each object is one file, "<encoded name>.<kind>". A process that holds
// handles to the object keeps the file open with a shared flock(); the object
// exists while anyone holds that lock, and the kernel drops it when a process
// dies. A file nobody holds is stale and is replaced by the next creator.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kernel_objects.h"
#include "platform/win32.h"

namespace winsim {

// Host file name kinds: a name belongs to one object, and a mutex and a
// mapping of the same name collide as they do on Windows.
inline constexpr const char* kHostKindMutex = "mutex";
inline constexpr const char* kHostKindMapping = "mapping";

struct HostObjectPath {
  std::string root;  // for the namespace lock
  std::string directory;
  std::string file;  // full path of the object's host file
};

// Why Windows refuses `name` for a named object, if it does: longer than
// MAX_PATH characters, ERROR_FILENAME_EXCED_RANGE; a '\' after the
// namespace prefix names a directory of the object namespace that does not
// exist, ERROR_PATH_NOT_FOUND.
std::optional<DWORD> RefusedObjectName(const std::string& name);

// The host path of `name` (with its namespace prefix, if any) in the current
// session, for objects of `kind`.
HostObjectPath ResolveObjectName(const std::string& name, const char* kind);

// Holds the namespace lock of `root`, and the machine lock, for its
// lifetime. Blocks while another process holds it. Nests within a process, so
// a hold may be given up (and its file removed) while the lock is held.
// `ok()` is false when the lock file cannot be opened; without
// `createRoot`, also when the root is gone (removed at exit, say).
class NamespaceLock {
 public:
  explicit NamespaceLock(const std::string& root, bool createRoot = true);
  ~NamespaceLock();
  NamespaceLock(const NamespaceLock&) = delete;
  NamespaceLock& operator=(const NamespaceLock&) = delete;
  bool ok() const { return error_ == ERROR_SUCCESS; }
  DWORD error() const { return error_; }

 private:
  std::unique_lock<std::recursive_mutex> machine_;
  std::string root_;
  DWORD error_ = ERROR_SUCCESS;
};

// This process's hold on one named object's host file. Destroying it gives
// the hold up and removes the file when no process holds it any more.
class HostObjectFile {
 public:
  HostObjectFile(HostObjectPath path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~HostObjectFile();
  HostObjectFile(const HostObjectFile&) = delete;
  HostObjectFile& operator=(const HostObjectFile&) = delete;
  int fd() const { return fd_; }
  const HostObjectPath& path() const { return path_; }
  // When no other process holds the object, removes its name now, while
  // this hold lives on (a mutex whose last handle closed while a live thread
  // owns it): the next creator of the name makes a new object. False, with
  // nothing changed, when another process holds it.
  bool ReleaseNameUnlessShared();

 private:
  HostObjectPath path_;
  int fd_;
};

struct HostHold {
  std::unique_ptr<HostObjectFile> file;  // null on failure
  bool existed = false;                  // the object was held by someone before
  DWORD error = ERROR_SUCCESS;           // why `file` is null
};

// Takes a hold on the object at `path`: joins it when someone holds it, else
// (with `create`) makes a fresh empty file, replacing a stale one. Without
// `create`, a missing object fails with ERROR_FILE_NOT_FOUND. The caller
// holds the namespace lock.
HostHold HoldHostObject(const HostObjectPath& path, bool create);

// Whether any process, this one included, holds the object at `path`. The
// caller holds the namespace lock.
bool HostObjectHeld(const HostObjectPath& path);

// The Win32 error for a failed host call's errno.
DWORD ErrorFromErrno(int error);

// Objects this process has open, by host file path, so that a second handle
// to the same name shares the object as on Windows. Guarded by MachineLock.
std::shared_ptr<KernelObject> FindLiveNamedObject(const std::string& hostFile);
void RememberLiveNamedObject(const std::string& hostFile,
                             const std::shared_ptr<KernelObject>& object);
void ForgetLiveNamedObject(const std::string& hostFile);

// Null with `error` as the thread's last error.
HANDLE FailWithError(DWORD error);

// Creating a named object, shared by mutexes and mappings. A name Windows
// refuses fails first (RefusedObjectName). A second handle
// in this process shares the live object, with ERROR_ALREADY_EXISTS.
// Otherwise, under the namespace lock, a name held by an object of
// `otherKind` is refused with ERROR_INVALID_HANDLE, the host file is held
// (made afresh when nobody holds it), and `make(hold)` builds the object from
// the hold, still under the lock; it returns null with its error set to
// fail. The last error is then ERROR_ALREADY_EXISTS when another process
// held the object, else ERROR_SUCCESS.
template <class Make>
HANDLE CreateNamedObject(const std::string& name, const char* kind, const char* otherKind,
                         Make make) {
  if (auto refused = RefusedObjectName(name))
    return FailWithError(*refused);
  HostObjectPath path = ResolveObjectName(name, kind);
  if (auto live = FindLiveNamedObject(path.file)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return InsertHandle(live);
  }
  NamespaceLock lock(path.root);
  if (!lock.ok())
    return FailWithError(lock.error());
  if (HostObjectHeld(ResolveObjectName(name, otherKind)))
    return FailWithError(ERROR_INVALID_HANDLE);
  HostHold hold = HoldHostObject(path, true);
  if (!hold.file)
    return FailWithError(hold.error);
  const bool existed = hold.existed;
  std::shared_ptr<KernelObject> object = make(hold);
  if (!object)
    return nullptr;
  RememberLiveNamedObject(path.file, object);
  HANDLE handle = InsertHandle(object);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace winsim
