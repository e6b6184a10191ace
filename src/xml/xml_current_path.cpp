/*
 * Holds the path as one byte buffer and a stack of the lengths it had when each component was
 * opened. Opening pushes the current length, appending extends the text, and closing pops the
 * length back without touching the bytes. Init must succeed before anything is opened or appended,
 * because growth doubles a capacity that must not be zero.
 */
#include "xml/xml_current_path.h"

#include <cstring>

#include "frame/heap_block.h"

namespace tlmpu {
namespace {

// Enough for every path of the IVEC schema without growing.
constexpr size_t kInitialTextCapacity = 128;
constexpr size_t kInitialDepthCapacity = 16;

// Grows `*block` (holding `used` elements of `size` bytes) to at least
// `needed` elements by doubling; false, block unchanged, when out of memory.
bool Grow(void** block, size_t* capacity, size_t used, size_t needed, size_t size) {
  size_t grown = *capacity;
  while (grown < needed) {
    // Checks that the doubled count times the element size still fits in size_t. From 128, a need
    // of 300 goes through 256 to 512.
    if (grown > SIZE_MAX / 2 / size)
      return false;
    grown *= 2;
  }
  void* larger = AllocZeroed(grown * size);
  if (larger == nullptr)
    return false;
  std::memcpy(larger, *block, used * size);
  FreeBlock(*block);
  *block = larger;
  *capacity = grown;
  return true;
}

}  // namespace

bool XmlCurrentPathInit(XmlCurrentPath* path) {
  *path = XmlCurrentPath{};
  path->text = static_cast<char*>(AllocZeroed(kInitialTextCapacity));
  path->cuts = static_cast<size_t*>(AllocZeroed(kInitialDepthCapacity * sizeof(size_t)));
  if (path->text == nullptr || path->cuts == nullptr) {
    XmlCurrentPathRelease(path);
    return false;
  }
  path->capacity = kInitialTextCapacity;
  path->cutCapacity = kInitialDepthCapacity;
  return true;
}

void XmlCurrentPathRelease(XmlCurrentPath* path) {
  FreeBlock(path->text);
  FreeBlock(path->cuts);
  *path = XmlCurrentPath{};
}

bool XmlCurrentPathAppend(XmlCurrentPath* path, const char* bytes, size_t count) {
  // Without this check the sum could wrap to a small number and pass the capacity test below.
  if (count > SIZE_MAX - path->length)
    return false;
  size_t needed = path->length + count;
  if (needed > path->capacity) {
    void* block = path->text;
    if (!Grow(&block, &path->capacity, path->length, needed, 1))
      return false;
    path->text = static_cast<char*>(block);
  }
  std::memcpy(path->text + path->length, bytes, count);
  path->length = needed;
  return true;
}

bool XmlCurrentPathOpenComponent(XmlCurrentPath* path) {
  if (path->depth == path->cutCapacity) {
    void* block = path->cuts;
    if (!Grow(&block, &path->cutCapacity, path->depth, path->depth + 1, sizeof(size_t))) {
      return false;
    }
    path->cuts = static_cast<size_t*>(block);
  }
  // Taken before the separator is appended: opened at length 2 and grown to 4 by "/b", the path
  // returns to 2 on close.
  path->cuts[path->depth++] = path->length;
  return true;
}

void XmlCurrentPathCloseComponent(XmlCurrentPath* path) {
  // Needs an open component; at depth 0 the index would wrap.
  path->length = path->cuts[--path->depth];
}

}  // namespace tlmpu
