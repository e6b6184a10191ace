// File mappings backed by the paging file: CreateFileMappingA,
// OpenFileMappingA, MapViewOfFile and UnmapViewOfFile.
//
// A named mapping is its host file (host_namespace.h), mapped MAP_SHARED, so
// its bytes are shared with every process that maps it. The creator starts
// from zeros; the object lives while any process holds a handle, and when the
// last handle closes its name goes, while views still mapped keep their
// memory (the unlinked file's), as on Windows. An unnamed mapping is an
// anonymous memory file of this process.
//
// Only what the library uses is simulated: mappings backed by the paging
// file, page protection PAGE_READWRITE, and views of the whole object from
// offset 0.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "faults.h"
#include "host_namespace.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {

const FaultableEntry kCreateFileMappingA("CreateFileMappingA", ERROR_COMMITMENT_LIMIT);
const FaultableEntry kOpenFileMappingA("OpenFileMappingA", ERROR_ACCESS_DENIED);
const FaultableEntry kMapViewOfFile("MapViewOfFile", ERROR_NOT_ENOUGH_MEMORY);
const FaultableEntry kUnmapViewOfFile("UnmapViewOfFile", ERROR_INVALID_ADDRESS);

class FileMappingObject : public KernelObject {
 public:
  FileMappingObject(std::string name, std::unique_ptr<HostObjectFile> file, int anonymousFd,
                    size_t size)
      : name_(std::move(name)), file_(std::move(file)), anonymousFd_(anonymousFd), size_(size) {}
  ~FileMappingObject() override {
    if (anonymousFd_ >= 0)
      close(anonymousFd_);
  }
  const char* Kind() const override { return "file mapping"; }
  bool Waitable() const override { return false; }
  const std::string& name() const { return name_; }
  int fd() const { return file_ ? file_->fd() : anonymousFd_; }
  size_t size() const { return size_; }

 private:
  std::string name_;
  std::unique_ptr<HostObjectFile> file_;  // named mappings
  int anonymousFd_;                       // unnamed mappings, else -1
  size_t size_;
};

// Views this process has mapped: base address to length.
std::map<void*, size_t>& Views() {
  static std::map<void*, size_t> views;
  return views;
}
ResetHook resetViews([] {
  for (const auto& [base, length] : Views())
    munmap(base, length);
  Views().clear();
});

std::optional<size_t> FileSize(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0)
    return std::nullopt;
  return static_cast<size_t>(status.st_size);
}

HANDLE InsertNamedMapping(const std::string& name, const HostObjectPath& path,
                          std::unique_ptr<HostObjectFile> file, size_t size) {
  auto mapping = std::make_shared<FileMappingObject>(name, std::move(file), -1, size);
  RememberLiveNamedObject(path.file, mapping);
  return InsertHandle(mapping);
}

HANDLE CreateUnnamedMapping(size_t size) {
  int fd = memfd_create("tlmpu-sim-mapping", MFD_CLOEXEC);
  if (fd < 0)
    return FailWithError(ErrorFromErrno(errno));
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return FailWithError(ERROR_NOT_ENOUGH_MEMORY);
  }
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(std::make_shared<FileMappingObject>("", nullptr, fd, size));
}

}  // namespace

size_t OpenMappedViews() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return Views().size();
}

std::optional<std::vector<uint8_t>> ReadNamedMapping(const std::string& name) {
  HostObjectPath path = ResolveObjectName(name, kHostKindMapping);
  NamespaceLock lock(path.root);
  if (!lock.ok() || !HostObjectHeld(path))
    return std::nullopt;
  int fd = open(path.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  std::vector<uint8_t> bytes(FileSize(fd).value_or(0));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  bytes.resize(done);
  return bytes;
}

}  // namespace winsim

using winsim::FileMappingObject;

// When the name exists already, the handle is to that object with its own
// size, whatever `sizeLow` asks, and the last error is ERROR_ALREADY_EXISTS,
// as on Windows; a name held by a mutex fails with ERROR_INVALID_HANDLE.
extern "C" HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes,
                                            DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                                            LPCSTR name) {
  (void)attributes;
  const std::string objectName = name != nullptr ? name : "";
  winsim::LogCall("CreateFileMappingA",
                  winsim::HexValue(protect) + "," + std::to_string(sizeLow) + "," + objectName);
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  if (auto error = winsim::kCreateFileMappingA.Fault(objectName))
    return winsim::FailWithError(*error);
  if (file != INVALID_HANDLE_VALUE)
    return winsim::FailWithError(ERROR_INVALID_HANDLE);
  const uint64_t size = (uint64_t{sizeHigh} << 32) | sizeLow;
  if (protect != PAGE_READWRITE || size == 0)
    return winsim::FailWithError(ERROR_INVALID_PARAMETER);
  if (objectName.empty())
    return winsim::CreateUnnamedMapping(size);

  return winsim::CreateNamedObject(
      objectName, winsim::kHostKindMapping, winsim::kHostKindMutex,
      [&](winsim::HostHold& hold) -> std::shared_ptr<winsim::KernelObject> {
        // A new host file is empty: growing it gives the zeros the creator starts from.
        if (!hold.existed && ftruncate(hold.file->fd(), static_cast<off_t>(size)) != 0) {
          SetLastError(ERROR_NOT_ENOUGH_MEMORY);
          return nullptr;
        }
        auto actualSize = winsim::FileSize(hold.file->fd());
        if (!actualSize) {
          SetLastError(winsim::ErrorFromErrno(errno));
          return nullptr;
        }
        return std::make_shared<FileMappingObject>(objectName, std::move(hold.file), -1,
                                                   *actualSize);
      });
}

// Every access opens the object for reading and writing; the access asked for
// applies to the views.
extern "C" HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name) {
  (void)inherit;
  const std::string objectName = name != nullptr ? name : "";
  winsim::LogCall("OpenFileMappingA", winsim::HexValue(access) + "," + objectName);
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  if (auto error = winsim::kOpenFileMappingA.Fault(objectName))
    return winsim::FailWithError(*error);
  if (objectName.empty())
    return winsim::FailWithError(ERROR_INVALID_PARAMETER);
  if (auto refused = winsim::RefusedObjectName(objectName))
    return winsim::FailWithError(*refused);
  winsim::HostObjectPath path = winsim::ResolveObjectName(objectName, winsim::kHostKindMapping);
  if (auto live = winsim::FindLiveNamedObject(path.file))
    return winsim::InsertHandle(live);
  winsim::NamespaceLock lock(path.root);
  if (!lock.ok())
    return winsim::FailWithError(lock.error());
  winsim::HostHold hold = winsim::HoldHostObject(path, false);
  if (!hold.file) {
    bool isMutex =
        hold.error == ERROR_FILE_NOT_FOUND &&
        winsim::HostObjectHeld(winsim::ResolveObjectName(objectName, winsim::kHostKindMutex));
    return winsim::FailWithError(isMutex ? ERROR_INVALID_HANDLE : hold.error);
  }
  auto size = winsim::FileSize(hold.file->fd());
  if (!size)
    return winsim::FailWithError(winsim::ErrorFromErrno(errno));
  return winsim::InsertNamedMapping(objectName, path, std::move(hold.file), *size);
}

// `bytes` 0 maps the whole object; more than its size fails with
// ERROR_ACCESS_DENIED as on Windows. A view without FILE_MAP_WRITE is
// read-only: writing through it faults, as on Windows.
extern "C" LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh,
                                       DWORD offsetLow, size_t bytes) {
  winsim::LogCall("MapViewOfFile", winsim::HexValue(access) + "," + std::to_string(bytes));
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  auto object = winsim::FindHandleAs<FileMappingObject>(mapping);
  if (auto error = winsim::kMapViewOfFile.Fault(object ? object->name() : ""))
    return winsim::FailWithError(*error);
  if (!object)
    return winsim::FailWithError(ERROR_INVALID_HANDLE);
  if (offsetHigh != 0 || offsetLow != 0)
    return winsim::FailWithError(ERROR_INVALID_PARAMETER);
  if (bytes > object->size())
    return winsim::FailWithError(ERROR_ACCESS_DENIED);
  const size_t length = bytes != 0 ? bytes : object->size();
  const int protection = (access & FILE_MAP_WRITE) != 0 ? PROT_READ | PROT_WRITE : PROT_READ;
  void* view = mmap(nullptr, length, protection, MAP_SHARED, object->fd(), 0);
  if (view == MAP_FAILED)
    return winsim::FailWithError(ERROR_NOT_ENOUGH_MEMORY);
  winsim::Views()[view] = length;
  return view;
}

extern "C" BOOL WINAPI UnmapViewOfFile(LPCVOID view) {
  winsim::LogCall("UnmapViewOfFile");
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  if (auto error = winsim::kUnmapViewOfFile.Fault()) {
    SetLastError(*error);
    return FALSE;
  }
  auto it = winsim::Views().find(const_cast<void*>(view));
  if (it == winsim::Views().end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  munmap(it->first, it->second);
  winsim::Views().erase(it);
  return TRUE;
}
