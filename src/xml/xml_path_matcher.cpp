#include "xml/xml_path_matcher.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/heap_block.h"
#include "xml/xml_bytes.h"

namespace tlmpu {
namespace {

uint32_t SharedLength(const XmlMatchEntry& a, const XmlMatchEntry& b) {
  uint32_t common = a.pathLength < b.pathLength ? a.pathLength : b.pathLength;
  uint32_t i = 0;
#if defined(__SSE2__)
  // The records' paths share long beginnings ("cmd/ivec:contents/...").
  for (; common - i >= 16; i += 16) {
    uint32_t same = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(XmlLoad16(a.path + i), XmlLoad16(b.path + i))));
    if (same != 0xFFFFu)
      return i + static_cast<uint32_t>(std::countr_zero(~same));
  }
#endif
  for (; common - i >= 8; i += 8) {
    uint64_t differ = XmlLoad8(a.path + i) ^ XmlLoad8(b.path + i);
    if (differ != 0)
      return i + XmlFirstFlagged(XmlZeroBytes(differ) ^ ~kXmlLow7);  // its first non-zero byte
  }
  while (i < common && a.path[i] == b.path[i])
    ++i;
  return i;
}

// Byte order, a path before every longer path it begins, and record order
// among equal paths: a total order, so a sort needs no stability.
bool SortsBefore(const XmlMatchEntry& a, const XmlMatchEntry& b) {
  uint32_t common = a.pathLength < b.pathLength ? a.pathLength : b.pathLength;
  int order = std::memcmp(a.path, b.path, common);
  if (order != 0)
    return order < 0;
  if (a.pathLength != b.pathLength)
    return a.pathLength < b.pathLength;
  return a.record < b.record;
}

// The few records of a parser's query by insertion, which costs less than a
// general sort at that size.
void SortEntries(XmlMatchEntry* entries, uint32_t count) {
  if (count > kXmlInlineMatchEntries) {
    std::sort(entries, entries + count, SortsBefore);
    return;
  }
  for (uint32_t i = 1; i < count; ++i) {
    XmlMatchEntry moving = entries[i];
    uint32_t j = i;
    for (; j > 0 && SortsBefore(moving, entries[j - 1]); --j)
      entries[j] = entries[j - 1];
    entries[j] = moving;
  }
}

// The records of a query laid out ahead, as they stand, with the shares it
// gives; false (nothing written) when one has no path or they are too many
// for the inline entries.
bool TakeLaidOutEntries(XmlPathMatcher* matcher, XmlPathRecord* records, uint32_t recordCount,
                        const uint32_t* sharedLengths) {
  if (recordCount > kXmlInlineMatchEntries)
    return false;
  for (uint32_t i = 0; i < recordCount; ++i) {
    if (records[i].path == nullptr)
      return false;
  }
  for (uint32_t i = 0; i < recordCount; ++i) {
    matcher->entries[i] = {records[i].path, records[i].pathLength, i == 0 ? 0 : sharedLengths[i],
                           &records[i]};
  }
  matcher->count = recordCount;
  return true;
}

}  // namespace

bool XmlMatcherInit(XmlPathMatcher* matcher, XmlPathRecord* records, uint32_t recordCount,
                    const uint32_t* sharedLengths) {
  matcher->entries = matcher->inlineEntries;
  matcher->count = 0;
  if (sharedLengths != nullptr &&
      TakeLaidOutEntries(matcher, records, recordCount, sharedLengths)) {
    matcher->now = {0, matcher->count, 0};
    return true;
  }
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
  // The parsers ask in path order: then the beginnings each path shares
  // with the one before it, which the matcher needs anyway, show the order
  // and nothing is sorted.
  XmlMatchEntry* entries = matcher->entries;
  uint32_t i = 1;
  for (; i < matcher->count; ++i) {
    const XmlMatchEntry& before = entries[i - 1];
    XmlMatchEntry& e = entries[i];
    uint32_t shared = SharedLength(before, e);
    uint32_t common = before.pathLength < e.pathLength ? before.pathLength : e.pathLength;
    bool inOrder = shared < common ? static_cast<unsigned char>(before.path[shared]) <
                                         static_cast<unsigned char>(e.path[shared])
                                   : before.pathLength <= e.pathLength;
    if (!inOrder)
      break;
    e.shared = shared;
  }
  if (i < matcher->count) {
    SortEntries(entries, matcher->count);
    for (i = 1; i < matcher->count; ++i)
      entries[i].shared = SharedLength(entries[i - 1], entries[i]);
  }
  matcher->now = {0, matcher->count, 0};  // every path begins with the empty one
  return true;
}

void XmlMatcherFreeEntries(XmlPathMatcher* matcher) {
  FreeBlock(matcher->entries);
}

}  // namespace tlmpu
