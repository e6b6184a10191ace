#include "ivec/ivec_query.h"

#include <cstdint>
#include <cstring>

#include "base/heap_block.h"
#include "ivec/ivec_schema.h"

namespace tlmpu {
namespace {

// The block comes unfilled, so every byte before the document is written
// here; a record written field by field writes all of it only without
// padding.
static_assert(sizeof(XmlPathRecord) == sizeof(char*) + 4 * sizeof(uint32_t),
              "a record has padding that its fields leave unwritten");

// The header's padding is zeroed with it: no byte of the block is left as
// the heap had it.
void WriteHeader(XmlPathQuery* query, XmlPathRecord* records, uint32_t recordCount, char* document,
                 uint32_t documentLength) {
  std::memset(query, 0, sizeof(XmlPathQuery));
  query->document = document;
  query->documentLength = documentLength;
  query->records = records;
  query->recordCount = recordCount;
}

// A record over its path, with nothing found yet.
void WriteRecord(XmlPathRecord* record, char* path, uint32_t pathLength) {
  record->path = path;
  record->pathLength = pathLength;
  record->valueOffset = 0;
  record->valueLength = 0;
  record->status = XML_PATH_ABSENT;
}

}  // namespace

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
  auto* block = static_cast<char*>(AllocUnfilled(bytes + length));
  if (block == nullptr)
    return nullptr;

  auto* query = reinterpret_cast<XmlPathQuery*>(block);
  auto* records = reinterpret_cast<XmlPathRecord*>(block + sizeof(XmlPathQuery));
  char* text = block + sizeof(XmlPathQuery) + recordBytes;
  for (uint32_t i = 0; i < idCount; ++i) {
    const IvecPathEntry* entry = i < kHeldEntries ? held[i] : IvecFindFieldPath(fieldIds[i]);
    std::memcpy(text, entry->path, entry->pathLength + 1);  // with its zero
    WriteRecord(&records[i], text, entry->pathLength);
    text += entry->pathLength + 1;
  }
  std::memcpy(text, document, length);
  WriteHeader(query, records, idCount, text, length);
  return query;
}

void IvecQueryFree(XmlPathQuery* query) {
  FreeBlock(query);
}

}  // namespace tlmpu
