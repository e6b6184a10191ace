#include "host_namespace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {

constexpr char kGlobalPrefix[] = "Global\\";
constexpr char kLocalPrefix[] = "Local\\";
constexpr size_t kMaxPath = 260;  // MAX_PATH
// Encoded names longer than this are cut and completed with a hash of the
// whole name, so any Windows name fits in a host file name.
constexpr size_t kMaxEncodedName = 200;
constexpr size_t kKeptOfLongName = 160;

const char* ConfiguredRoot() {
  const char* configured = std::getenv("TLMPU_SIM_OBJECTS");
  return configured != nullptr && configured[0] != '\0' ? configured : nullptr;
}

// Where the roots of this user's simulated machines go: the temporary
// directory ($TMPDIR, else /tmp).
std::string UserBase() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tlmpu-sim-" +
         std::to_string(getuid());
}

std::string DefaultRoot() {
  if (const char* configured = ConfiguredRoot())
    return configured;
  return UserBase();
}

struct NamespaceState {
  std::string root = DefaultRoot();
  uint32_t session = 0;
};
NamespaceState& State() {
  static NamespaceState state;
  return state;
}
// The root is the test process's choice and survives a reset; the session does not.
ResetHook resetSession([] { State().session = 0; });

// Never destroyed: objects in the handle table may outlive other statics at exit.
std::map<std::string, std::weak_ptr<KernelObject>>& LiveObjects() {
  static auto* objects = new std::map<std::string, std::weak_ptr<KernelObject>>;
  return *objects;
}

// The namespace locks this process holds, by root; guarded by MachineLock.
struct HeldLock {
  int fd = -1;
  int depth = 0;
};
std::map<std::string, HeldLock>& HeldLocks() {
  static auto* locks = new std::map<std::string, HeldLock>;
  return *locks;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

uint64_t Fnv1a64(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text)
    hash = (hash ^ c) * 0x100000001b3ull;
  return hash;
}

// Letters, digits, '-' and '_' stand for themselves; every other byte
// (including '%' and '.') becomes %XX, so distinct names never meet and the
// kind suffix after the '.' is unambiguous.
std::string EncodeName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_';
    if (plain) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  if (encoded.size() > kMaxEncodedName) {
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
    encoded = encoded.substr(0, kKeptOfLongName) + hash;
  }
  return encoded;
}

// True when no description of the open file `fd` but possibly this one holds
// a flock(); leaves `fd` locked exclusively in that case.
bool TakeExclusiveIfUnheld(int fd) {
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

void SetNamedObjectRoot(const std::string& directory) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().root = directory.empty() ? DefaultRoot() : directory;
}

std::string UseMachineNamedObjectRoot(const std::string& machine) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().root = ConfiguredRoot() != nullptr ? ConfiguredRoot()
                                             : UserBase() + "-machine-" + EncodeName(machine);
  return State().root;
}

std::string NamedObjectRoot() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().root;
}

void SetSessionId(uint32_t session) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().session = session;
}

uint32_t SessionId() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().session;
}

// The name is converted to UTF-16 in a buffer of MAX_PATH + 1 characters,
// the prefix included.
std::optional<DWORD> RefusedObjectName(const std::string& name) {
  if (name.size() > kMaxPath)
    return ERROR_FILENAME_EXCED_RANGE;
  size_t start = 0;
  if (StartsWith(name, kGlobalPrefix))
    start = sizeof kGlobalPrefix - 1;
  else if (StartsWith(name, kLocalPrefix))
    start = sizeof kLocalPrefix - 1;
  if (name.find('\\', start) != std::string::npos)
    return ERROR_PATH_NOT_FOUND;
  return std::nullopt;
}

// Windows compares the prefixes exactly as written here.
HostObjectPath ResolveObjectName(const std::string& name, const char* kind) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  HostObjectPath path;
  path.root = State().root;
  std::string local = name;
  if (StartsWith(name, kGlobalPrefix)) {
    path.directory = path.root + "/global";
    local = name.substr(sizeof kGlobalPrefix - 1);
  } else {
    path.directory = path.root + "/session-" + std::to_string(State().session);
    if (StartsWith(name, kLocalPrefix))
      local = name.substr(sizeof kLocalPrefix - 1);
  }
  path.file = path.directory + "/" + EncodeName(local) + "." + kind;
  return path;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    default:
      return ERROR_NO_SYSTEM_RESOURCES;
  }
}

NamespaceLock::NamespaceLock(const std::string& root, bool createRoot)
    : machine_(MachineLock()), root_(root) {
  HeldLock& held = HeldLocks()[root_];
  if (held.depth > 0) {
    ++held.depth;
    return;
  }
  if (createRoot) {
    std::error_code ignored;
    std::filesystem::create_directories(root_, ignored);
  }
  int fd = open((root_ + "/namespace.lock").c_str(),
                O_RDWR | O_CLOEXEC | (createRoot ? O_CREAT : 0), 0600);
  while (fd >= 0 && flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR)
      continue;
    int error = errno;
    close(fd);
    fd = -1;
    errno = error;
  }
  if (fd < 0) {
    error_ = ErrorFromErrno(errno);
    HeldLocks().erase(root_);
    return;
  }
  held.fd = fd;
  held.depth = 1;
}

NamespaceLock::~NamespaceLock() {
  if (!ok())
    return;
  auto it = HeldLocks().find(root_);
  if (--it->second.depth == 0) {
    close(it->second.fd);  // drops the lock
    HeldLocks().erase(it);
  }
}

HostObjectFile::~HostObjectFile() {
  NamespaceLock lock(path_.root, /*createRoot=*/false);
  // Turning our shared lock into an exclusive one succeeds only when no one
  // else holds the object; then it goes, as a Windows object does when its
  // last handle closes. Mapped views keep their memory: it is the unlinked
  // file's.
  if (lock.ok() && TakeExclusiveIfUnheld(fd_)) {
    struct stat ours, named;
    if (fstat(fd_, &ours) == 0 && stat(path_.file.c_str(), &named) == 0 &&
        ours.st_dev == named.st_dev && ours.st_ino == named.st_ino) {
      unlink(path_.file.c_str());
    }
  }
  close(fd_);
}

// The same test as the destructor's: our shared lock turns exclusive only
// when nobody else holds the file. A conversion that fails has dropped our
// lock (flock converts by unlocking first), so it is taken again; under the
// namespace lock nobody holds the file exclusively, so that succeeds.
bool HostObjectFile::ReleaseNameUnlessShared() {
  NamespaceLock lock(path_.root, /*createRoot=*/false);
  if (!lock.ok())
    return false;
  if (!TakeExclusiveIfUnheld(fd_)) {
    flock(fd_, LOCK_SH | LOCK_NB);
    return false;
  }
  struct stat ours, named;
  if (fstat(fd_, &ours) == 0 && stat(path_.file.c_str(), &named) == 0 &&
      ours.st_dev == named.st_dev && ours.st_ino == named.st_ino) {
    unlink(path_.file.c_str());
  }
  ForgetLiveNamedObject(path_.file);
  return true;
}

HostHold HoldHostObject(const HostObjectPath& path, bool create) {
  HostHold hold;
  int fd = open(path.file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    if (!TakeExclusiveIfUnheld(fd)) {
      // Held elsewhere. Only holds are taken outside the namespace lock, so
      // a shared lock is granted at once.
      if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        hold.error = ErrorFromErrno(errno);
        close(fd);
        return hold;
      }
      hold.file = std::make_unique<HostObjectFile>(path, fd);
      hold.existed = true;
      return hold;
    }
    // Left behind by a process that died: the object is gone.
    close(fd);
    unlink(path.file.c_str());
  } else if (errno != ENOENT) {
    hold.error = ErrorFromErrno(errno);
    return hold;
  }
  if (!create) {
    hold.error = ERROR_FILE_NOT_FOUND;
    return hold;
  }
  std::error_code ignored;
  std::filesystem::create_directories(path.directory, ignored);
  fd = open(path.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0) {
    hold.error = ErrorFromErrno(errno);
    if (fd >= 0) {
      close(fd);
      unlink(path.file.c_str());
    }
    return hold;
  }
  hold.file = std::make_unique<HostObjectFile>(path, fd);
  return hold;
}

size_t HeldNamedObjects() {
  std::string root = NamedObjectRoot();
  NamespaceLock lock(root, /*createRoot=*/false);
  if (!lock.ok())
    return 0;
  size_t held = 0;
  std::error_code error;
  for (const auto& space : std::filesystem::directory_iterator(root, error)) {
    if (!space.is_directory())
      continue;
    for (const auto& object : std::filesystem::directory_iterator(space.path(), error)) {
      HostObjectPath path{root, space.path().string(), object.path().string()};
      held += HostObjectHeld(path) ? 1 : 0;
    }
  }
  return held;
}

bool HostObjectHeld(const HostObjectPath& path) {
  int fd = open(path.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool held = !TakeExclusiveIfUnheld(fd);
  close(fd);
  return held;
}

std::shared_ptr<KernelObject> FindLiveNamedObject(const std::string& hostFile) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = LiveObjects().find(hostFile);
  if (it == LiveObjects().end())
    return nullptr;
  auto object = it->second.lock();
  if (!object)
    LiveObjects().erase(it);
  return object;
}

void RememberLiveNamedObject(const std::string& hostFile,
                             const std::shared_ptr<KernelObject>& object) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  LiveObjects()[hostFile] = object;
}

void ForgetLiveNamedObject(const std::string& hostFile) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  LiveObjects().erase(hostFile);
}

std::string UsePrivateNamedObjectRoot() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  static std::string root;
  static pid_t creator = 0;
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                          "/tlmpu-sim-" + std::to_string(getuid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("tlmpu sim: cannot make a private named-object root");
      std::abort();
    }
    root = pattern;
    creator = getpid();
    // A forked child (a death test) shares the directory; only its creator removes it.
    std::atexit([] {
      if (creator == getpid()) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
      }
    });
  }
  State().root = root;
  return root;
}

HANDLE FailWithError(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace winsim
