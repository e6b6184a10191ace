// XML path scanner: answers a fixed list of element paths from one pass over
// a small document, without building a tree and without copying values out.
//
// Accepts: "<?xml" and white space at the first byte; one root element whose
// name begins with cmd and which closes only with exactly "</cmd>" (the scan
// stops there; a document that ends before it is accepted with what it
// held); element names that begin with an ASCII letter; attribute values in
// double quotes. Text (less its surrounding white space) and CDATA (whole)
// are values as they stand: entity and character references stay as written.
// Comments, processing instructions and DOCTYPE end at their first ">", and
// so does a tag with ">" inside an attribute value.
//
// Paths: element names from the root joined by "/", such as
// "cmd/ivec:contents/ivec:operation". An element's first ordinary attribute
// joins its component as ` name="value"`; the quoted value itself is
// answered at the path that ends in ` name`. "xmlns:p" binds p to its row of
// XmlNamespaceTable from after the declaring tag's own name to the end of
// the document; a bound prefix appears in paths as the table prefix, any
// other as written. "xmlns" without a colon is an ordinary attribute.
// Comparison is byte for byte.
//
// Returns XML_OK or a negative XML_ERR_*, and gives each record the first
// value found at its path with an XML_PATH_* status.
//
// Lifetime: an answer is an offset and a length into query->document, valid
// while that copy lives. The engine keeps nothing between calls; its scratch
// memory (AllocZeroed) is gone when XmlEvaluateQuery returns.
#pragma once

#include <cstdint>

namespace tlmpu {

// One requested path and its answer.
struct XmlPathRecord {
  const char* path;      // zero-terminated; owned by whoever built the query
  uint32_t pathLength;   // without the zero
  uint32_t valueOffset;  // of the first value found at the path in the document
  uint32_t valueLength;  // 0 for an empty element (and when nothing was found)
  int32_t status;        // XML_PATH_*
};

// A document copy and the paths asked of it. The engine reads document and
// paths and writes valueOffset, valueLength and status of every record.
struct XmlPathQuery {
  char* document;  // not zero-terminated
  uint32_t documentLength;
  XmlPathRecord* records;
  uint32_t recordCount;
  // For a query laid out ahead (a parser's): its paths stand in byte order,
  // each before any longer path it begins, and entry i is the bytes path i
  // shares with path i - 1 (entry 0 is not read). Null: the engine works out
  // order and shares itself.
  const uint32_t* sharedLengths = nullptr;
};

// Record status. A field is present when the status is not negative and the
// value has the length the caller expects.
enum XmlPathStatus : int32_t {
  XML_PATH_TEXT = 1,                   // text was found; the first value is the answer
  XML_PATH_ABSENT = 0,                 // nothing at the path; offset and length 0
  XML_PATH_EMPTY_END_TAG = -102,       // only empty elements, the first closed by an end
                                       // tag: offset of its "<"
  XML_PATH_EMPTY_SELF_CLOSING = -103,  // only empty elements, the first self-closing:
                                       // offset of the byte after its ">"
};

// Results of XmlEvaluateQuery.
enum XmlScanResult : int32_t {
  XML_OK = 0,
  XML_ERR_QUERY = -2,           // incomplete query; end tag with no name or no open element
  XML_ERR_NO_DECLARATION = -3,  // no "<?xml" followed by white space
  XML_ERR_DECLARATION_NOT_FIRST = -4,
  XML_ERR_TRUNCATED = -5,     // document under 6 bytes; "<!" cut short or "<!>"
  XML_ERR_UNTERMINATED = -6,  // missing ">" of a tag, "]]>" of CDATA or "<" after text
  XML_ERR_MARKUP = -7,        // "<" before a byte that starts no markup; stray "/" in a tag
  XML_ERR_ATTRIBUTE = -8,     // no "=", no double-quoted value, empty name, junk after value
  XML_ERR_END_TAG = -10,      // end tag does not match the open element
  XML_ERR_NO_MEMORY = -11,
  XML_ERR_ROOT = -13,       // root name not begun by cmd, or not closed by exactly "</cmd>"
  XML_ERR_NAMESPACE = -14,  // "xmlns:" followed by white space
};

// Scans query->document once and answers every record. Returns XML_OK or a
// negative XmlScanResult. On an error after the scan began the records hold
// what had been found by then; callers do not rely on them. Safe to run on
// different queries from different threads at once.
int32_t XmlEvaluateQuery(XmlPathQuery* query);

}  // namespace tlmpu
