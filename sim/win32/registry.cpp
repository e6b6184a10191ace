/*
 * Keeps a table of open registry keys, each with its values and the access mask it was opened
 * with, and answers value queries from it. OpenRegistryKey enters a key and hands out a made-up
 * number as its handle; RegQueryValueExA looks that number up, checks the access and copies a
 * value out; RegCloseKey removes the entry. They share one state under the machine lock. A machine
 * reset empties the table and restarts the numbering, so an older handle is unknown until its
 * number is given out again.
 */
#include "registry.h"

#include <cstring>

#include "faults.h"
#include "machine.h"
#include "sim_internal.h"

namespace winsim {
namespace {
const FaultableEntry kRegQueryValueExA("RegQueryValueExA", ERROR_ACCESS_DENIED);
const FaultableEntry kRegCloseKey("RegCloseKey", ERROR_INVALID_HANDLE);

constexpr REGSAM kKeyQueryValue = 0x0001;
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;

struct OpenKey {
  RegistryValues values;
  REGSAM access;
};
struct RegistryState {
  uintptr_t next = 0x80001000;
  std::map<uintptr_t, OpenKey> open;
};
RegistryState& State() {
  static RegistryState state;
  return state;
}
ResetHook resetRegistry([] { State() = RegistryState(); });
}  // namespace

HKEY OpenRegistryKey(RegistryValues values, REGSAM access) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  // Closing a key does not free its number, so after 0x80001000 comes 0x80001004 and a second
  // close of the first fails.
  uintptr_t key = State().next;
  State().next += 4;
  State().open[key] = OpenKey{std::move(values), access};
  return reinterpret_cast<HKEY>(key);
}

size_t OpenRegistryKeys() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  return State().open.size();
}

}  // namespace winsim

// As documented: a key opened without the right to query values gives
// ERROR_ACCESS_DENIED; with no data buffer the size is reported; a buffer too
// small gives ERROR_MORE_DATA with the size needed; a missing value
// ERROR_FILE_NOT_FOUND.
extern "C" LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved,
                                           LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("RegQueryValueExA", valueName ? valueName : "(default)");
  if (auto error = winsim::kRegQueryValueExA.Fault(valueName ? valueName : ""))
    return static_cast<LSTATUS>(*error);
  auto it = winsim::State().open.find(reinterpret_cast<uintptr_t>(key));
  if (it == winsim::State().open.end())
    return ERROR_INVALID_HANDLE;
  // One of the three rights is enough: KEY_READ (0x20019) contains 0x0001 and passes.
  if ((it->second.access &
       (winsim::kKeyQueryValue | winsim::kGenericRead | winsim::kMaximumAllowed)) == 0)
    return ERROR_ACCESS_DENIED;
  if (reserved != nullptr || (data != nullptr && dataBytes == nullptr))
    return ERROR_INVALID_PARAMETER;
  const winsim::RegistryValues& values = it->second.values;
  auto value = values.find(valueName ? valueName : "");
  if (value == values.end())
    return ERROR_FILE_NOT_FOUND;
  const auto& bytes = value->second.bytes;
  // Written before the size check, so the caller learns the type even with ERROR_MORE_DATA.
  if (type != nullptr)
    *type = value->second.type;
  if (data == nullptr) {
    if (dataBytes != nullptr)
      *dataBytes = static_cast<DWORD>(bytes.size());
    return ERROR_SUCCESS;
  }
  // The parameter check above guarantees dataBytes here. A 4-byte value and a 3-byte buffer give
  // ERROR_MORE_DATA, with 4 stored and no data copied.
  if (*dataBytes < bytes.size()) {
    *dataBytes = static_cast<DWORD>(bytes.size());
    return ERROR_MORE_DATA;
  }
  // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (!bytes.empty())
    std::memcpy(data, bytes.data(), bytes.size());
  *dataBytes = static_cast<DWORD>(bytes.size());
  return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegCloseKey(HKEY key) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("RegCloseKey");
  if (auto error = winsim::kRegCloseKey.Fault())  // the key stays open
    return static_cast<LSTATUS>(*error);
  return winsim::State().open.erase(reinterpret_cast<uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                           : ERROR_INVALID_HANDLE;
}
