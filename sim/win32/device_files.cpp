// Device interface paths and the files opened on them.
//
// Behaviour chosen for CreateFileA on a device path:
// - Only OPEN_EXISTING opens a device; any other disposition fails with
//   ERROR_INVALID_PARAMETER. A path with no device attached (never attached,
//   or unplugged) fails with ERROR_FILE_NOT_FOUND.
// - Share modes are checked as Windows checks them: an open fails with
//   ERROR_SHARING_VIOLATION when an open file of the device does not share
//   the access asked for, or the new share mode does not cover the access of
//   an open file. Share mode 0 is therefore exclusive both ways.
// - Without FILE_FLAG_OVERLAPPED the file's I/O is synchronous: each call
//   runs the virtual clock until its request completes.
// - Closing a file completes its pending requests with
//   ERROR_OPERATION_ABORTED before the handle goes.
#include "device_files.h"

#include <algorithm>
#include <map>

#include "faults.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kCreateFileA("CreateFileA", ERROR_NO_SYSTEM_RESOURCES);

struct DriverState {
  std::map<std::string, std::shared_ptr<UsbPrintDevice>> attached;  // by upper-case path
  std::map<std::string, uint64_t> opens;                            // by upper-case path
  std::vector<std::weak_ptr<DeviceFile>> files;                     // in open order
};
DriverState& State() {
  static DriverState state;
  return state;
}
ResetHook resetDriver([] { State() = DriverState(); });

std::string PathKey(const std::string& path) {
  std::string key = path;
  for (char& c : key)
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return key;
}

// The live files, pruned of those that have gone.
std::vector<std::shared_ptr<DeviceFile>> LiveFiles() {
  std::vector<std::shared_ptr<DeviceFile>> live;
  auto& files = State().files;
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const std::weak_ptr<DeviceFile>& weak) {
                               auto file = weak.lock();
                               if (!file || file->closed)
                                 return true;
                               live.push_back(std::move(file));
                               return false;
                             }),
              files.end());
  return live;
}

bool Conflicts(const DeviceFile& open, DWORD access, DWORD share) {
  bool wantsRead = (access & GENERIC_READ) != 0, wantsWrite = (access & GENERIC_WRITE) != 0;
  bool hasRead = (open.access & GENERIC_READ) != 0, hasWrite = (open.access & GENERIC_WRITE) != 0;
  return (wantsRead && !(open.share & kFileShareRead)) ||
         (wantsWrite && !(open.share & kFileShareWrite)) ||
         (hasRead && !(share & kFileShareRead)) || (hasWrite && !(share & kFileShareWrite));
}
}  // namespace

void DeviceFile::OnClose() {
  closed = true;
  ReportCancelled(*this);
  CompleteAllRequests(*this, ERROR_OPERATION_ABORTED);
}

void CancelThreadRequests(std::thread::id thread) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  for (auto& file : LiveFiles())
    CancelRequestsOf(*file, thread);
}

std::shared_ptr<DeviceFile> FindDeviceFile(HANDLE handle) {
  return FindHandleAs<DeviceFile>(handle);
}

std::vector<std::shared_ptr<DeviceFile>> FilesOf(const UsbPrintDevice* device) {
  std::vector<std::shared_ptr<DeviceFile>> files;
  for (auto& file : LiveFiles())
    if (file->device.get() == device)
      files.push_back(file);
  return files;
}

void AttachUsbPrintDevice(const std::string& devicePath, std::shared_ptr<UsbPrintDevice> device) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  DetachUsbPrintDevice(devicePath);
  State().attached[PathKey(devicePath)] = std::move(device);
}

void DetachUsbPrintDevice(const std::string& devicePath) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = State().attached.find(PathKey(devicePath));
  if (it == State().attached.end())
    return;
  std::shared_ptr<UsbPrintDevice> device = std::move(it->second);
  State().attached.erase(it);
  for (auto& file : FilesOf(device.get())) {
    file->device = nullptr;
    CompleteAllRequests(*file, ERROR_DEVICE_NOT_CONNECTED);
  }
}

uint64_t UsbDeviceOpens(const std::string& devicePath) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = State().opens.find(PathKey(devicePath));
  return it == State().opens.end() ? 0 : it->second;
}

size_t UsbDeviceOpenFiles(const std::string& devicePath) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = State().attached.find(PathKey(devicePath));
  return it == State().attached.end() ? 0 : FilesOf(it->second.get()).size();
}

}  // namespace winsim

extern "C" HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD shareMode,
                                     LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                                     DWORD flags, HANDLE templateFile) {
  using namespace winsim;
  LogCall("CreateFileA", std::string(path ? path : "(null)") + "," + HexValue(access) + "," +
                             std::to_string(shareMode) + "," + std::to_string(disposition) + "," +
                             HexValue(flags));
  (void)attributes;
  (void)templateFile;
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  if (auto error = kCreateFileA.Fault(path ? path : "")) {
    SetLastError(*error);
    return INVALID_HANDLE_VALUE;
  }
  if (path == nullptr || disposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string key = PathKey(path);
  auto it = State().attached.find(key);
  if (it == State().attached.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  for (auto& open : FilesOf(it->second.get())) {
    if (Conflicts(*open, access, shareMode)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  auto file = std::make_shared<DeviceFile>();
  file->device = it->second;
  file->path = path;
  file->access = access;
  file->share = shareMode;
  file->overlappedIo = (flags & FILE_FLAG_OVERLAPPED) != 0;
  LiveFiles();  // the list keeps no closed file, however many were opened
  State().files.push_back(file);
  ++State().opens[key];
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(std::move(file));
}
