// The records' agreement with the scanner's current path, kept up to date as
// the path grows and shrinks. Each record knows how far its path agrees with
// the current one; appended bytes are compared only with records that agree
// so far, and cutting the path back only lowers that mark. So the path is
// never held as text, and no byte of it is compared with a record twice.
//
// The path grows by pieces (a separator, a prefix, a name, an attribute
// value), and it is only ever cut back to where an element's component
// began, which is where a piece began. So a record that differs somewhere in
// a piece may note the piece's start as its mark: no cut can fall between
// that start and the difference. A piece is thus compared as a whole, never
// byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/xml_path_scanner.h"

namespace tlmpu {

struct XmlMatchEntry {
  const char* path;
  uint32_t pathLength;
  // The current path's first `agreed` bytes begin the record's path. When
  // `agreed` is the path's whole length the record agrees; below it, the
  // record differs from the piece that began at `agreed`.
  uint32_t agreed;
  XmlPathRecord* record;
};

// Enough for every query of the IVEC parsers without a heap block.
inline constexpr uint32_t kXmlInlineMatchEntries = 16;

// Not to be copied once set up: `entries` may point into the struct itself.
struct XmlPathMatcher {
  XmlMatchEntry* entries;  // the records that have a path, in record order
  uint32_t count;
  // Entries that agree with the whole current path. While there are none,
  // as in every subtree no record looks into, growing the path and asking
  // for a match cost nothing.
  uint32_t agreeing;
  size_t pathLength;  // bytes of the current path
  XmlMatchEntry inlineEntries[kXmlInlineMatchEntries];
};

// Sets up for an empty current path. False when memory runs out; nothing is
// then held.
bool XmlMatcherInit(XmlPathMatcher* matcher, XmlPathRecord* records, uint32_t recordCount);
void XmlMatcherRelease(XmlPathMatcher* matcher);

void XmlMatcherCompare(XmlPathMatcher* matcher, const char* bytes, size_t count);

// The current path grows by `count` bytes.
inline void XmlMatcherAppend(XmlPathMatcher* matcher, const char* bytes, size_t count) {
  if (matcher->agreeing == 0)
    matcher->pathLength += count;
  else
    XmlMatcherCompare(matcher, bytes, count);
}

// The current path is cut back to its first `length` bytes.
inline void XmlMatcherTruncate(XmlPathMatcher* matcher, size_t length) {
  uint32_t agreeing = 0;
  for (uint32_t i = 0; i < matcher->count; ++i) {
    XmlMatchEntry& e = matcher->entries[i];
    if (e.agreed >= length) {
      e.agreed = static_cast<uint32_t>(length);
      ++agreeing;
    }
  }
  matcher->agreeing = agreeing;
  matcher->pathLength = length;
}

// The first record, in record order, whose path is the current path and,
// when `absentOnly`, that has noted nothing yet; null when there is none.
inline XmlPathRecord* XmlMatcherFind(const XmlPathMatcher* matcher, bool absentOnly) {
  if (matcher->agreeing == 0)
    return nullptr;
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
