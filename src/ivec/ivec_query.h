// Path queries over one IVEC response document: a private copy of the
// document and one record per requested field, ready for XmlEvaluateQuery.
#pragma once

#include <cstdint>

#include "xml/xml_path_scanner.h"

namespace tlmpu {

// A query over a copy of the document (exactly `length` bytes, no zero
// added) with one record per id of IvecPathTable, in the order given.
// Null for a missing document or id list, a zero length or count, an id
// outside the table, or when memory runs out (nothing is then left behind).
XmlPathQuery* IvecQueryCreate(const char* document, uint32_t length, const uint32_t* fieldIds,
                              uint32_t idCount);

// Releases the query, its paths, its records and its document copy, which
// are all one heap block; null is accepted.
void IvecQueryFree(XmlPathQuery* query);

}  // namespace tlmpu
