// The scanner's current path: one text buffer and one stack of component
// boundaries, both grown by doubling, so a scan allocates only when a
// document nests deeper or longer than any before it in that scan.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tlmpu {

struct XmlCurrentPath {
  char* text;  // not zero-terminated; `length` bytes are the path
  size_t length;
  size_t capacity;
  // Per open element, the path length before its component was appended:
  // popping truncates to it. Kept apart from the text because attribute
  // values joined to a component may themselves hold "/".
  size_t* cuts;
  size_t depth;  // open elements; 0 before the root opens
  size_t cutCapacity;
};

// False when memory runs out; the path is then released already.
bool XmlCurrentPathInit(XmlCurrentPath* path);
void XmlCurrentPathRelease(XmlCurrentPath* path);

// Appends bytes to the last component; false when memory runs out.
bool XmlCurrentPathAppend(XmlCurrentPath* path, const char* bytes, size_t count);
// Starts an element's component at the current end; false when memory runs out.
bool XmlCurrentPathOpenComponent(XmlCurrentPath* path);
// Removes the last element's component and the separator before it.
void XmlCurrentPathCloseComponent(XmlCurrentPath* path);

// The last element's component (after its "/", or the whole path at the
// root); depth must be at least 1.
inline const char* XmlCurrentPathComponent(const XmlCurrentPath* path, size_t* length) {
  size_t cut = path->cuts[path->depth - 1];
  size_t start = path->depth == 1 ? cut : cut + 1;
  *length = path->length - start;
  return path->text + start;
}

}  // namespace tlmpu
