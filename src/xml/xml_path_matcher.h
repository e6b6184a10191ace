// The records' agreement with the scanner's current path, kept up to date as
// the path grows and shrinks, without holding the path as text.
//
// The records' paths are sorted once. The paths that begin with the current
// path are then one run of neighbours, so the matcher's whole state is that
// run and the current path's length. A piece appended to the path narrows
// the run; cutting the path back to where an element's component began
// restores the run noted there. Each entry knows how many leading bytes it
// shares with its predecessor, so inside a run only the first entry of each
// distinct piece is compared with the document's bytes: its followers agree
// exactly when they share the whole new path with it.
//
// The path grows by pieces (a separator, a prefix, a name, an attribute
// value), and it is only ever cut back to where an element's component
// began, which is where a piece began.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/xml_bytes.h"
#include "xml/xml_path_scanner.h"

namespace tlmpu {

struct XmlMatchEntry {
  const char* path;
  uint32_t pathLength;
  uint32_t shared;  // leading bytes this path shares with the one sorted before it
  XmlPathRecord* record;
};

// Enough for every query of the IVEC parsers without a heap block.
inline constexpr uint32_t kXmlInlineMatchEntries = 16;

// What a cut back to some point restores: the run that agreed there and the
// path's length then.
struct XmlMatchMark {
  uint32_t first;  // the run of entries that agree with the whole current path
  uint32_t end;
  uint32_t pathLength;  // bytes of the current path; kept only while the run is not empty
};

// Not to be copied once set up: `entries` may point into the struct itself.
struct XmlPathMatcher {
  XmlMatchEntry* entries;  // the records that have a path, sorted by path, then record order
  uint32_t count;
  // While the run is empty, as in every subtree no record looks into,
  // growing the path and asking for a match cost nothing, and the path's
  // length is not followed.
  XmlMatchMark now;
  XmlMatchEntry inlineEntries[kXmlInlineMatchEntries];
};

// Sets up for an empty current path; `sharedLengths` as in XmlPathQuery. False
// when memory runs out; nothing is then held.
bool XmlMatcherInit(XmlPathMatcher* matcher, XmlPathRecord* records, uint32_t recordCount,
                    const uint32_t* sharedLengths = nullptr);
void XmlMatcherFreeEntries(XmlPathMatcher* matcher);

// Inline, as the entries mostly never leave the matcher's own.
inline void XmlMatcherRelease(XmlPathMatcher* matcher) {
  if (matcher->entries != matcher->inlineEntries)
    XmlMatcherFreeEntries(matcher);
  matcher->entries = matcher->inlineEntries;
  matcher->count = 0;
  matcher->now = {0, 0, 0};
}

inline bool XmlMatcherAnyAgrees(const XmlPathMatcher* matcher) {
  return matcher->now.first != matcher->now.end;
}

// One piece: a separator byte (none when zero), then a head and a tail,
// either of which may be empty.
struct XmlPathPiece {
  char separator;
  const char* head;
  size_t headLength;
  const char* tail;
  size_t tailLength;
};

// Whether `path` goes on with the piece's bytes; it has at least that many.
inline bool XmlPieceContinues(const char* path, const XmlPathPiece& piece) {
  size_t lead = piece.separator != 0;
  return (lead == 0 || path[0] == piece.separator) &&
         XmlSameBytes(path + lead, piece.head, piece.headLength) &&
         XmlSameBytes(path + lead + piece.headLength, piece.tail, piece.tailLength);
}

// Narrows the run `now` of `entries` to the paths that continue with the
// piece. Inline: it runs for every element on a record's way, and a call
// cost about as much as the comparing.
inline void XmlMatcherNarrow(const XmlMatchEntry* entries, XmlMatchMark* now,
                             const XmlPathPiece& piece) {
  const uint32_t at = now->pathLength;
  const uint32_t first = now->first;
  const uint32_t end = now->end;
  const size_t count = (piece.separator != 0) + piece.headLength + piece.tailLength;
  const size_t reach = at + count;
  // Every entry of the run is at least `at` bytes long. One that shares
  // `reach` bytes with the entry before it, which did not continue with the
  // piece, does not either.
  uint32_t i = first;
  for (; i < end; ++i) {
    const XmlMatchEntry& e = entries[i];
    if (i != first && e.shared >= reach)
      continue;
    if (e.pathLength - at >= count && XmlPieceContinues(e.path + at, piece))
      break;
  }
  if (i == end) {
    now->first = end;
    return;
  }
  // The paths that continue with the piece are the neighbours that share
  // the whole new path with the first of them.
  uint32_t last = i + 1;
  while (last < end && entries[last].shared >= reach)
    ++last;
  *now = {i, last, static_cast<uint32_t>(reach)};
}

inline void XmlMatcherCompare(XmlPathMatcher* matcher, const XmlPathPiece& piece) {
  XmlMatcherNarrow(matcher->entries, &matcher->now, piece);
}

// The current path grows by a piece.
inline void XmlMatcherAppend(XmlPathMatcher* matcher, const XmlPathPiece& piece) {
  if (XmlMatcherAnyAgrees(matcher))
    XmlMatcherCompare(matcher, piece);
}

// The current path is cut back to where it was when `mark` was taken.
inline void XmlMatcherRestore(XmlPathMatcher* matcher, const XmlMatchMark& mark) {
  matcher->now = mark;
}

// The first record, in record order, whose path is the current path of the
// run `now` of `entries` and, when `absentOnly`, that has noted nothing yet;
// null when there is none. Such paths are the shortest of the run, so they
// lead it.
inline XmlPathRecord* XmlMatcherFindIn(const XmlMatchEntry* entries, const XmlMatchMark& now,
                                       bool absentOnly) {
  for (uint32_t i = now.first; i < now.end; ++i) {
    const XmlMatchEntry& e = entries[i];
    if (e.pathLength != now.pathLength)
      return nullptr;
    if (!absentOnly || e.record->status == XML_PATH_ABSENT)
      return e.record;
  }
  return nullptr;
}

inline XmlPathRecord* XmlMatcherFind(const XmlPathMatcher* matcher, bool absentOnly) {
  return XmlMatcherFindIn(matcher->entries, matcher->now, absentOnly);
}

}  // namespace tlmpu
