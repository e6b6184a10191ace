#include "xml/xml_path_matcher.h"

#include <cstring>

#include "frame/heap_block.h"

namespace tlmpu {
namespace {

// Leading bytes that `a` and `b` share, of at most `count`; eight at a time
// while they agree.
size_t CommonPrefix(const char* a, const char* b, size_t count) {
  size_t i = 0;
  while (count - i >= 8 && std::memcmp(a + i, b + i, 8) == 0)
    i += 8;
  while (i < count && a[i] == b[i])
    ++i;
  return i;
}

}  // namespace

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
  return true;
}

void XmlMatcherRelease(XmlPathMatcher* matcher) {
  if (matcher->entries != matcher->inlineEntries)
    FreeBlock(matcher->entries);
  matcher->entries = matcher->inlineEntries;
  matcher->count = 0;
}

void XmlMatcherAppend(XmlPathMatcher* matcher, const char* bytes, size_t count) {
  const size_t at = matcher->pathLength;
  for (uint32_t i = 0; i < matcher->count; ++i) {
    XmlMatchEntry& e = matcher->entries[i];
    if (e.agreed != at)
      continue;
    size_t room = e.pathLength - at;
    e.agreed =
        static_cast<uint32_t>(at + CommonPrefix(e.path + at, bytes, count < room ? count : room));
  }
  matcher->pathLength = at + count;
}

}  // namespace tlmpu
