#include "ivec/ivec_query.h"

#include <cstdint>
#include <cstring>

#include "base/heap_block.h"
#include "ivec/ivec_schema.h"

namespace tlmpu {

// One block holds the query, its records, their paths and, last, the
// document copy, so the copy ends where the block ends and a read past the
// document is a read past the block.
XmlPathQuery* IvecQueryCreate(const char* document, uint32_t length, const uint32_t* fieldIds,
                              uint32_t idCount) {
  if (document == nullptr || length == 0 || fieldIds == nullptr || idCount == 0)
    return nullptr;
  // Only a 32-bit host can overflow here, with an absurd count or length.
  size_t recordBytes = static_cast<size_t>(idCount) * sizeof(XmlPathRecord);
  if (recordBytes / sizeof(XmlPathRecord) != idCount)
    return nullptr;
  size_t bytes = sizeof(XmlPathQuery) + recordBytes;
  // The parsers' few ids are looked up once; a longer list twice.
  constexpr uint32_t kHeldEntries = 8;
  const IvecPathEntry* held[kHeldEntries] = {};
  for (uint32_t i = 0; i < idCount; ++i) {
    const IvecPathEntry* entry = IvecFindFieldPath(fieldIds[i]);
    if (entry == nullptr)
      return nullptr;
    if (i < kHeldEntries)
      held[i] = entry;
    bytes += entry->pathLength + 1;
  }
  if (bytes > SIZE_MAX - length)
    return nullptr;
  auto* block = static_cast<char*>(AllocZeroed(bytes + length));
  if (block == nullptr)
    return nullptr;

  auto* query = reinterpret_cast<XmlPathQuery*>(block);
  auto* records = reinterpret_cast<XmlPathRecord*>(block + sizeof(XmlPathQuery));
  char* text = block + sizeof(XmlPathQuery) + recordBytes;
  for (uint32_t i = 0; i < idCount; ++i) {
    const IvecPathEntry* entry = i < kHeldEntries ? held[i] : IvecFindFieldPath(fieldIds[i]);
    std::memcpy(text, entry->path, entry->pathLength);  // the zero after it is the block's
    records[i].path = text;
    records[i].pathLength = entry->pathLength;
    text += entry->pathLength + 1;
  }
  std::memcpy(text, document, length);
  query->records = records;
  query->recordCount = idCount;
  query->document = text;
  query->documentLength = length;
  return query;
}

void IvecQueryFree(XmlPathQuery* query) {
  FreeBlock(query);
}

}  // namespace tlmpu
