/*
 * Keeps a mark for each record path, the number of leading bytes it shares with the current path,
 * and moves the marks as pieces are added or cut off. Comparing advances just the entries whose
 * mark equals the current length, and cutting pulls longer marks back. Both recount the agreeing
 * entries, which lets the inline callers skip this work while there are none.
 */
#include "xml/xml_path_matcher.h"

#include <cstring>

#include "frame/heap_block.h"
#include "xml/xml_bytes.h"

namespace tlmpu {

bool XmlMatcherInit(XmlPathMatcher* matcher, XmlPathRecord* records, uint32_t recordCount) {
  matcher->entries = matcher->inlineEntries;
  matcher->count = 0;
  matcher->pathLength = 0;
  if (recordCount > kXmlInlineMatchEntries) {
    // Only a 32-bit host can overflow here, with an absurd count.
    size_t bytes = static_cast<size_t>(recordCount) * sizeof(XmlMatchEntry);
    if (bytes / sizeof(XmlMatchEntry) != recordCount)
      return false;
    matcher->entries = static_cast<XmlMatchEntry*>(AllocZeroed(bytes));
    if (matcher->entries == nullptr)
      return false;
  }
  // A record without a path can match no path, so it takes no part.
  for (uint32_t i = 0; i < recordCount; ++i) {
    if (records[i].path != nullptr)
      matcher->entries[matcher->count++] = {records[i].path, records[i].pathLength, 0, &records[i]};
  }
  matcher->agreeing = matcher->count;  // every path agrees with the empty one
  matcher->highestAgreed = 0;
  return true;
}

void XmlMatcherRelease(XmlPathMatcher* matcher) {
  if (matcher->entries != matcher->inlineEntries)
    FreeBlock(matcher->entries);
  // Back to the inline array, so a second release frees nothing.
  matcher->entries = matcher->inlineEntries;
  matcher->count = 0;
  matcher->agreeing = 0;
}

void XmlMatcherCompare(XmlPathMatcher* matcher, const XmlPathPiece& piece) {
  const size_t at = matcher->pathLength;
  const size_t lead = piece.separator != 0;
  const size_t count = lead + piece.headLength + piece.tailLength;
  uint32_t agreeing = 0;
  for (uint32_t i = 0; i < matcher->count; ++i) {
    XmlMatchEntry& e = matcher->entries[i];
    // The order matters: a mark never exceeds its path's length, so once it equals `at` the
    // subtraction cannot wrap.
    if (e.agreed != at || e.pathLength - at < count)
      continue;
    const char* path = e.path + at;
    if ((lead != 0 && path[0] != piece.separator) ||
        !XmlSameBytes(path + lead, piece.head, piece.headLength) ||
        !XmlSameBytes(path + lead + piece.headLength, piece.tail, piece.tailLength)) {
      continue;
    }
    // For "a/ivec:id" at mark 1, the piece '/', "ivec:", "id" counts 1 + 5 + 2, so the mark
    // becomes 9.
    e.agreed = static_cast<uint32_t>(at + count);
    ++agreeing;
  }
  matcher->agreeing = agreeing;
  // When the last entries drop out, their marks stay at the piece's start, which is what the
  // highest mark already holds.
  if (agreeing != 0)
    matcher->highestAgreed = static_cast<uint32_t>(at + count);
  matcher->pathLength = at + count;
}

void XmlMatcherCut(XmlPathMatcher* matcher, size_t length) {
  uint32_t agreeing = 0;
  uint32_t highest = 0;
  for (uint32_t i = 0; i < matcher->count; ++i) {
    XmlMatchEntry& e = matcher->entries[i];
    // Cutting to 4 turns marks 9, 4 and 1 into 4, 4 and 1: two entries agree again and the highest
    // mark is 4.
    if (e.agreed >= length) {
      e.agreed = static_cast<uint32_t>(length);
      ++agreeing;
    }
    if (e.agreed > highest)
      highest = e.agreed;
  }
  matcher->agreeing = agreeing;
  matcher->highestAgreed = highest;
  matcher->pathLength = length;
}

}  // namespace tlmpu
