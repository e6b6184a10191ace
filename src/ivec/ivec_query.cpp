#include "ivec/ivec_query.h"

#include <cstdint>
#include <cstring>

#include "frame/heap_block.h"
#include "ivec/ivec_schema.h"

namespace tlmpu {

XmlPathQuery* IvecQueryCreate(const char* document, uint32_t length, const uint32_t* fieldIds,
                              uint32_t idCount) {
  if (document == nullptr || length == 0 || fieldIds == nullptr || idCount == 0)
    return nullptr;
  // Only a 32-bit host can overflow here, with an absurd count.
  size_t recordBytes = static_cast<size_t>(idCount) * sizeof(XmlPathRecord);
  if (recordBytes / sizeof(XmlPathRecord) != idCount)
    return nullptr;
  auto* query = static_cast<XmlPathQuery*>(AllocZeroed(sizeof(XmlPathQuery)));
  auto* records = static_cast<XmlPathRecord*>(AllocZeroed(recordBytes));
  if (query == nullptr || records == nullptr) {
    FreeBlock(query);
    FreeBlock(records);
    return nullptr;
  }
  query->records = records;
  query->recordCount = idCount;
  for (uint32_t i = 0; i < idCount; ++i) {
    const IvecPathEntry* entry = IvecFindFieldPath(fieldIds[i]);
    char* path =
        entry == nullptr ? nullptr : static_cast<char*>(AllocZeroed(entry->pathLength + 1));
    if (path == nullptr) {
      IvecQueryFree(query);
      return nullptr;
    }
    std::memcpy(path, entry->path, entry->pathLength);
    records[i].path = path;
    records[i].pathLength = entry->pathLength;
  }
  query->document = static_cast<char*>(AllocZeroed(length));
  if (query->document == nullptr) {
    IvecQueryFree(query);
    return nullptr;
  }
  std::memcpy(query->document, document, length);
  query->documentLength = length;
  return query;
}

void IvecQueryFree(XmlPathQuery* query) {
  if (query == nullptr)
    return;
  if (query->records != nullptr) {
    for (uint32_t i = 0; i < query->recordCount; ++i)
      FreeBlock(query->records[i].path);
  }
  FreeBlock(query->records);
  FreeBlock(query->document);
  FreeBlock(query);
}

}  // namespace tlmpu
