// Mutexes: CreateMutexA, ReleaseMutex and the wait that takes ownership.
//
// A named mutex is shared with every process of the machine through its host
// file (host_namespace.h). Ownership across processes is an open-file-
// description lock on the file's first byte, which the kernel drops when the
// owning process dies. Within a process ownership belongs to one thread and
// is recursive, as on Windows; an unnamed mutex has only this part.
//
// The file's first byte is 1 while the mutex is owned. Only the owner writes
// it, so a new owner that finds it set knows that the last owner went without
// ReleaseMutex: that wait returns WAIT_ABANDONED and owns the mutex.
//
// As on Windows, ownership belongs to the thread, not to a handle: closing
// handles does not release it. A mutex owned by a live thread outlives its
// last handle in this process while another process holds the object (that
// process's waits go on waiting); when no other process does, the object
// goes with the handle, as on Windows, and the name is free again. A mutex
// is abandoned only when its owner thread ends (or its process: the host
// drops the lock) without releasing it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <map>
#include <thread>
#include <vector>

#include "clock.h"
#include "faults.h"
#include "host_namespace.h"
#include "host_wait.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {

const FaultableEntry kCreateMutexA("CreateMutexA", ERROR_NO_SYSTEM_RESOURCES);
const FaultableEntry kReleaseMutex("ReleaseMutex", ERROR_NOT_OWNER);

using SteadyClock = std::chrono::steady_clock;

constexpr off_t kOwnedFlagOffset = 0;
constexpr auto kPollStep = std::chrono::milliseconds(1);

class MutexObject;

// The mutexes each thread of this process owns, so that its end abandons
// them and an owned mutex outlives its handles. Taken after a mutex's own
// lock, never before it.
struct OwnerTable {
  std::mutex lock;
  std::map<std::thread::id, std::vector<std::shared_ptr<MutexObject>>> owned;
};
OwnerTable& Owners() {
  static auto* table = new OwnerTable;  // never destroyed: threads end as the process exits
  return *table;
}

void NoteOwner(std::shared_ptr<MutexObject> mutex) {
  WatchThisThread();
  std::lock_guard<std::mutex> guard(Owners().lock);
  Owners().owned[std::this_thread::get_id()].push_back(std::move(mutex));
}

// The table's reference, for the caller to drop outside the mutex's lock.
std::shared_ptr<MutexObject> ForgetOwner(std::thread::id owner, const MutexObject* mutex) {
  std::lock_guard<std::mutex> guard(Owners().lock);
  auto it = Owners().owned.find(owner);
  if (it == Owners().owned.end())
    return nullptr;
  auto& list = it->second;
  for (auto entry = list.begin(); entry != list.end(); ++entry) {
    if (entry->get() == mutex) {
      std::shared_ptr<MutexObject> kept = std::move(*entry);
      list.erase(entry);
      if (list.empty())
        Owners().owned.erase(it);
      return kept;
    }
  }
  return nullptr;
}

std::vector<std::shared_ptr<MutexObject>> TakeOwnedBy(std::thread::id owner) {
  std::lock_guard<std::mutex> guard(Owners().lock);
  auto it = Owners().owned.find(owner);
  if (it == Owners().owned.end())
    return {};
  auto list = std::move(it->second);
  Owners().owned.erase(it);
  return list;
}

class MutexObject : public HostWaitObject, public std::enable_shared_from_this<MutexObject> {
 public:
  explicit MutexObject(std::unique_ptr<HostObjectFile> file) : file_(std::move(file)) {}
  const char* Kind() const override { return "mutex"; }

  // Time-outs: 0 tries once; INFINITE blocks in real time until the owner
  // (a thread here or another process) gives the mutex up or dies; any other
  // value polls every millisecond of real time until it is used up. A wait
  // that times out also moves the virtual clock to the end of its time-out,
  // as a wait on an event does; a wait that succeeds leaves the clock alone.
  DWORD WaitOnHost(DWORD milliseconds) override {
    const uint64_t virtualStart = Now();
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(lock_);
    if (taken_ && owner_ == self) {
      ++recursion_;
      return WAIT_OBJECT_0;
    }
    while (taken_) {
      if (milliseconds == INFINITE) {
        freed_.wait(lock);
      } else if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && taken_) {
        lock.unlock();
        return TimedOut(virtualStart, milliseconds);
      }
    }
    taken_ = true;  // claimed: other threads here wait on `freed_`, not on the host
    owner_ = self;
    recursion_ = 0;
    lock.unlock();
    DWORD result = file_ ? ClaimHostOwnership(milliseconds, deadline) : WAIT_OBJECT_0;
    lock.lock();
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
      recursion_ = 1;
      NoteOwner(shared_from_this());
      if (abandoned_)
        result = WAIT_ABANDONED;
      abandoned_ = false;
      return result;
    }
    Free();
    lock.unlock();
    return result == WAIT_TIMEOUT ? TimedOut(virtualStart, milliseconds) : result;
  }

  // False when the calling thread does not own the mutex.
  bool Release() {
    std::shared_ptr<MutexObject> dropped;  // outlives the lock below
    std::lock_guard<std::mutex> lock(lock_);
    if (!taken_ || owner_ != std::this_thread::get_id() || recursion_ == 0)
      return false;
    if (--recursion_ > 0)
      return true;
    if (file_)
      GiveUpHostOwnership();
    dropped = ForgetOwner(owner_, this);
    Free();
    return true;
  }

  // The owner thread has ended without releasing: the next owner's wait
  // returns WAIT_ABANDONED.
  void Abandon() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!taken_ || owner_ != std::this_thread::get_id() || recursion_ == 0)
      return;
    if (file_) {
      struct flock unlock = OwnershipRange(F_UNLCK);  // the owned byte stays set
      fcntl(file_->fd(), F_OFD_SETLK, &unlock);
    }
    abandoned_ = true;
    Free();
  }

  // Ownership survives the handles. Only while another process holds the
  // object can anyone still wait for it; otherwise it goes now.
  void OnLastHandleClosed() override {
    std::thread::id owner;
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (!taken_ || recursion_ == 0)
        return;
      owner = owner_;
    }
    if (file_ && !file_->ReleaseNameUnlessShared())
      return;
    ForgetOwner(owner, this);  // the caller of CloseHandle still holds a reference
  }

  // For a mutex just created owned; nobody else can hold it yet.
  bool TakeInitialOwnership() { return WaitOnHost(0) == WAIT_OBJECT_0; }

 private:
  static DWORD TimedOut(uint64_t virtualStart, DWORD milliseconds) {
    AdvanceClockTo(virtualStart + milliseconds);
    return WAIT_TIMEOUT;
  }

  static struct flock OwnershipRange(short type) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kOwnedFlagOffset;
    range.l_len = 1;
    return range;
  }

  DWORD ClaimHostOwnership(DWORD milliseconds, SteadyClock::time_point deadline) {
    const int fd = file_->fd();
    struct flock range = OwnershipRange(F_WRLCK);
    for (;;) {
      if (fcntl(fd, milliseconds == INFINITE ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0)
        break;
      if (errno == EINTR)
        continue;
      if (errno != EAGAIN && errno != EACCES) {
        SetLastError(ErrorFromErrno(errno));
        return WAIT_FAILED;
      }
      if (SteadyClock::now() >= deadline)
        return WAIT_TIMEOUT;
      std::this_thread::sleep_for(kPollStep);
    }
    unsigned char owned = 0;
    bool abandoned = pread(fd, &owned, 1, kOwnedFlagOffset) == 1 && owned != 0;
    owned = 1;
    if (pwrite(fd, &owned, 1, kOwnedFlagOffset) != 1) {
      SetLastError(ErrorFromErrno(errno));
      struct flock unlock = OwnershipRange(F_UNLCK);
      fcntl(fd, F_OFD_SETLK, &unlock);
      return WAIT_FAILED;
    }
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  void GiveUpHostOwnership() {
    const unsigned char owned = 0;
    // Should the write fail, the next owner sees the mutex abandoned: the
    // safe side of the mistake.
    (void)pwrite(file_->fd(), &owned, 1, kOwnedFlagOffset);
    struct flock unlock = OwnershipRange(F_UNLCK);
    fcntl(file_->fd(), F_OFD_SETLK, &unlock);
  }

  // With `lock_` held.
  void Free() {
    taken_ = false;
    owner_ = std::thread::id();
    recursion_ = 0;
    freed_.notify_all();
  }

  std::unique_ptr<HostObjectFile> file_;  // null for an unnamed mutex
  std::mutex lock_;
  std::condition_variable freed_;
  bool taken_ = false;  // a thread of this process owns the mutex or is claiming it
  std::thread::id owner_;
  uint32_t recursion_ = 0;
  bool abandoned_ = false;  // its last owner here ended without releasing it
};

ThreadExitHook abandonOwnedMutexes([] {
  for (auto& mutex : TakeOwnedBy(std::this_thread::get_id()))
    mutex->Abandon();
});

ResetHook resetOwners([] {
  std::map<std::thread::id, std::vector<std::shared_ptr<MutexObject>>> owned;
  {
    std::lock_guard<std::mutex> guard(Owners().lock);
    owned.swap(Owners().owned);
  }
});

}  // namespace

bool NamedMutexExists(const std::string& name) {
  HostObjectPath path = ResolveObjectName(name, kHostKindMutex);
  NamespaceLock lock(path.root);
  return lock.ok() && HostObjectHeld(path);
}

}  // namespace winsim

using winsim::MutexObject;

// A name held by a file mapping fails with ERROR_INVALID_HANDLE, as on
// Windows. For an existing mutex `initialOwner` is ignored, as on Windows.
extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner,
                                      LPCSTR name) {
  (void)attributes;
  const std::string objectName = name != nullptr ? name : "";
  winsim::LogCall("CreateMutexA", std::to_string(initialOwner ? 1 : 0) + "," + objectName);
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  if (auto error = winsim::kCreateMutexA.Fault(objectName))
    return winsim::FailWithError(*error);
  if (objectName.empty()) {
    auto mutex = std::make_shared<MutexObject>(nullptr);
    if (initialOwner)
      mutex->TakeInitialOwnership();
    SetLastError(ERROR_SUCCESS);
    return winsim::InsertHandle(mutex);
  }
  return winsim::CreateNamedObject(
      objectName, winsim::kHostKindMutex, winsim::kHostKindMapping,
      [&](winsim::HostHold& hold) -> std::shared_ptr<winsim::KernelObject> {
        auto mutex = std::make_shared<MutexObject>(std::move(hold.file));
        if (!hold.existed && initialOwner && !mutex->TakeInitialOwnership())
          return nullptr;  // its error is set
        return mutex;
      });
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  winsim::LogCall("ReleaseMutex");
  if (auto error = winsim::kReleaseMutex.Fault()) {
    SetLastError(*error);
    return FALSE;
  }
  auto object = winsim::FindHandleAs<MutexObject>(mutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!object->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
