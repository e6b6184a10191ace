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
  return true;
}

void XmlMatcherRelease(XmlPathMatcher* matcher) {
  if (matcher->entries != matcher->inlineEntries)
    FreeBlock(matcher->entries);
  matcher->entries = matcher->inlineEntries;
  matcher->count = 0;
  matcher->agreeing = 0;
}

void XmlMatcherCompare(XmlPathMatcher* matcher, const char* bytes, size_t count) {
  const size_t at = matcher->pathLength;
  uint32_t agreeing = 0;
  for (uint32_t i = 0; i < matcher->count; ++i) {
    XmlMatchEntry& e = matcher->entries[i];
    if (e.agreed != at || e.pathLength - at < count || !XmlSameBytes(e.path + at, bytes, count))
      continue;
    e.agreed = static_cast<uint32_t>(at + count);
    ++agreeing;
  }
  matcher->agreeing = agreeing;
  matcher->pathLength = at + count;
}

}  // namespace tlmpu
