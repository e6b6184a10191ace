// Modules of the simulated system directory. A module is a file name and a
// table of exported entry points; loading it counts a reference. Only a full
// path into the system directory loads anything: a bare name or any other
// directory gives ERROR_MOD_NOT_FOUND, so a library that relies on the search
// path fails here as it would be unsafe on Windows. File names compare
// without regard to case, as on Windows, and a file name without extension
// gets ".DLL" (a trailing '.' stands for no extension), as LoadLibraryA does.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "faults.h"
#include "machine.h"
#include "sim_internal.h"
#include "standard_modules.h"

namespace winsim {
namespace {
const FaultableEntry kGetSystemDirectoryA("GetSystemDirectoryA", ERROR_INVALID_PARAMETER);
const FaultableEntry kLoadLibraryA("LoadLibraryA", ERROR_MOD_NOT_FOUND);
const FaultableEntry kGetProcAddress("GetProcAddress", ERROR_PROC_NOT_FOUND);
const FaultableEntry kFreeLibrary("FreeLibrary", ERROR_INVALID_HANDLE);
const FaultableEntry kGetModuleHandleA("GetModuleHandleA", ERROR_MOD_NOT_FOUND);

struct Module {
  std::string fileName;
  std::map<std::string, FARPROC> exports;
  int loads = 0;
};
struct ModuleState {
  std::string systemDirectory = "C:\\WINDOWS\\system32";
  std::map<std::string, std::unique_ptr<Module>> modules;  // by upper-case file name
  std::vector<std::unique_ptr<Module>> retired;  // unregistered while loaded: handles stay valid
};
ModuleState& State() {
  static ModuleState state;
  return state;
}

std::string Upper(std::string text) {
  for (char& c : text)
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return text;
}

// The file LoadLibraryA looks for: the default extension is added to a file
// name that has none; a trailing '.' is dropped and means "no extension".
std::string WithDefaultExtension(std::string path) {
  size_t nameStart = path.find_last_of("\\/");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  if (!path.empty() && path.back() == '.' && path.size() > nameStart)
    path.pop_back();
  else if (path.find('.', nameStart) == std::string::npos)
    path += ".DLL";
  return path;
}

Module* FindByHandle(HMODULE handle) {
  for (auto& [name, module] : State().modules)
    if (reinterpret_cast<HMODULE>(module.get()) == handle)
      return module.get();
  for (auto& module : State().retired)
    if (reinterpret_cast<HMODULE>(module.get()) == handle)
      return module.get();
  return nullptr;
}

// Whether a module of that file name is loaded now, registered or retired:
// entry points belong to a module by its file name, so a pointer taken
// before an unload works again once the module is loaded again, as it
// usually does on Windows when the DLL comes back at the same address.
bool Loaded(const std::string& upperFileName) {
  auto it = State().modules.find(upperFileName);
  if (it != State().modules.end() && it->second->loads > 0)
    return true;
  for (auto& module : State().retired)
    if (module->loads > 0 && Upper(module->fileName) == upperFileName)
      return true;
  return false;
}

// The forwarders' slots. They outlive resets: a forwarder keeps its slot for
// the life of the process.
struct ForwarderSlot {
  std::string upperFileName;
  std::string fileName;
  std::string label;
};
struct ForwarderSlots {
  std::map<std::tuple<const void*, const void*, std::string>, size_t> byEntry;
  std::map<std::pair<const void*, size_t>, ForwarderSlot> slots;
  std::map<const void*, size_t> used;  // by function type
};
ForwarderSlots& AllForwarderSlots() {
  static ForwarderSlots* slots = new ForwarderSlots;  // used until the process ends
  return *slots;
}

ResetHook resetModules([] {
  State() = ModuleState();
  RegisterStandardModules();
});
}  // namespace

const char* SystemDirectory() {
  return State().systemDirectory.c_str();
}

void SetSystemDirectory(const std::string& directory) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  State().systemDirectory = directory;
}

void RegisterModule(const std::string& fileName, std::vector<ModuleExport> exports) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  UnregisterModule(fileName);
  auto module = std::make_unique<Module>();
  module->fileName = fileName;
  for (auto& entry : exports)
    module->exports[entry.name] =
        entry.bind != nullptr ? entry.bind(entry.entry, fileName, entry.name) : entry.entry;
  State().modules[Upper(fileName)] = std::move(module);
}

void UnregisterModule(const std::string& fileName) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = State().modules.find(Upper(fileName));
  if (it == State().modules.end())
    return;
  if (it->second->loads > 0)
    State().retired.push_back(std::move(it->second));
  State().modules.erase(it);
}

void RemoveModuleExport(const std::string& fileName, const std::string& exportName) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = State().modules.find(Upper(fileName));
  if (it != State().modules.end())
    it->second->exports.erase(exportName);
}

int ModuleLoadCount(const std::string& fileName) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  auto it = State().modules.find(Upper(fileName));
  return it == State().modules.end() ? 0 : it->second->loads;
}

int TotalModuleLoads() {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  int total = 0;
  for (auto& [name, module] : State().modules)
    total += module->loads;
  for (auto& module : State().retired)
    total += module->loads;
  return total;
}

namespace module_entries {

size_t Bind(const void* type, const void* entry, const std::string& fileName,
            const std::string& label, size_t capacity) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  ForwarderSlots& all = AllForwarderSlots();
  const std::string upper = Upper(fileName);
  auto key = std::make_tuple(type, entry, upper);
  if (auto it = all.byEntry.find(key); it != all.byEntry.end())
    return it->second;
  size_t& used = all.used[type];
  if (used == capacity) {
    std::fprintf(stderr,
                 "simulated Windows: more than %zu module entry points of one function type "
                 "(binding %s in %s)\n",
                 capacity, label.c_str(), fileName.c_str());
    std::abort();
  }
  size_t slot = used++;
  all.byEntry[key] = slot;
  all.slots[{type, slot}] = ForwarderSlot{upper, fileName, label};
  return slot;
}

void CheckLoaded(const void* type, size_t slot) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  const ForwarderSlot& entry = AllForwarderSlots().slots.at({type, slot});
  if (Loaded(entry.upperFileName))
    return;
  std::fprintf(stderr,
               "simulated Windows: %s of %s called after the module was unloaded "
               "(FreeLibrary); on Windows this call would crash\n",
               entry.label.c_str(), entry.fileName.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace module_entries

}  // namespace winsim

using winsim::State;

extern "C" UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("GetSystemDirectoryA", std::to_string(size));
  if (auto error = winsim::kGetSystemDirectoryA.Fault()) {
    SetLastError(*error);
    return 0;
  }
  const std::string& directory = State().systemDirectory;
  // Too small a buffer: the size needed, terminator included, and nothing written.
  if (buffer == nullptr || size < directory.size() + 1)
    return static_cast<UINT>(directory.size() + 1);
  directory.copy(buffer, directory.size());
  buffer[directory.size()] = '\0';
  return static_cast<UINT>(directory.size());
}

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("LoadLibraryA", fileName ? fileName : "(null)");
  if (auto error = winsim::kLoadLibraryA.Fault(fileName ? fileName : "")) {
    SetLastError(*error);
    return nullptr;
  }
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = winsim::WithDefaultExtension(winsim::Upper(fileName));
  std::string prefix = winsim::Upper(State().systemDirectory) + "\\";
  if (path.rfind(prefix, 0) != 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto it = State().modules.find(path.substr(prefix.size()));
  if (it == State().modules.end()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ++it->second->loads;
  return reinterpret_cast<HMODULE>(it->second.get());
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::LogCall("GetProcAddress", procName ? procName : "(null)");
  if (auto error = winsim::kGetProcAddress.Fault(procName ? procName : "")) {
    SetLastError(*error);
    return nullptr;
  }
  winsim::Module* found = winsim::FindByHandle(module);
  if (found == nullptr || found->loads == 0 || procName == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto it = found->exports.find(procName);
  if (it == found->exports.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE module) {
  std::lock_guard<std::recursive_mutex> guard(winsim::MachineLock());
  winsim::Module* found = winsim::FindByHandle(module);
  winsim::LogCall("FreeLibrary", found ? found->fileName : "(unknown)");
  if (auto error = winsim::kFreeLibrary.Fault()) {
    SetLastError(*error);
    return FALSE;
  }
  if (found == nullptr || found->loads == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  --found->loads;
  return TRUE;
}

// Only the calling process's executable is known by handle here.
extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  winsim::LogCall("GetModuleHandleA", moduleName ? moduleName : "(null)");
  if (auto error = winsim::kGetModuleHandleA.Fault()) {
    SetLastError(*error);
    return nullptr;
  }
  static char executable;
  if (moduleName == nullptr)
    return reinterpret_cast<HMODULE>(&executable);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
