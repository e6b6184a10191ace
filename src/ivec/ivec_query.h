// Path queries over one IVEC response document: a private copy of the
// document and one record per requested field, ready for XmlEvaluateQuery.
#pragma once

#include <cstdint>

#include "ivec/ivec_schema.h"
#include "xml/xml_path_scanner.h"

namespace tlmpu {

// A query over a copy of the document (exactly `length` bytes, no zero
// added) with one record per id of IvecPathTable, in the order given.
// Null for a missing document or id list, a zero length or count, an id
// outside the table, or when memory runs out (nothing is then left behind).
XmlPathQuery* IvecQueryCreate(const char* document, uint32_t length, const uint32_t* fieldIds,
                              uint32_t idCount);

// The paths of a field list, back to back, each followed by its zero, in
// the list's order; constants that live as long as the program.
struct IvecFieldPaths {
  const char* text;
  const uint32_t* pathLengths;
  uint32_t count;
  // As XmlPathQuery::sharedLengths: for a list in path order, what each path
  // shares with the one before it; null for a list in another order.
  const uint32_t* sharedLengths;
};

// Leading bytes two rows of the path table share.
constexpr uint32_t IvecSharedPathBytes(const IvecPathEntry& a, const IvecPathEntry& b) {
  uint32_t common = a.pathLength < b.pathLength ? a.pathLength : b.pathLength;
  uint32_t k = 0;
  while (k < common && a.path[k] == b.path[k])
    ++k;
  return k;
}

// A fixed field list laid out at compile time, so that a parser's query
// takes its paths with no lookups and no copy, and the scanner its order
// with no comparing. An id outside the table does not compile.
template <uint32_t... Ids>
struct IvecFieldList {
  static_assert(sizeof...(Ids) > 0, "a query asks for at least one field");
  static_assert(((Ids < kIvecFieldCount) && ...), "an id outside the path table");
  static constexpr uint32_t kCount = sizeof...(Ids);
  static constexpr uint32_t kTextBytes = ((IvecPathTable[Ids].pathLength + 1) + ...);

  uint32_t pathLengths[kCount] = {IvecPathTable[Ids].pathLength...};
  uint32_t sharedLengths[kCount] = {};
  char text[kTextBytes] = {};

  constexpr IvecFieldList() {
    const uint32_t ids[kCount] = {Ids...};
    uint32_t at = 0;
    for (uint32_t n = 0; n < kCount; ++n) {
      const IvecPathEntry& entry = IvecPathTable[ids[n]];
      for (uint32_t i = 0; i < entry.pathLength; ++i)
        text[at++] = entry.path[i];
      text[at++] = '\0';
      if (n > 0)
        sharedLengths[n] = IvecSharedPathBytes(IvecPathTable[ids[n - 1]], entry);
    }
  }

  constexpr IvecFieldPaths Paths() const {
    return {text, pathLengths, kCount, InPathOrder() ? sharedLengths : nullptr};
  }

  // Whether the paths stand in byte order, each before any longer path it
  // begins: the order the scanner's matcher works in, which it then takes as
  // it is instead of sorting the records again on every query.
  static constexpr bool InPathOrder() {
    const uint32_t ids[kCount] = {Ids...};
    for (uint32_t i = 1; i < kCount; ++i) {
      const IvecPathEntry& a = IvecPathTable[ids[i - 1]];
      const IvecPathEntry& b = IvecPathTable[ids[i]];
      uint32_t common = a.pathLength < b.pathLength ? a.pathLength : b.pathLength;
      uint32_t k = IvecSharedPathBytes(a, b);
      bool before =
          k < common ? static_cast<unsigned char>(a.path[k]) < static_cast<unsigned char>(b.path[k])
                     : a.pathLength < b.pathLength;
      if (!before)
        return false;
    }
    return true;
  }
};

// The same query over a list laid out ahead (IvecFieldList::Paths): the
// records the id list of those fields gives, in the same order, over the
// list's own paths, which the block then does not hold (the list must
// outlive the query: a static one does). Null for a missing document, a zero
// length, or when memory runs out.
XmlPathQuery* IvecQueryCreate(const char* document, uint32_t length, const IvecFieldPaths& fields);

// Releases the query, its own paths, its records and its document copy,
// which are all one heap block; null is accepted.
void IvecQueryFree(XmlPathQuery* query);

}  // namespace tlmpu
