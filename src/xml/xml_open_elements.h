// The scanner's stack of open elements: for each, where its start tag's name
// is and how that name went into the current path, so its end tag can be
// checked against it and its component cut off again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/xml_path_matcher.h"

namespace tlmpu {

struct XmlOpenElement {
  XmlMatchMark cut;  // the matcher before the element's component went into the path
  uint32_t nameAt;   // the start tag's name, in the document
  uint32_t nameLength;
  uint32_t colon;     // offset of the name's first ':', nameLength when it has none; not
                      // kept for a name whose row was not looked up
  int8_t row;         // XmlNamespaceTable row its prefix was rewritten to, -1 for none
  uint8_t boundRows;  // prefixes bound when the name went into the path
};

inline constexpr int8_t kXmlRowNotLookedUp = -2;

// Deep enough for every IVEC document without a heap block.
inline constexpr size_t kXmlInlineOpenElements = 32;

// Not to be copied once set up: `items` may point into the struct itself.
struct XmlOpenElements {
  XmlOpenElement* items;
  size_t depth;  // open elements; 0 before the root opens
  size_t capacity;
  XmlOpenElement inlineItems[kXmlInlineOpenElements];
};

// Inline, as every evaluation sets up and releases a stack that mostly
// never leaves its inline items.
inline void XmlOpenElementsInit(XmlOpenElements* open) {
  open->items = open->inlineItems;
  open->depth = 0;
  open->capacity = kXmlInlineOpenElements;
}

void XmlOpenElementsFreeGrown(XmlOpenElements* open);

inline void XmlOpenElementsRelease(XmlOpenElements* open) {
  if (open->items != open->inlineItems)
    XmlOpenElementsFreeGrown(open);
  XmlOpenElementsInit(open);
}

bool XmlOpenElementsGrow(XmlOpenElements* open);

// False when a deeper stack cannot be had; the stack is then unchanged.
inline bool XmlOpenElementsPush(XmlOpenElements* open, const XmlOpenElement& element) {
  if (open->depth == open->capacity && !XmlOpenElementsGrow(open))
    return false;
  open->items[open->depth++] = element;
  return true;
}

inline XmlOpenElement& XmlOpenElementsTop(XmlOpenElements* open) {
  return open->items[open->depth - 1];
}

}  // namespace tlmpu
