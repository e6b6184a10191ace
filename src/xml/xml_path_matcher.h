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
  uint32_t highestAgreed;  // the highest `agreed` of all entries
  // Bytes of the current path. While no entry agrees, it only has to grow
  // with every piece and come back to each cut: no entry's mark lies beyond
  // the point where the last one stopped agreeing, so the exact length of
  // what follows is never looked at, and callers may add raw byte counts.
  size_t pathLength;
  XmlMatchEntry inlineEntries[kXmlInlineMatchEntries];
};

// Sets up for an empty current path. False when memory runs out; nothing is
// then held.
bool XmlMatcherInit(XmlPathMatcher* matcher, XmlPathRecord* records, uint32_t recordCount);
void XmlMatcherRelease(XmlPathMatcher* matcher);

// One piece: a separator byte (none when zero), then a head and a tail,
// either of which may be empty.
struct XmlPathPiece {
  char separator;
  const char* head;
  size_t headLength;
  const char* tail;
  size_t tailLength;
};

void XmlMatcherCompare(XmlPathMatcher* matcher, const XmlPathPiece& piece);

// The current path grows by a piece.
inline void XmlMatcherAppend(XmlPathMatcher* matcher, const XmlPathPiece& piece) {
  if (matcher->agreeing == 0)
    matcher->pathLength += (piece.separator != 0) + piece.headLength + piece.tailLength;
  else
    XmlMatcherCompare(matcher, piece);
}

void XmlMatcherCut(XmlPathMatcher* matcher, size_t length);

// The current path is cut back to its first `length` bytes.
inline void XmlMatcherTruncate(XmlPathMatcher* matcher, size_t length) {
  if (matcher->agreeing == 0 && length > matcher->highestAgreed)
    matcher->pathLength = length;  // no mark reaches the cut: nothing changes
  else
    XmlMatcherCut(matcher, length);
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
