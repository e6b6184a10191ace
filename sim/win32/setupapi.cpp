// Device interfaces of the USB printer class. A device list is a snapshot of
// the interfaces configured when it was taken; an interface record points
// back into its list by index (kept in its Reserved field).
#include "machine.h"

#include <cstring>
#include <map>

#include "faults.h"
#include "machine.h"
#include "registry.h"
#include "usb_print_device.h"
#include "sim_internal.h"

namespace winsim {

const GUID kUsbPrintInterfaceClass = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

namespace {
const FaultableEntry kGetClassDevs("SetupDiGetClassDevsA", ERROR_NOT_ENOUGH_MEMORY);
const FaultableEntry kEnumInterfaces("SetupDiEnumDeviceInterfaces", ERROR_NOT_ENOUGH_MEMORY);
const FaultableEntry kDestroyList("SetupDiDestroyDeviceInfoList", ERROR_INVALID_HANDLE);
const FaultableEntry kOpenInterfaceKey("SetupDiOpenDeviceInterfaceRegKey", ERROR_ACCESS_DENIED);
const FaultableEntry kInterfaceDetail("SetupDiGetDeviceInterfaceDetailA", ERROR_NOT_ENOUGH_MEMORY);

// Rights that would let the caller change a key: a user's program gets
// none of them on a device interface key.
constexpr REGSAM kKeyWriteRights = 0x0002 | 0x0004 | 0x0020  // set value, create sub key, link
                                   | 0x00010000 | 0x00040000 | 0x00080000  // delete, DAC, owner
                                   | 0x10000000 | 0x40000000;  // generic all, generic write

// `interfaces` is the live configuration, `lists` the copies handed out to callers. Changing the
// first never alters a list that is already open.
struct SetupState {
  std::vector<UsbPrinterInterface> interfaces;
  uintptr_t nextList = 0x50001000;
  std::map<uintptr_t, std::vector<UsbPrinterInterface>> lists;
};
SetupState& State() {
  static SetupState state;
  return state;
}
// Drops open lists as well as the configuration and restarts the handle numbers, so a list taken
// after a reset can carry the same number as one from before it.
ResetHook resetSetup([] { State() = SetupState(); });

// A null class matches nothing. Comparing raw bytes works because a GUID has no padding between
// its fields.
bool SameGuid(const GUID* a, const GUID& b) {
  return a != nullptr && std::memcmp(a, &b, sizeof b) == 0;
}

// The pointer leads into the map and stays valid while other lists come and go, but not past the
// destruction of this list or a reset. Use it only under the machine lock.
std::vector<UsbPrinterInterface>* FindList(HDEVINFO list) {
  auto it = State().lists.find(reinterpret_cast<uintptr_t>(list));
  return it == State().lists.end() ? nullptr : &it->second;
}

// Reserved counts from 1, so a zeroed record is told apart from the first interface. With two
// interfaces in the list, 1 and 2 are accepted, while 0 and 3 give null. Null also stands for an
// unknown list, so a caller that needs to tell the two apart must check the list first.
const UsbPrinterInterface* FindInterface(HDEVINFO list, PSP_DEVICE_INTERFACE_DATA data) {
  auto* interfaces = FindList(list);
  if (interfaces == nullptr || data == nullptr || data->Reserved == 0 ||
      data->Reserved > interfaces->size())
    return nullptr;
  return &(*interfaces)[data->Reserved - 1];
}

// The closing zero is part of the stored data, as usual for REG_SZ: "USB" becomes 4 bytes, and a
// size query reports 4.
RegistryValue Text(const std::string& text) {
  RegistryValue value{REG_SZ, std::vector<BYTE>(text.begin(), text.end())};
  value.bytes.push_back(0);
  return value;
}
}  // namespace

void AddUsbPrinterInterface(const UsbPrinterInterface& device) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().interfaces.push_back(device);
}

// Paths need not be unique, so the loop goes on after a match and changes each entry with this
// path. False means that none had it. Only lists taken afterwards see the change.
bool SetUsbPrinterInterfacePresent(const std::string& devicePath, bool present) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  bool found = false;
  for (auto& device : State().interfaces) {
    if (device.devicePath == devicePath) {
      device.present = present;
      found = true;
    }
  }
  return found;
}

void ClearUsbPrinterInterfaces() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().interfaces.clear();
}

// A list counts until it is destroyed successfully; an injected failure of the destroy call leaves
// it counted.
size_t OpenDeviceLists() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().lists.size();
}

HDEVINFO WINAPI SimSetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent,
                                        DWORD flags) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  LogCall("SetupDiGetClassDevsA", HexValue(flags));
  (void)enumerator;
  (void)parent;
  if (auto error = kGetClassDevs.Fault()) {
    SetLastError(*error);
    return INVALID_HANDLE_VALUE;
  }
  if (classGuid == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Another class, or flags without DIGCF_DEVICEINTERFACE, still gives a valid but empty list. The
  // caller meets ERROR_NO_MORE_ITEMS at index 0 and has to destroy the list all the same.
  std::vector<UsbPrinterInterface> snapshot;
  if (SameGuid(classGuid, kUsbPrintInterfaceClass) && (flags & DIGCF_DEVICEINTERFACE) != 0) {
    for (const auto& device : State().interfaces)
      if (device.present || (flags & DIGCF_PRESENT) == 0)
        snapshot.push_back(device);
  }
  uintptr_t list = State().nextList;
  State().nextList += 4;
  State().lists[list] = std::move(snapshot);
  return reinterpret_cast<HDEVINFO>(list);
}

BOOL WINAPI SimSetupDiEnumDeviceInterfaces(HDEVINFO list, PSP_DEVINFO_DATA device,
                                           const GUID* classGuid, DWORD index,
                                           PSP_DEVICE_INTERFACE_DATA interfaceData) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  LogCall("SetupDiEnumDeviceInterfaces", std::to_string(index));
  if (auto error = kEnumInterfaces.Fault()) {
    SetLastError(*error);
    return FALSE;
  }
  (void)device;
  auto* interfaces = FindList(list);
  if (interfaces == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (interfaceData == nullptr || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // This error ends a caller's loop: with two interfaces, indexes 0 and 1 are served and 2 stops
  // here.
  if (!SameGuid(classGuid, kUsbPrintInterfaceClass) || index >= interfaces->size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  // Uses an error other than ERROR_NO_MORE_ITEMS, so a caller can tell one broken interface from
  // the end of the list. Later indexes can still be read.
  if ((*interfaces)[index].enumerationFails) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  interfaceData->InterfaceClassGuid = kUsbPrintInterfaceClass;
  interfaceData->Flags = 1;  // SPINT_ACTIVE
  // FindInterface takes the 1 off again.
  interfaceData->Reserved = index + 1;
  return TRUE;
}

BOOL WINAPI SimSetupDiDestroyDeviceInfoList(HDEVINFO list) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  LogCall("SetupDiDestroyDeviceInfoList");
  if (auto error = kDestroyList.Fault()) {  // the list stays
    SetLastError(*error);
    return FALSE;
  }
  // Interface records filled from this list become useless with it, since they hold only an index.
  // Keys opened through it live on, because they have their own values.
  if (State().lists.erase(reinterpret_cast<uintptr_t>(list)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HKEY WINAPI SimSetupDiOpenDeviceInterfaceRegKey(HDEVINFO list,
                                                PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                DWORD reserved, REGSAM access) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  LogCall("SetupDiOpenDeviceInterfaceRegKey", HexValue(access));
  if (auto error = kOpenInterfaceKey.Fault()) {
    SetLastError(*error);
    return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  const UsbPrinterInterface* found = FindInterface(list, interfaceData);
  // An unknown list ends up as ERROR_INVALID_PARAMETER here, as FindInterface does not tell it
  // from a bad record.
  if (found == nullptr || reserved != 0 || found->keyOpenFails) {
    SetLastError(found == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  // KEY_READ (0x20019) shares no bit with the mask and passes; KEY_WRITE (0x20006) is refused for
  // its 0x0002 and 0x0004.
  if ((access & kKeyWriteRights) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  RegistryValues values;
  // A property that is not configured is left out rather than stored empty, so querying it gives
  // ERROR_FILE_NOT_FOUND.
  if (found->portNumber) {
    RegistryValue number{REG_DWORD, std::vector<BYTE>(4)};
    std::memcpy(number.bytes.data(), &*found->portNumber, 4);
    values["Port Number"] = number;
  }
  if (found->vidPid)
    values["VID&PID"] = Text(*found->vidPid);
  if (found->baseName)
    values["Base Name"] = Text(*found->baseName);
  // The key takes over the values and must be closed with RegCloseKey. The access mask goes along
  // because the right to query is checked only when a value is read.
  return OpenRegistryKey(std::move(values), access);
}

// Checked in the order Windows checks them: the list (ERROR_INVALID_HANDLE),
// the interface (ERROR_INVALID_PARAMETER), the detail record, whose size
// field must be that of the 32-bit layout (a DWORD and one character: 5),
// as the 32-bit device-setup library demands, and which may be missing only
// with a size of 0 (ERROR_INVALID_USER_BUFFER), then its size
// (ERROR_INSUFFICIENT_BUFFER, with the size needed).
BOOL WINAPI SimSetupDiGetDeviceInterfaceDetailA(HDEVINFO list,
                                                PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                                                DWORD detailBytes, LPDWORD requiredBytes,
                                                PSP_DEVINFO_DATA device) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  LogCall("SetupDiGetDeviceInterfaceDetailA", std::to_string(detailBytes));
  if (auto error = kInterfaceDetail.Fault()) {
    SetLastError(*error);
    return FALSE;
  }
  (void)device;
  // Checked apart from the interface, as FindInterface returns null for both and the two cases
  // need different errors.
  if (FindList(list) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const UsbPrinterInterface* found = FindInterface(list, interfaceData);
  if (found == nullptr || found->detailFails) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((detail != nullptr && detail->cbSize != 5) || (detail == nullptr && detailBytes != 0)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // The path starts after the 4-byte cbSize, and the 1 is for its closing zero: a path of 20
  // characters needs 4 + 20 + 1 = 25 bytes.
  DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                    found->devicePath.size() + 1);
  // Stored before the buffer is judged, so a first call with no record and size 0 fails with
  // ERROR_INSUFFICIENT_BUFFER yet tells the caller how much to allocate for the second.
  if (requiredBytes != nullptr)
    *requiredBytes = needed;
  if (detail == nullptr || detailBytes < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, found->devicePath.c_str(), found->devicePath.size() + 1);
  return TRUE;
}

}  // namespace winsim
