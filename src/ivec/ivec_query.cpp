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

// A record over its path, with nothing found yet.
void WriteRecord(XmlPathRecord* record, const char* path, uint32_t pathLength) {
  record->path = path;
  record->pathLength = pathLength;
  record->valueOffset = 0;
  record->valueLength = 0;
  record->status = XML_PATH_ABSENT;
}

// One block holds the query, its records, their paths (when the query has
// its own) and, last, the document copy, so the copy ends where the block
// ends and a read past the document is a read past the block. Takes the
// block, writes the header (its padding zeroed: no byte is left as the heap
// had it) and copies the document; the caller writes the records and the
// `pathBytes` of paths.
// Null when the sizes overflow or the heap refuses.
XmlPathQuery* TakeQueryBlock(const char* document, uint32_t length, uint32_t recordCount,
                             uint64_t pathBytes) {
  // Summed wide, so only the last step can overflow, and only on a 32-bit
  // host with an absurd count or length.
  uint64_t wideHeadBytes =
      sizeof(XmlPathQuery) + static_cast<uint64_t>(recordCount) * sizeof(XmlPathRecord) + pathBytes;
  if (wideHeadBytes > SIZE_MAX - length)
    return nullptr;
  auto headBytes = static_cast<size_t>(wideHeadBytes);
  auto* block = static_cast<char*>(AllocUnfilled(headBytes + length));
  if (block == nullptr)
    return nullptr;
  auto* query = reinterpret_cast<XmlPathQuery*>(block);
  std::memset(static_cast<void*>(query), 0, sizeof(XmlPathQuery));  // padding included
  query->records = reinterpret_cast<XmlPathRecord*>(block + sizeof(XmlPathQuery));
  query->recordCount = recordCount;
  query->document = block + headBytes;
  query->documentLength = length;
  std::memcpy(query->document, document, length);
  return query;
}

// Where the paths go: after the records.
char* PathsOf(XmlPathQuery* query) {
  return reinterpret_cast<char*>(query->records + query->recordCount);
}

}  // namespace

XmlPathQuery* IvecQueryCreate(const char* document, uint32_t length, const uint32_t* fieldIds,
                              uint32_t idCount) {
  if (document == nullptr || length == 0 || fieldIds == nullptr || idCount == 0)
    return nullptr;
  uint64_t pathBytes = 0;  // summed wide: no count of ids can overflow it
  for (uint32_t i = 0; i < idCount; ++i) {
    const IvecPathEntry* entry = IvecFindFieldPath(fieldIds[i]);
    if (entry == nullptr)
      return nullptr;
    pathBytes += entry->pathLength + 1;
  }
  XmlPathQuery* query = TakeQueryBlock(document, length, idCount, pathBytes);
  if (query == nullptr)
    return nullptr;
  char* text = PathsOf(query);
  for (uint32_t i = 0; i < idCount; ++i) {
    const IvecPathEntry* entry = IvecFindFieldPath(fieldIds[i]);
    std::memcpy(text, entry->path, entry->pathLength + 1);  // with its zero
    WriteRecord(&query->records[i], text, entry->pathLength);
    text += entry->pathLength + 1;
  }
  return query;
}

XmlPathQuery* IvecQueryCreate(const char* document, uint32_t length, const IvecFieldPaths& fields) {
  if (document == nullptr || length == 0)
    return nullptr;
  // The list's paths are constants, read and never written: the records
  // point at them, and the block is the header, the records and the copy.
  XmlPathQuery* query = TakeQueryBlock(document, length, fields.count, 0);
  if (query == nullptr)
    return nullptr;
  query->sharedLengths = fields.sharedLengths;
  const char* text = fields.text;
  for (uint32_t i = 0; i < fields.count; ++i) {
    WriteRecord(&query->records[i], text, fields.pathLengths[i]);
    text += fields.pathLengths[i] + 1;
  }
  return query;
}

void IvecQueryFree(XmlPathQuery* query) {
  FreeBlock(query);
}

}  // namespace tlmpu
