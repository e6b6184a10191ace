// The records' agreement with the scanner's current path, kept up to date as
// the path grows and shrinks. Each record knows how many leading bytes of its
// path equal the current path; appended bytes are compared only with records
// that agree so far, and cutting the path back only lowers that count. So the
// path is never held as text, and no byte of it is compared with a record
// twice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/xml_path_scanner.h"

namespace tlmpu {

struct XmlMatchEntry {
  const char* path;
  uint32_t pathLength;
  uint32_t agreed;  // leading bytes of path equal to the current path's
  XmlPathRecord* record;
};

// Enough for every query of the IVEC parsers without a heap block.
inline constexpr uint32_t kXmlInlineMatchEntries = 16;

// Not to be copied once set up: `entries` may point into the struct itself.
struct XmlPathMatcher {
  XmlMatchEntry* entries;  // the records that have a path, in record order
  uint32_t count;
  size_t pathLength;  // bytes of the current path
  XmlMatchEntry inlineEntries[kXmlInlineMatchEntries];
};

// Sets up for an empty current path. False when memory runs out; nothing is
// then held.
bool XmlMatcherInit(XmlPathMatcher* matcher, XmlPathRecord* records, uint32_t recordCount);
void XmlMatcherRelease(XmlPathMatcher* matcher);

// The current path grows by `count` bytes.
void XmlMatcherAppend(XmlPathMatcher* matcher, const char* bytes, size_t count);

// The current path is cut back to its first `length` bytes.
inline void XmlMatcherTruncate(XmlPathMatcher* matcher, size_t length) {
  for (uint32_t i = 0; i < matcher->count; ++i) {
    XmlMatchEntry& e = matcher->entries[i];
    if (e.agreed > length)
      e.agreed = static_cast<uint32_t>(length);
  }
  matcher->pathLength = length;
}

// The first record, in record order, whose path is the current path and,
// when `absentOnly`, that has noted nothing yet; null when there is none.
inline XmlPathRecord* XmlMatcherFind(const XmlPathMatcher* matcher, bool absentOnly) {
  const size_t length = matcher->pathLength;
  for (uint32_t i = 0; i < matcher->count; ++i) {
    const XmlMatchEntry& e = matcher->entries[i];
    if (e.agreed == length && e.pathLength == length &&
        (!absentOnly || e.record->status == XML_PATH_ABSENT)) {
      return e.record;
    }
  }
  return nullptr;
}

}  // namespace tlmpu
