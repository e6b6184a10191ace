#include "transport/network_binding.h"

#include <cstring>

#include "base/bounded_format.h"
#include "base/heap_block.h"

namespace tlmpu {
namespace {

constexpr UINT kPathCharacters = 261;
constexpr const char* kNetworkLibraryFile = "TLMNPPM.DLL";

// The library's full path in the system directory; never the bare file
// name, which would let the search path decide what gets loaded.
bool NetworkLibraryPath(char (&path)[kPathCharacters]) {
  char directory[kPathCharacters] = {};
  UINT length = GetSystemDirectoryA(directory, kPathCharacters);
  // A length of the buffer's size or more means the directory did not fit.
  if (length == 0 || length >= kPathCharacters)
    return false;
  if (length + std::strlen(kNetworkLibraryFile) + 2 > kPathCharacters)
    return false;
  return BoundedFormat(path, kPathCharacters, "%s\\%s", directory, kNetworkLibraryFile) ==
         kFormatOk;
}

template <class F>
F Entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool Usable(const NetworkPortInterface* table) {
  return table->size >= kNetworkInterfaceMinimumSize && table->openPort != nullptr &&
         table->closePort != nullptr && table->writePort != nullptr && table->readPort != nullptr &&
         table->getDeviceId != nullptr && table->resetPort != nullptr;
}

}  // namespace

NetworkBinding* BindNetworkLibrary() {
  char path[kPathCharacters] = {};
  if (!NetworkLibraryPath(path))
    return nullptr;
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr)
    return nullptr;
  auto initialize = Entry<InitializeVknpapFn>(module, "InitializeVKNPAP");
  auto uninitialize = Entry<UninitializeVknpapFn>(module, "UninitializeVKNPAP");
  if (initialize == nullptr || uninitialize == nullptr) {
    FreeLibrary(module);
    return nullptr;
  }
  NetworkPortInterface* table = initialize(GetModuleHandleA(nullptr));
  if (table == nullptr) {
    FreeLibrary(module);  // not initialised: nothing to uninitialise
    return nullptr;
  }
  auto* binding =
      Usable(table) ? static_cast<NetworkBinding*>(AllocZeroed(sizeof(NetworkBinding))) : nullptr;
  if (binding == nullptr) {
    uninitialize();
    FreeLibrary(module);
    return nullptr;
  }
  binding->module = module;
  binding->portInterface = table;
  binding->initialize = initialize;
  binding->uninitialize = uninitialize;
  return binding;
}

DWORD UnbindNetworkLibrary(NetworkBinding* binding) {
  if (binding == nullptr)
    return 0;
  DWORD result = 0;
  // The library is told first: its table and code stay valid until the unload.
  if (binding->uninitialize != nullptr)
    result = binding->uninitialize();
  if (binding->module != nullptr)
    FreeLibrary(binding->module);
  FreeBlock(binding);
  return result;
}

}  // namespace tlmpu
