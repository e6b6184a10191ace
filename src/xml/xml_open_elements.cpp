#include "xml/xml_open_elements.h"

#include <cstdint>
#include <cstring>

#include "base/heap_block.h"

namespace tlmpu {

void XmlOpenElementsFreeGrown(XmlOpenElements* open) {
  FreeBlock(open->items);
}

// Doubling: a document that nests past the inline stack costs one block per
// doubling of its depth.
bool XmlOpenElementsGrow(XmlOpenElements* open) {
  if (open->capacity > SIZE_MAX / 2 / sizeof(XmlOpenElement))
    return false;
  size_t grown = open->capacity * 2;
  auto* larger = static_cast<XmlOpenElement*>(AllocZeroed(grown * sizeof(XmlOpenElement)));
  if (larger == nullptr)
    return false;
  std::memcpy(larger, open->items, open->depth * sizeof(XmlOpenElement));
  if (open->items != open->inlineItems)
    FreeBlock(open->items);
  open->items = larger;
  open->capacity = grown;
  return true;
}

}  // namespace tlmpu
