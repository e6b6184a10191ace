#include "transport/system_library.h"

#include <cstring>

#include "base/bounded_format.h"
#include "base/heap_block.h"

namespace tlmpu {
namespace {
constexpr size_t kPathBufferSize = 1285;
constexpr UINT kDirectoryBufferSize = 261;
}  // namespace

HMODULE LoadSystemLibrary(const char* fileName) {
  if (fileName == nullptr)
    return nullptr;
  auto* path = static_cast<char*>(AllocZeroed(kPathBufferSize));
  if (path == nullptr)
    return nullptr;
  char directory[kDirectoryBufferSize] = {};
  UINT length = GetSystemDirectoryA(directory, kDirectoryBufferSize);
  HMODULE module = nullptr;
  // A length of the buffer's size or more means it did not fit: nothing usable was written.
  if (length != 0 && length < kDirectoryBufferSize &&
      length + std::strlen(fileName) + 1 <= kPathBufferSize &&
      BoundedFormat(path, kPathBufferSize, "%s\\%s", directory, fileName) == kFormatOk) {
    module = LoadLibraryA(path);
  }
  FreeBlock(path);
  return module;
}

}  // namespace tlmpu
