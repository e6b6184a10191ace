// The XML path scanner as it was first written: the current path kept as
// text and compared with every record at every text and end tag. Slow, and
// plain enough to read against the rules; the library's scanner must give
// exactly its answers, result codes and partial records included.
#pragma once

#include <string>
#include <vector>

#include <cstring>

#include "xml/xml_namespaces.h"
#include "xml/xml_path_scanner.h"

namespace tlmpu_test {
namespace plain_scanner {

using namespace tlmpu;

// Internal result of a markup handler: the root element was closed.
inline constexpr int32_t kRootClosed = 1;

// The document prefix bound to a namespace row in this evaluation.
struct XmlPrefixBinding {
  const char* prefix;  // into the document; null while the row is unbound
  uint32_t length;
};

// The current path as text, and per open element the path length before its
// component, as the scanner first kept them.
struct PlainPath {
  std::string text;
  std::vector<size_t> cuts;
};

struct XmlScanner {
  const char* document;
  uint32_t length;
  XmlPathRecord* records;
  uint32_t recordCount;
  PlainPath path;
  XmlPrefixBinding bindings[XML_NAMESPACE_ROW_COUNT];
  std::vector<std::string>* notedPaths;
};

inline bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Index of the first `c` in [from, end), or `end`.
inline uint32_t FindByte(const char* bytes, uint32_t from, uint32_t end, char c) {
  if (from >= end)
    return end;
  const void* hit = std::memchr(bytes + from, c, end - from);
  return hit == nullptr ? end : static_cast<uint32_t>(static_cast<const char*>(hit) - bytes);
}

// Index of the first `needle` (of `count` bytes) in [from, end), or `end`.
inline uint32_t FindBytes(const char* bytes, uint32_t from, uint32_t end, const char* needle,
                          uint32_t count) {
  for (uint32_t at = FindByte(bytes, from, end, needle[0]); at < end;
       at = FindByte(bytes, at + 1, end, needle[0])) {
    if (end - at < count)
      return end;
    if (std::memcmp(bytes + at, needle, count) == 0)
      return at;
  }
  return end;
}

inline uint32_t SkipWhiteSpace(const char* bytes, uint32_t from, uint32_t end) {
  while (from < end && IsWhiteSpace(bytes[from]))
    ++from;
  return from;
}

// Bytes of `text` before its first white space.
inline size_t UntilWhiteSpace(const char* text, size_t length) {
  size_t n = 0;
  while (n < length && !IsWhiteSpace(text[n]))
    ++n;
  return n;
}

inline bool SameBytes(const char* a, size_t aLength, const char* b, size_t bLength) {
  return aLength == bLength && std::memcmp(a, b, aLength) == 0;
}

// The table row to which exactly this document prefix is bound, or null.
inline const XmlNamespaceRow* FindBoundRow(const XmlScanner& s, const char* prefix, size_t length) {
  for (int row = 0; row < XML_NAMESPACE_ROW_COUNT; ++row) {
    const XmlPrefixBinding& b = s.bindings[row];
    if (b.prefix != nullptr && SameBytes(b.prefix, b.length, prefix, length)) {
      return &XmlNamespaceTable[row];
    }
  }
  return nullptr;
}

// The first row whose URI is exactly the value keeps the first prefix
// declared for it; later declarations of that URI change nothing.
inline void BindPrefix(XmlScanner& s, const char* prefix, uint32_t prefixLength, const char* uri,
                       uint32_t uriLength) {
  for (int row = 0; row < XML_NAMESPACE_ROW_COUNT; ++row) {
    if (SameBytes(XmlNamespaceTable[row].uri, XmlNamespaceTable[row].uriLength, uri, uriLength)) {
      if (s.bindings[row].prefix == nullptr)
        s.bindings[row] = {prefix, prefixLength};
      return;
    }
  }
}

inline bool IsAtCurrentPath(const XmlScanner& s, const XmlPathRecord& record) {
  return record.path != nullptr && !s.path.cuts.empty() &&
         SameBytes(record.path, record.pathLength, s.path.text.data(), s.path.text.size());
}

inline void NotePath(XmlScanner& s) {
  if (s.notedPaths != nullptr && !s.path.cuts.empty())
    s.notedPaths->push_back(s.path.text);
}

// Only the first value noted at a path reaches its record, and a record's
// status is 0 exactly while nothing has been noted, so the record itself is
// the whole value list.
inline void RecordText(XmlScanner& s, uint32_t offset, uint32_t length) {
  if (length == 0)
    return;
  NotePath(s);
  for (uint32_t i = 0; i < s.recordCount; ++i) {
    XmlPathRecord& r = s.records[i];
    if (!IsAtCurrentPath(s, r))
      continue;
    if (r.status == XML_PATH_ABSENT) {
      r.valueOffset = offset;
      r.valueLength = length;
    }
    r.status = XML_PATH_TEXT;
    return;
  }
}

inline int32_t MarkEmpty(XmlScanner& s, int32_t status, uint32_t offset) {
  if (s.path.cuts.empty())
    return XML_ERR_QUERY;
  NotePath(s);
  for (uint32_t i = 0; i < s.recordCount; ++i) {
    XmlPathRecord& r = s.records[i];
    if (r.status != XML_PATH_ABSENT || !IsAtCurrentPath(s, r))
      continue;
    r.valueOffset = offset;
    r.valueLength = 0;
    r.status = status;
    break;
  }
  return XML_OK;
}

// Appends separator and name, the name's prefix rewritten to the table
// prefix when it is bound. The root name goes in as it stands.
inline int32_t PushName(XmlScanner& s, char separator, const char* name, uint32_t length,
                        bool opensElement) {
  PlainPath& path = s.path;
  if (path.cuts.empty()) {
    if (length < 3 || std::memcmp(name, "cmd", 3) != 0)
      return XML_ERR_ROOT;
    path.cuts.push_back(path.text.size());
    path.text.append(name, length);
    return XML_OK;
  }
  if (opensElement)
    path.cuts.push_back(path.text.size());
  path.text += separator;
  const char* colon = static_cast<const char*>(std::memchr(name, ':', length));
  const XmlNamespaceRow* row = colon == nullptr ? nullptr : FindBoundRow(s, name, colon - name);
  if (row == nullptr) {
    path.text.append(name, length);
  } else {
    path.text.append(row->tablePrefix, row->tablePrefixLength);
    path.text.append(colon, length - (colon - name));
  }
  return XML_OK;
}

// Closes the open element named `length` bytes at `nameAt` in the document.
// The end tag is resolved with the bindings in force now, which may differ
// from those its start tag's name was pushed with.
inline int32_t PopElement(XmlScanner& s, uint32_t nameAt, uint32_t length) {
  size_t cut = s.path.cuts.back();
  size_t start = s.path.cuts.size() == 1 ? cut : cut + 1;
  size_t componentLength = s.path.text.size() - start;
  const char* component = s.path.text.data() + start;
  const char* name = s.document + nameAt;
  size_t nameLength = length;
  const char* colon = static_cast<const char*>(std::memchr(name, ':', nameLength));
  const XmlNamespaceRow* row = colon == nullptr ? nullptr : FindBoundRow(s, name, colon - name);
  if (row != nullptr) {
    if (componentLength < row->tablePrefixLength ||
        std::memcmp(component, row->tablePrefix, row->tablePrefixLength) != 0) {
      return XML_ERR_END_TAG;
    }
    component += row->tablePrefixLength;
    componentLength -= row->tablePrefixLength;
    nameLength -= colon - name;
    name = colon;
  }
  // Cutting at white space drops the attribute part of the component and
  // any blank before the end tag's ">".
  if (!SameBytes(component, UntilWhiteSpace(component, componentLength), name,
                 UntilWhiteSpace(name, nameLength))) {
    return XML_ERR_END_TAG;
  }
  if (s.path.cuts.size() > 1) {
    s.path.text.resize(s.path.cuts.back());
    s.path.cuts.pop_back();
    return XML_OK;
  }
  // The root closes only with exactly "</cmd>": not "</cmd >", not "<cmd/>".
  bool exact = length >= 3 && std::memcmp(s.document + nameAt, "cmd", 3) == 0 &&
               nameAt + 3 < s.length && s.document[nameAt + 3] == '>';
  return exact ? kRootClosed : XML_ERR_ROOT;
}

// Reads attributes from `at` to `textEnd`, the end of the tag text (before
// its ">", or before the "/" of a self-closing tag). Namespace declarations
// are bound; the first ordinary attribute joins the path and ends the
// reading.
inline int32_t ReadAttributes(XmlScanner& s, uint32_t at, uint32_t textEnd) {
  const char* d = s.document;
  for (;;) {
    bool declaresNamespace = textEnd - at >= 6 && std::memcmp(d + at, "xmlns:", 6) == 0;
    // d[at + 6] is at most the tag's last byte, so it is in the document.
    if (declaresNamespace && IsWhiteSpace(d[at + 6]))
      return XML_ERR_NAMESPACE;
    uint32_t equals = FindByte(d, at, textEnd, '=');
    if (equals == textEnd)
      return XML_ERR_ATTRIBUTE;
    uint32_t open = FindByte(d, equals + 1, textEnd, '"');
    if (open == textEnd)
      return XML_ERR_ATTRIBUTE;
    uint32_t close = FindByte(d, open + 1, textEnd, '"');
    if (close == textEnd)
      return XML_ERR_ATTRIBUTE;
    // close < textEnd, and the tag text is followed by "/>" or ">", so the
    // two bytes after the closing quote are in the document.
    uint32_t after = close + 1;
    if (d[after] == '/') {
      if (d[after + 1] != '>')
        return XML_ERR_MARKUP;
    } else if (d[after] != '>' && !IsWhiteSpace(d[after])) {
      return XML_ERR_ATTRIBUTE;
    }
    uint32_t nameEnd = equals;
    while (nameEnd > at && IsWhiteSpace(d[nameEnd - 1]))
      --nameEnd;
    if (nameEnd == at)
      return XML_ERR_ATTRIBUTE;

    if (declaresNamespace) {
      BindPrefix(s, d + at + 6, nameEnd - (at + 6), d + open + 1, close - (open + 1));
    } else {
      int32_t result = PushName(s, ' ', d + at, nameEnd - at, false);
      if (result != XML_OK)
        return result;
      RecordText(s, open, close + 1 - open);
      result = PushName(s, '=', d + open, close + 1 - open, false);
      if (result != XML_OK)
        return result;
    }

    uint32_t next = SkipWhiteSpace(d, after, textEnd);
    if (next == textEnd)
      return XML_OK;
    if (d[next] == '/')
      return d[next + 1] == '>' ? XML_OK : XML_ERR_MARKUP;
    if (!declaresNamespace)
      return XML_OK;  // later attributes take no part
    at = next;
  }
}

// A start tag from its "<" at `at` to its ">" at `close`.
inline int32_t OpenElement(XmlScanner& s, uint32_t at, uint32_t close) {
  const char* d = s.document;
  bool selfClosing = d[close - 1] == '/';
  uint32_t textEnd = selfClosing ? close - 1 : close;
  uint32_t nameAt = at + 1;
  uint32_t nameEnd = nameAt;
  while (nameEnd < textEnd && !IsWhiteSpace(d[nameEnd]))
    ++nameEnd;

  // The name goes in before the attributes are read, so a prefix this tag
  // declares does not apply to its own name.
  int32_t result = PushName(s, '/', d + nameAt, nameEnd - nameAt, true);
  if (result != XML_OK)
    return result;
  uint32_t attributes = SkipWhiteSpace(d, nameEnd, textEnd);
  if (attributes < textEnd) {
    result = ReadAttributes(s, attributes, textEnd);
    if (result != XML_OK)
      return result;
  }
  if (!selfClosing)
    return XML_OK;
  MarkEmpty(s, XML_PATH_EMPTY_SELF_CLOSING, close + 1);
  return PopElement(s, nameAt, nameEnd - nameAt);
}

// An end tag from its "<" at `at` to its ">" at `close`.
inline int32_t CloseElement(XmlScanner& s, uint32_t at, uint32_t close) {
  int32_t result = MarkEmpty(s, XML_PATH_EMPTY_END_TAG, at);
  if (result != XML_OK)
    return result;
  uint32_t nameAt = at + 2;
  if (close == nameAt)
    return XML_ERR_QUERY;
  return PopElement(s, nameAt, close - nameAt);
}

// Markup at `*p`, which holds "<"; leaves `*p` on the last byte consumed.
inline int32_t HandleMarkup(XmlScanner& s, uint32_t* p) {
  const char* d = s.document;
  const uint32_t n = s.length;
  uint32_t at = *p;
  if (at + 1 >= n)
    return XML_ERR_MARKUP;
  char kind = d[at + 1];

  if (kind == '!') {
    if (n - at < 3 || d[at + 2] == '>')
      return XML_ERR_TRUNCATED;
    if (n - at > 9 && std::memcmp(d + at, "<![CDATA[", 9) == 0) {
      uint32_t end = FindBytes(d, at + 9, n, "]]>", 3);
      if (end == n)
        return XML_ERR_UNTERMINATED;
      RecordText(s, at + 9, end - (at + 9));
      *p = end + 2;
      return XML_OK;
    }
  } else if (kind != '?' && kind != '/' && !IsAsciiLetter(kind)) {
    return XML_ERR_MARKUP;
  }
  // A plain search: a ">" inside an attribute value or a comment ends the
  // tag there.
  uint32_t close = FindByte(d, at + 2, n, '>');
  if (close == n)
    return XML_ERR_UNTERMINATED;
  *p = close;
  if (kind == '/')
    return CloseElement(s, at, close);
  if (IsAsciiLetter(kind))
    return OpenElement(s, at, close);
  return XML_OK;  // declaration, processing instruction, comment, DOCTYPE
}

// Text from its first byte at `*p` to the next "<", less trailing white
// space; leaves `*p` before that "<".
inline int32_t HandleText(XmlScanner& s, uint32_t* p) {
  uint32_t lessThan = FindByte(s.document, *p, s.length, '<');
  if (lessThan == s.length)
    return XML_ERR_UNTERMINATED;
  uint32_t end = lessThan;
  while (end > *p && IsWhiteSpace(s.document[end - 1]))
    --end;
  RecordText(s, *p, end - *p);
  *p = lessThan - 1;
  return XML_OK;
}

inline int32_t Scan(XmlScanner& s) {
  const char* d = s.document;
  const uint32_t n = s.length;
  if (n < 6)
    return XML_ERR_TRUNCATED;
  uint32_t declaration = FindBytes(d, 0, n, "<?xml", 5);
  if (declaration == n || declaration + 5 >= n || !IsWhiteSpace(d[declaration + 5])) {
    return XML_ERR_NO_DECLARATION;
  }
  if (declaration != 0)
    return XML_ERR_DECLARATION_NOT_FIRST;

  // Reaching the end before "</cmd>" is no error: the answers stand.
  for (uint32_t p = 0; p < n; ++p) {
    if (IsWhiteSpace(d[p]))
      continue;
    int32_t result = d[p] == '<' ? HandleMarkup(s, &p) : HandleText(s, &p);
    if (result == kRootClosed)
      return XML_OK;
    if (result != XML_OK)
      return result;
  }
  return XML_OK;
}

}  // namespace plain_scanner

// XmlEvaluateQuery's contract, without running out of memory. When
// `notedPaths` is given, every current path at which a value or an empty mark
// was noted is appended to it, in order, found by a record or not.
inline int32_t PlainEvaluateQuery(tlmpu::XmlPathQuery* query,
                                  std::vector<std::string>* notedPaths = nullptr) {
  if (query == nullptr || query->document == nullptr || query->documentLength == 0 ||
      query->records == nullptr || query->recordCount == 0 || query->records[0].path == nullptr ||
      query->records[0].pathLength == 0) {
    return tlmpu::XML_ERR_QUERY;
  }
  for (uint32_t i = 0; i < query->recordCount; ++i) {
    tlmpu::XmlPathRecord& r = query->records[i];
    r.valueOffset = 0;
    r.valueLength = 0;
    r.status = tlmpu::XML_PATH_ABSENT;
  }
  plain_scanner::XmlScanner s{};
  s.document = query->document;
  s.length = query->documentLength;
  s.records = query->records;
  s.recordCount = query->recordCount;
  s.notedPaths = notedPaths;
  return plain_scanner::Scan(s);
}

}  // namespace tlmpu_test
