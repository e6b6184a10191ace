#include "xml/xml_path_scanner.h"

#include <bit>
#include <cstring>

#include "xml/xml_bytes.h"
#include "xml/xml_namespaces.h"
#include "xml/xml_open_elements.h"
#include "xml/xml_path_matcher.h"

namespace tlmpu {
namespace {

// Internal result of a markup handler: the root element was closed.
constexpr int32_t kRootClosed = 1;

// The document prefix bound to a namespace row in this evaluation.
struct XmlPrefixBinding {
  const char* prefix;  // into the document; null while the row is unbound
  uint32_t length;
};

// The current path exists only as the matcher's agreement counts and the
// open elements' cuts; nothing of it is stored as text.
struct XmlScanner {
  const char* document;
  uint32_t length;
  XmlPathMatcher matcher;
  XmlOpenElements open;
  XmlPrefixBinding bindings[XML_NAMESPACE_ROW_COUNT];
  uint8_t boundRows;                         // rows bound so far; bindings are only ever added
  uint8_t boundAs[XML_NAMESPACE_ROW_COUNT];  // the row's place in that order, from 1
  // Every bound prefix is its row's table prefix (as the printers write
  // them): every name then goes into the path as it stands.
  bool prefixesAsWritten;
};

// One test of a bit in place of four comparisons.
constexpr uint64_t kWhiteSpaceBits =
    (uint64_t{1} << ' ') | (uint64_t{1} << '\t') | (uint64_t{1} << '\r') | (uint64_t{1} << '\n');

bool IsWhiteSpace(char c) {
  auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((kWhiteSpaceBits >> u) & 1) != 0;
}

// Bytes that end an element name in a start tag (white space and ">"), and
// ":", whose first place the scan of the name notes on the way.
struct XmlNameStops {
  bool stops[256];
  constexpr XmlNameStops() : stops() {
    for (const char* c = " \t\r\n>:"; *c != 0; ++c)
      stops[static_cast<unsigned char>(*c)] = true;
  }
};
constexpr XmlNameStops kNameStops;

// Flags the bytes of a word that may stop a name: every byte below "!"
// (white space among them), ">" and ":".
uint64_t NameStopCandidates(uint64_t word) {
  return XmlBytesBelow(word, '!') | XmlBytesEqualTo(word, '>') | XmlBytesEqualTo(word, ':');
}

// Index of the first byte of kNameStops in [from, end), or `end`. Names
// are short but many; eight bytes are looked at in one step.
TLMPU_XML_INLINE uint32_t NextNameStop(const char* d, uint32_t from, uint32_t end) {
  if (XmlScanBlocks(d, &from, end, XmlBlockStartNameStops))
    return from;
  while (end - from >= 8) {
    uint64_t candidates = NameStopCandidates(XmlLoad8(d + from));
    while (candidates != 0) {
      uint32_t at = from + XmlFirstFlagged(candidates);
      if (kNameStops.stops[static_cast<unsigned char>(d[at])])
        return at;
      candidates = XmlClearFirstFlagged(candidates);  // a control byte: no stop
    }
    from += 8;
  }
  while (from < end && !kNameStops.stops[static_cast<unsigned char>(d[from])])
    ++from;
  return from;
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Index of the first `c` in [from, end), or `end`. The bytes up to
// `readable` (at least `end`; the document's end) may be loaded, so a short
// range such as an attribute's is looked at in one block.
TLMPU_XML_INLINE uint32_t FindByte(const char* bytes, uint32_t from, uint32_t end, char c,
                                   uint32_t readable = 0) {
  if (from >= end)
    return end;
  // Most searches end within a few blocks (a tag's ">", a quote, a
  // namespace URI), where the library call would cost more than the looking.
  if constexpr (kXmlHasBlocks) {
    if (readable < end)
      readable = end;
    for (int blocks = 0; blocks < 4 && readable - from >= 16; ++blocks, from += 16) {
      uint32_t hits = XmlBlockEqualTo(bytes + from, c);
      if (end - from < 16)
        hits &= (1u << (end - from)) - 1;
      if (hits != 0)
        return from + static_cast<uint32_t>(std::countr_zero(hits));
      if (end - from <= 16)
        return end;
    }
  }
  const void* hit = std::memchr(bytes + from, c, end - from);
  return hit == nullptr ? end : static_cast<uint32_t>(static_cast<const char*>(hit) - bytes);
}

// Index of the first `needle` (of `count` bytes) in [from, end), or `end`.
uint32_t FindBytes(const char* bytes, uint32_t from, uint32_t end, const char* needle,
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

// The line breaks and indentation between tags, eight bytes at a step: only
// the bytes that are not a blank are looked at one by one.
TLMPU_XML_INLINE uint32_t SkipWhiteSpace(const char* bytes, uint32_t from, uint32_t end) {
  if (XmlScanBlocks(bytes, &from, end, XmlBlockNotWhiteSpace))
    return from;
  while (end - from >= 8) {
    uint64_t others = XmlBytesEqualTo(XmlLoad8(bytes + from), ' ') ^ ~kXmlLow7;
    while (others != 0) {
      uint32_t at = from + XmlFirstFlagged(others);
      if (!IsWhiteSpace(bytes[at]))
        return at;
      others = XmlClearFirstFlagged(others);
    }
    from += 8;
  }
  while (from < end && IsWhiteSpace(bytes[from]))
    ++from;
  return from;
}

// Bytes of `text` before its first white space.
size_t UntilWhiteSpace(const char* text, size_t length) {
  size_t n = 0;
  while (n < length && !IsWhiteSpace(text[n]))
    ++n;
  return n;
}

// The table row to which exactly this document prefix was bound by the
// first `boundRows` bindings, or -1.
TLMPU_XML_INLINE int FindBoundRowAsOf(const XmlScanner& s, const char* prefix, size_t length,
                                      uint8_t boundRows) {
  if (boundRows == 0)
    return -1;
  for (int row = 0; row < XML_NAMESPACE_ROW_COUNT; ++row) {
    const XmlPrefixBinding& b = s.bindings[row];
    if (b.prefix != nullptr && s.boundAs[row] <= boundRows && b.length == length &&
        XmlSameBytes(b.prefix, prefix, length))
      return row;
  }
  return -1;
}

// The table row to which exactly this document prefix is bound now, or -1.
int FindBoundRow(const XmlScanner& s, const char* prefix, size_t length) {
  return FindBoundRowAsOf(s, prefix, length, s.boundRows);
}

// The table row whose URI is exactly these bytes, or -1. The table's URIs
// differ in their last bytes: those are compared first.
int TableRowOfUri(const char* uri, uint32_t uriLength) {
  for (int row = 0; row < XML_NAMESPACE_ROW_COUNT; ++row) {
    const XmlNamespaceRow& r = XmlNamespaceTable[row];
    if (r.uriLength == uriLength &&
        (uriLength < 8 || XmlLoad8(r.uri + uriLength - 8) == XmlLoad8(uri + uriLength - 8)) &&
        XmlSameBytes(r.uri, uri, uriLength))
      return row;
  }
  return -1;
}

// Whether `length` bytes of constant text hold no `c`.
constexpr bool HoldsNo(char c, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == c)
      return false;
  }
  return true;
}
static_assert(HoldsNo('"', kXmlNamespaceCommonUri, sizeof kXmlNamespaceCommonUri - 1) &&
                  HoldsNo('"', kXmlNamespaceMakerUri, sizeof kXmlNamespaceMakerUri - 1) &&
                  HoldsNo('"', kXmlNamespacePrintUri, sizeof kXmlNamespacePrintUri - 1),
              "a table URI is told by its length and bytes before the closing quote");
static_assert(XmlNamespaceTable[0].uriLength >= 8 && XmlNamespaceTable[1].uriLength >= 8 &&
                  XmlNamespaceTable[2].uriLength >= 8,
              "a table URI's last eight bytes are compared first");

// The table row whose URI, closed by a double quote before `textEnd`, is
// written from `from` on; -1 for any other value. Printers declare the
// table's namespaces, so a declaration's value is mostly known by its length
// and bytes without a search for its closing quote: a table URI holds no
// quote, so the quote after its bytes is the first one.
TLMPU_XML_INLINE int TableRowWrittenAt(const char* d, uint32_t from, uint32_t textEnd) {
  for (int row = 0; row < XML_NAMESPACE_ROW_COUNT; ++row) {
    const XmlNamespaceRow& r = XmlNamespaceTable[row];
    if (textEnd - from > r.uriLength && d[from + r.uriLength] == '"' &&
        XmlLoad8(r.uri + r.uriLength - 8) == XmlLoad8(d + from + r.uriLength - 8) &&
        XmlSameBytes(r.uri, d + from, r.uriLength))
      return row;
  }
  return -1;
}

// The first prefix declared for a row is kept; later declarations of its
// URI change nothing.
// `asWritten`: the prefix is known to be the row's table prefix.
TLMPU_XML_INLINE void BindRow(XmlScanner& s, int row, const char* prefix, uint32_t prefixLength,
                              bool asWritten = false) {
  if (row >= 0 && s.bindings[row].prefix == nullptr) {
    s.bindings[row] = {prefix, prefixLength};
    s.boundAs[row] = ++s.boundRows;
    const XmlNamespaceRow& r = XmlNamespaceTable[row];
    s.prefixesAsWritten =
        s.prefixesAsWritten && (asWritten || (prefixLength == r.tablePrefixLength &&
                                              XmlSameBytes(prefix, r.tablePrefix, prefixLength)));
  }
}

// Appends separator and name to the current path, the bytes before `colon`
// (the name's first ':', or `length` for none) rewritten to the table prefix
// when bound. Gives the row used, or -1; kXmlRowNotLookedUp when no record
// agrees, for then the path is not followed and the prefix is not looked up.
TLMPU_XML_INLINE int AppendName(XmlScanner& s, char separator, const char* name, size_t length,
                                size_t colon) {
  if (!XmlMatcherAnyAgrees(&s.matcher))
    return kXmlRowNotLookedUp;
  int row = colon < length ? FindBoundRow(s, name, colon) : -1;
  if (row < 0) {
    XmlMatcherAppend(&s.matcher, {separator, "", 0, name, length});
  } else {
    const XmlNamespaceRow& r = XmlNamespaceTable[row];
    XmlMatcherAppend(&s.matcher,
                     {separator, r.tablePrefix, r.tablePrefixLength, name + colon, length - colon});
  }
  return row;
}

// Offset of the name's first ':', or `length`. A prefix is short, so the
// first word mostly holds it.
size_t ColonIn(const char* name, size_t length) {
  size_t i = 0;
  for (; length - i >= 8; i += 8) {
    uint64_t colons = XmlBytesEqualTo(XmlLoad8(name + i), ':');
    if (colons != 0)
      return i + XmlFirstFlagged(colons);
  }
  while (i < length && name[i] != ':')
    ++i;
  return i;
}

// Appends separator and a name of an attribute part.
// While every bound prefix is its table prefix, the name goes in as it
// stands and its ':' is not looked for.
TLMPU_XML_INLINE void AppendPart(XmlScanner& s, char separator, const char* name, size_t length) {
  if (!XmlMatcherAnyAgrees(&s.matcher))
    return;
  if (s.prefixesAsWritten)
    XmlMatcherCompare(&s.matcher, {separator, "", 0, name, length});
  else
    AppendName(s, separator, name, length, ColonIn(name, length));
}

// Only the first value noted at a path reaches its record, and a record's
// status is 0 exactly while nothing has been noted, so the record itself is
// the whole value list.
TLMPU_XML_INLINE void NoteText(XmlPathRecord* r, uint32_t offset, uint32_t length) {
  if (r == nullptr)
    return;
  if (r->status == XML_PATH_ABSENT) {
    r->valueOffset = offset;
    r->valueLength = length;
  }
  r->status = XML_PATH_TEXT;
}

// `r` is a record at the current path that has noted nothing yet, or null.
TLMPU_XML_INLINE void NoteEmpty(XmlPathRecord* r, int32_t status, uint32_t offset) {
  if (r == nullptr)
    return;
  r->valueOffset = offset;
  r->valueLength = 0;
  r->status = status;
}

void RecordText(XmlScanner& s, uint32_t offset, uint32_t length) {
  if (length == 0 || s.open.depth == 0)
    return;
  NoteText(XmlMatcherFind(&s.matcher, false), offset, length);
}

int32_t MarkEmpty(XmlScanner& s, int32_t status, uint32_t offset) {
  if (s.open.depth == 0)
    return XML_ERR_QUERY;
  NoteEmpty(XmlMatcherFind(&s.matcher, true), status, offset);
  return XML_OK;
}

// Opens an element's component: "/" and its name, the prefix rewritten when
// bound. The root's name goes in as it stands, without separator.
// Opens an element inside the root: "/" and its name, the prefix rewritten
// when bound.
TLMPU_XML_INLINE int32_t PushChildElement(XmlScanner& s, uint32_t nameAt, uint32_t length,
                                          uint32_t colon) {
  if (!XmlOpenElementsPush(&s.open, {s.matcher.now, nameAt, length, colon, -1, s.boundRows}))
    return XML_ERR_NO_MEMORY;
  XmlOpenElementsTop(&s.open).row =
      static_cast<int8_t>(AppendName(s, '/', s.document + nameAt, length, colon));
  return XML_OK;
}

TLMPU_XML_INLINE int32_t PushElement(XmlScanner& s, uint32_t nameAt, uint32_t length,
                                     uint32_t colon) {
  if (s.open.depth > 0)
    return PushChildElement(s, nameAt, length, colon);
  const char* name = s.document + nameAt;
  if (length < 3 || std::memcmp(name, "cmd", 3) != 0)
    return XML_ERR_ROOT;
  if (!XmlOpenElementsPush(&s.open, {s.matcher.now, nameAt, length, colon, -1, s.boundRows}))
    return XML_ERR_NO_MEMORY;
  XmlMatcherAppend(&s.matcher, {0, "", 0, name, length});
  return XML_OK;
}

// The open element's name as it went into the path: a head (the table
// prefix, or nothing) and a tail from the document.
struct XmlPathName {
  const char* head;
  size_t headLength;
  const char* tail;
  size_t tailLength;
};

XmlPathName PathNameOf(const XmlScanner& s, const XmlOpenElement& e) {
  const char* name = s.document + e.nameAt;
  int found = e.row;
  size_t colon = e.colon;
  if (found == kXmlRowNotLookedUp) {
    colon = ColonIn(name, e.nameLength);
    found = colon < e.nameLength ? FindBoundRowAsOf(s, name, colon, e.boundRows) : -1;
  }
  if (found < 0)
    return {"", 0, name, e.nameLength};
  const XmlNamespaceRow& row = XmlNamespaceTable[found];
  return {row.tablePrefix, row.tablePrefixLength, name + colon, e.nameLength - colon};
}

// Whether `count` bytes of the name from `from` on equal `bytes`.
bool PathNameHas(const XmlPathName& n, size_t from, const char* bytes, size_t count) {
  if (from > n.headLength + n.tailLength || count > n.headLength + n.tailLength - from)
    return false;
  if (from < n.headLength) {
    size_t inHead = n.headLength - from < count ? n.headLength - from : count;
    if (std::memcmp(n.head + from, bytes, inHead) != 0)
      return false;
    from += inHead;
    bytes += inHead;
    count -= inHead;
  }
  return std::memcmp(n.tail + (from - n.headLength), bytes, count) == 0;
}

// Removes the open element whose end tag (or self-closing start tag) names
// it `length` bytes at `nameAt`, once the name has matched.
// Whether the end tag's name at `name` is exactly "cmd>": the root closes
// only so, not with "</cmd >", not with "<cmd/>".
TLMPU_XML_INLINE bool ClosesRootExactly(const char* name, const char* end) {
  return end - name > 3 && XmlSameBytes(name, "cmd>", 4);
}

int32_t FinishPop(XmlScanner& s, uint32_t nameAt, uint32_t length) {
  if (s.open.depth > 1) {
    XmlMatcherRestore(&s.matcher, XmlOpenElementsTop(&s.open).cut);
    --s.open.depth;
    return XML_OK;
  }
  bool exact = length >= 3 && ClosesRootExactly(s.document + nameAt, s.document + s.length);
  return exact ? kRootClosed : XML_ERR_ROOT;
}

// Closes the open element named `length` bytes at `nameAt` in the document.
// The end tag is resolved with the bindings in force now, which may differ
// from those its start tag's name was pushed with.
int32_t PopElement(XmlScanner& s, uint32_t nameAt, uint32_t length) {
  const XmlOpenElement& top = XmlOpenElementsTop(&s.open);
  // With no prefix bound since the start tag, the same bytes mean the same
  // name in the path.
  if (top.boundRows == s.boundRows && top.nameLength == length &&
      std::memcmp(s.document + top.nameAt, s.document + nameAt, length) == 0) {
    return FinishPop(s, nameAt, length);
  }
  // The component is the path name, then (after a blank) an attribute part:
  // cutting it at white space leaves the path name alone.
  XmlPathName component = PathNameOf(s, top);
  size_t from = 0;
  const char* name = s.document + nameAt;
  size_t nameLength = length;
  size_t colon = ColonIn(name, nameLength);
  int row = colon < nameLength ? FindBoundRow(s, name, colon) : -1;
  if (row >= 0) {
    const XmlNamespaceRow& r = XmlNamespaceTable[row];
    if (!PathNameHas(component, 0, r.tablePrefix, r.tablePrefixLength))
      return XML_ERR_END_TAG;
    from = r.tablePrefixLength;
    name += colon;
    nameLength -= colon;
  }
  // Cutting the end tag's name at white space drops any blank before its ">".
  size_t cut = UntilWhiteSpace(name, nameLength);
  if (component.headLength + component.tailLength - from != cut ||
      !PathNameHas(component, from, name, cut)) {
    return XML_ERR_END_TAG;
  }
  return FinishPop(s, nameAt, length);
}

// What TakeCommonDeclaration did with the attribute at `at`.
enum class XmlDeclarationTaken { kLeft, kNextAttribute, kTagDone };

// A row's namespace declared with its table prefix, as printers declare
// them: `xmlns:ivec="http://..."`, quotes included.
struct XmlTableDeclaration {
  char text[96];
  uint32_t length;
  constexpr explicit XmlTableDeclaration(const XmlNamespaceRow& row) : text(), length(0) {
    auto put = [this](const char* from, uint32_t count) {
      for (uint32_t i = 0; i < count; ++i)
        text[length++] = from[i];
    };
    put("xmlns:", 6);
    put(row.tablePrefix, row.tablePrefixLength);
    put("=\"", 2);
    put(row.uri, row.uriLength);
    put("\"", 1);
  }
};

constexpr XmlTableDeclaration kTableDeclarations[XML_NAMESPACE_ROW_COUNT] = {
    XmlTableDeclaration(XmlNamespaceTable[0]), XmlTableDeclaration(XmlNamespaceTable[1]),
    XmlTableDeclaration(XmlNamespaceTable[2])};
static_assert(XML_NAMESPACE_ROW_COUNT == 3);
static_assert(kTableDeclarations[0].length <= 96 && kTableDeclarations[1].length <= 96 &&
                  kTableDeclarations[2].length <= 96,
              "a table declaration fits its text");

// The three table declarations in table order, one blank apart, as the
// printers open every answer: taken in one compare.
struct XmlTableDeclarationRun {
  char text[3 * 96 + 2];
  uint32_t length;
  uint32_t rowAt[XML_NAMESPACE_ROW_COUNT];  // where each declaration begins
  constexpr XmlTableDeclarationRun() : text(), length(0), rowAt() {
    for (int row = 0; row < XML_NAMESPACE_ROW_COUNT; ++row) {
      if (row > 0)
        text[length++] = ' ';
      rowAt[row] = length;
      for (uint32_t i = 0; i < kTableDeclarations[row].length; ++i)
        text[length++] = kTableDeclarations[row].text[i];
    }
  }
};
constexpr XmlTableDeclarationRun kTableDeclarationRun;

static_assert(HoldsNo('>', kTableDeclarationRun.text, kTableDeclarationRun.length),
              "a tag's first \">\" after the run of declarations is the tag's end");

// Binds the three rows to the table prefixes of the run of declarations at `a`.
TLMPU_XML_INLINE void BindTableRun(XmlScanner& s, const char* a) {
  for (int row = 0; row < XML_NAMESPACE_ROW_COUNT; ++row) {
    BindRow(s, row, a + kTableDeclarationRun.rowAt[row] + 6,
            XmlNamespaceTable[row].tablePrefixLength, true);
  }
}

// The row whose table declaration is written at `a`, which has at least
// sixteen bytes and `room` bytes before the tag text's end; -1 for none.
TLMPU_XML_INLINE int TableDeclarationAt(const char* a, uint32_t room) {
  for (int row = 0; row < XML_NAMESPACE_ROW_COUNT; ++row) {
    const XmlTableDeclaration& t = kTableDeclarations[row];
    if (room >= t.length && XmlSameBytes(a, t.text, t.length))
      return row;
  }
  return -1;
}

// A namespace declaration written the way printers write them, taken in one
// look instead of a search per part: "xmlns:", a prefix without blanks within
// the first sixteen bytes, "=" and the quote right after it, a table URI,
// then the tag's end or one blank and the next attribute. Binds and moves
// `*at` on, or leaves everything to the attribute reader (kLeft), which then
// reads the attribute as if this had never looked.
TLMPU_XML_INLINE XmlDeclarationTaken TakeCommonDeclaration(XmlScanner& s, uint32_t* at,
                                                           uint32_t textEnd) {
  const char* d = s.document;
  const char* a = d + *at;
  if (s.length - *at < 16 || textEnd - *at < 8 || !XmlSameBytes(a, "xmlns:", 6))
    return XmlDeclarationTaken::kLeft;
  // Mostly the prefix is the table's own: the whole declaration is then one
  // of the table's texts, compared in one piece, and mostly all three stand
  // in table order.
  const uint32_t room = textEnd - *at;
  const XmlTableDeclarationRun& run = kTableDeclarationRun;
  if (room >= run.length && XmlSameBytes(a, run.text, run.length)) {
    const uint32_t after = *at + run.length;
    if (after != textEnd && (d[after] != ' ' || after + 1 >= textEnd ||
                             IsWhiteSpace(d[after + 1]) || d[after + 1] == '/'))
      return XmlDeclarationTaken::kLeft;
    BindTableRun(s, a);
    *at = after + 1;
    return after == textEnd ? XmlDeclarationTaken::kTagDone : XmlDeclarationTaken::kNextAttribute;
  }
  int row = TableDeclarationAt(a, room);
  uint32_t prefixLength;
  uint32_t after;  // the byte after the closing quote
  if (row >= 0) {
    prefixLength = XmlNamespaceTable[row].tablePrefixLength;
    after = *at + kTableDeclarations[row].length;
  } else {
    const uint32_t equals = XmlBlockEqualTo(a, '=');
    // No "=" right after "xmlns:" (an empty prefix), one before the blanks.
    const uint32_t blanks = ~XmlBlockNotWhiteSpace(a) & 0xFFFFu;
    if (equals == 0 || (equals & (1u << 6)) != 0)
      return XmlDeclarationTaken::kLeft;
    const auto eq = static_cast<uint32_t>(std::countr_zero(equals));
    if ((blanks & ((1u << eq) - 1)) != 0 || *at + eq + 1 >= textEnd || a[eq + 1] != '"')
      return XmlDeclarationTaken::kLeft;
    const uint32_t open = *at + eq + 1;
    row = TableRowWrittenAt(d, open + 1, textEnd);
    if (row < 0)
      return XmlDeclarationTaken::kLeft;
    prefixLength = eq - 6;
    after = open + 2 + XmlNamespaceTable[row].uriLength;
  }
  XmlDeclarationTaken taken = XmlDeclarationTaken::kTagDone;
  if (after != textEnd) {
    if (d[after] != ' ' || after + 1 >= textEnd || IsWhiteSpace(d[after + 1]) ||
        d[after + 1] == '/')
      return XmlDeclarationTaken::kLeft;
    taken = XmlDeclarationTaken::kNextAttribute;
  }
  BindRow(s, row, a + 6, prefixLength);
  *at = after + 1;
  return taken;
}

// Reads attributes from `at` to `textEnd`, the end of the tag text (before
// its ">", or before the "/" of a self-closing tag). Namespace declarations
// are bound; the first ordinary attribute joins the path and ends the
// reading.
int32_t ReadAttributes(XmlScanner& s, uint32_t at, uint32_t textEnd) {
  const char* d = s.document;
  for (;;) {
    XmlDeclarationTaken taken = TakeCommonDeclaration(s, &at, textEnd);
    if (taken == XmlDeclarationTaken::kTagDone)
      return XML_OK;
    if (taken == XmlDeclarationTaken::kNextAttribute)
      continue;
    bool declaresNamespace = textEnd - at >= 6 && XmlSameBytes(d + at, "xmlns:", 6);
    // d[at + 6] is at most the tag's last byte, so it is in the document.
    if (declaresNamespace && IsWhiteSpace(d[at + 6]))
      return XML_ERR_NAMESPACE;
    uint32_t equals = FindByte(d, at, textEnd, '=', s.length);
    if (equals == textEnd)
      return XML_ERR_ATTRIBUTE;
    // The quote mostly follows the "=" at once.
    uint32_t open = equals + 1 < textEnd && d[equals + 1] == '"'
                        ? equals + 1
                        : FindByte(d, equals + 1, textEnd, '"', s.length);
    if (open == textEnd)
      return XML_ERR_ATTRIBUTE;
    int row = declaresNamespace ? TableRowWrittenAt(d, open + 1, textEnd) : -1;
    uint32_t close = row >= 0 ? open + 1 + XmlNamespaceTable[row].uriLength
                              : FindByte(d, open + 1, textEnd, '"', s.length);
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
      if (row < 0)
        row = TableRowOfUri(d + open + 1, close - (open + 1));
      BindRow(s, row, d + at + 6, nameEnd - (at + 6));
    } else {
      AppendPart(s, ' ', d + at, nameEnd - at);
      RecordText(s, open, close + 1 - open);
      AppendPart(s, '=', d + open, close + 1 - open);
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

// A start tag from its "<" at `at`; leaves `*p` on its ">". One pass over
// the name finds its end, its first ':' and, when no attribute follows, the
// tag's ">".
int32_t OpenElement(XmlScanner& s, uint32_t at, uint32_t* p) {
  const char* d = s.document;
  const uint32_t n = s.length;
  const uint32_t nameAt = at + 1;
  uint32_t colon = UINT32_MAX;
  uint32_t i = nameAt;
  for (; i < n; ++i) {
    i = NextNameStop(d, i, n);
    if (i == n || d[i] != ':')
      break;
    if (colon == UINT32_MAX)
      colon = i - nameAt;
  }
  // The root as the printers open every answer: its name, one blank, the
  // table's declarations in table order and the ">" right after them. Its
  // ">" is then known without a search, and its attributes are the run.
  const XmlTableDeclarationRun& run = kTableDeclarationRun;
  const bool tableRun = i < n && d[i] == ' ' && n - (i + 1) > run.length &&
                        d[i + 1 + run.length] == '>' &&
                        XmlSameBytes(d + i + 1, run.text, run.length);
  uint32_t close = tableRun               ? i + 1 + run.length
                   : i < n && d[i] == '>' ? i
                                          : FindByte(d, i, n, '>');
  if (close == n)
    return XML_ERR_UNTERMINATED;
  *p = close;
  bool selfClosing = d[close - 1] == '/';
  uint32_t textEnd = selfClosing ? close - 1 : close;
  uint32_t nameEnd = i < textEnd ? i : textEnd;
  uint32_t nameLength = nameEnd - nameAt;
  if (colon > nameLength)
    colon = nameLength;

  // The name goes in before the attributes are read, so a prefix this tag
  // declares does not apply to its own name.
  int32_t result = PushElement(s, nameAt, nameLength, colon);
  if (result != XML_OK)
    return result;
  if (tableRun) {
    BindTableRun(s, d + i + 1);  // as the attribute reader would
    return XML_OK;
  }
  uint32_t attributes = SkipWhiteSpace(d, nameEnd, textEnd);
  if (attributes < textEnd) {
    result = ReadAttributes(s, attributes, textEnd);
    if (result != XML_OK)
      return result;
  }
  if (!selfClosing)
    return XML_OK;
  MarkEmpty(s, XML_PATH_EMPTY_SELF_CLOSING, close + 1);
  return PopElement(s, nameAt, nameLength);
}

// An end tag from its "<" at `at`; leaves `*p` on its ">". The end tag of
// the open element, written as its start tag was, is known without a
// search for its ">".
int32_t CloseElement(XmlScanner& s, uint32_t at, uint32_t* p) {
  const char* d = s.document;
  const uint32_t n = s.length;
  const uint32_t nameAt = at + 2;
  if (s.open.depth > 0) {
    const XmlOpenElement& top = XmlOpenElementsTop(&s.open);
    // The start tag's name holds no ">", so a ">" right after the same
    // bytes is the first one.
    if (n - nameAt > top.nameLength && d[nameAt + top.nameLength] == '>' &&
        XmlSameBytes(d + nameAt, d + top.nameAt, top.nameLength)) {
      *p = nameAt + top.nameLength;
      MarkEmpty(s, XML_PATH_EMPTY_END_TAG, at);
      // With no prefix bound since the start tag, or with none in the name
      // (the root's, which declares them), the same bytes mean the same name
      // in the path.
      if (top.boundRows == s.boundRows ||
          (top.row != kXmlRowNotLookedUp && top.colon == top.nameLength))
        return FinishPop(s, nameAt, top.nameLength);
      return PopElement(s, nameAt, top.nameLength);
    }
  }
  uint32_t close = FindByte(d, nameAt, n, '>');
  if (close == n)
    return XML_ERR_UNTERMINATED;
  *p = close;
  int32_t result = MarkEmpty(s, XML_PATH_EMPTY_END_TAG, at);
  if (result != XML_OK)
    return result;
  if (close == nameAt)
    return XML_ERR_QUERY;
  return PopElement(s, nameAt, close - nameAt);
}

// Markup at `*p`, which holds "<"; leaves `*p` on the last byte consumed.
int32_t HandleMarkup(XmlScanner& s, uint32_t* p) {
  const char* d = s.document;
  const uint32_t n = s.length;
  uint32_t at = *p;
  if (at + 1 >= n)
    return XML_ERR_MARKUP;
  char kind = d[at + 1];
  if (kind == '/')
    return CloseElement(s, at, p);
  if (IsAsciiLetter(kind))
    return OpenElement(s, at, p);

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
  } else if (kind != '?') {
    return XML_ERR_MARKUP;
  }
  // Declaration, processing instruction, comment, DOCTYPE: a plain search,
  // so a ">" inside a comment ends it there.
  uint32_t close = FindByte(d, at + 2, n, '>');
  if (close == n)
    return XML_ERR_UNTERMINATED;
  *p = close;
  return XML_OK;
}

// Text from its first byte at `*p` to the next "<", less trailing white
// space; leaves `*p` before that "<".
int32_t HandleText(XmlScanner& s, uint32_t* p) {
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

// The first byte from `from` on that `mask` flags, or `end`. The document
// holds sixteen bytes or more: a last block that would run past its end is
// loaded as its last sixteen bytes, and the flags of the bytes before `from`
// are shifted out.
template <class Mask>
TLMPU_XML_INLINE const char* FirstFlagged(const char* from, const char* end, Mask mask) {
  for (; end - from >= 16; from += 16) {
    uint32_t hits = mask(from);
    if (hits != 0)
      return from + std::countr_zero(hits);
  }
  if (from >= end)
    return end;
  const auto shift = static_cast<uint32_t>(16 - (end - from));
  const uint32_t hits = mask(end - 16) >> shift;
  return hits != 0 ? from + std::countr_zero(hits) : end;
}

// The first `c` from `from` on, or `end`, for the document's sixteen bytes or
// more. Most searches end in the first block or two (the gap to the next
// tag, a tag's ">"); a long text is left to the library after four.
TLMPU_XML_INLINE const char* FirstEqual(const char* from, const char* end, char c) {
  auto equal = [c](const char* block) { return XmlBlockEqualTo(block, c); };
  for (int blocks = 0; blocks < 4 && end - from >= 16; ++blocks, from += 16) {
    uint32_t hits = equal(from);
    if (hits != 0)
      return from + std::countr_zero(hits);
  }
  if (end - from < 16)
    return FirstFlagged(from, end, equal);
  const void* hit = std::memchr(from, c, static_cast<size_t>(end - from));
  return hit == nullptr ? end : static_cast<const char*>(hit);
}

// Whether the tag text from `at` (not white space) to `close` (its ">", not
// after a "/") is one ordinary attribute written the common way, name="value",
// within sixteen bytes, and nothing after it that the attribute reader would
// refuse. Where no record agrees, the reader would then do nothing and accept
// it; false leaves the tag to the reader.
TLMPU_XML_INLINE bool IsPlainShortAttribute(const XmlScanner& s, uint32_t at, uint32_t close) {
  if constexpr (!kXmlHasBlocks) {
    return false;
  } else {
    const char* a = s.document + at;
    const uint32_t span = close - at;
    if (span > 16 || s.length - at < 16)
      return false;
    const uint32_t inTag = span == 16 ? 0xFFFFu : (1u << span) - 1;
    const uint32_t equals = XmlBlockEqualTo(a, '=') & inTag;
    const uint32_t quotes = XmlBlockEqualTo(a, '"') & inTag;
    if (equals == 0)
      return false;
    const auto eq = static_cast<uint32_t>(std::countr_zero(equals));
    // A name before the "=" (its first byte is not white space), the quote
    // right after; not a namespace declaration.
    if (eq == 0 || ((quotes >> (eq + 1)) & 1) == 0 || (eq >= 6 && XmlSameBytes(a, "xmlns:", 6)))
      return false;
    const uint32_t closing = quotes & ~((2u << (eq + 1)) - 1);
    if (closing == 0)
      return false;
    const uint32_t after = at + static_cast<uint32_t>(std::countr_zero(closing)) + 1;
    const char* d = s.document;
    if (d[after] == '>')
      return true;
    if (!IsWhiteSpace(d[after]))
      return false;
    const uint32_t next = SkipWhiteSpace(d, after, close);
    return next == close || d[next] != '/';
  }
}

// Sixty-four bytes of the document from `base` on as two masks, bit i for
// byte base + i: the "<" and the ">". The masks of a window do not wait for
// the tags before it, so the fast loops' way from tag to tag is a few bit
// steps instead of a load and a search each. The watched loop's windows
// flag no ">" (kLessThanOnly): it looks for one only after a name with
// attributes, rare on a record's way, while the skim meets such tags all
// the time.
struct XmlWindow {
  const char* base;
  uint64_t lessThan;
  uint64_t greaterThan;
};

enum class XmlWindowMasks { kBoth, kLessThanOnly };

template <XmlWindowMasks kMasks>
TLMPU_XML_INLINE void LoadWindowFrom(XmlWindow& w, const char* bytes, uint32_t shift) {
  uint64_t lessThan = 0, greaterThan = 0;
  for (int block = 0; block < 4; ++block) {
    lessThan |= uint64_t{XmlBlockEqualTo(bytes + 16 * block, '<')} << (16 * block);
    if constexpr (kMasks == XmlWindowMasks::kBoth)
      greaterThan |= uint64_t{XmlBlockEqualTo(bytes + 16 * block, '>')} << (16 * block);
  }
  // Shifted in from above, the flags past the document's end are clear.
  w.lessThan = lessThan >> shift;
  w.greaterThan = greaterThan >> shift;
}

// The window from `base` on, in a document of 64 bytes or more: near its end
// the last 64 bytes are loaded and the flags before `base` shifted out; at
// the end itself, nothing is flagged.
template <XmlWindowMasks kMasks = XmlWindowMasks::kBoth>
TLMPU_XML_INLINE void LoadWindow(XmlWindow& w, const char* base, const char* end) {
  w.base = base;
  if (end - base >= 64)
    LoadWindowFrom<kMasks>(w, base, 0);
  else if (base < end)
    LoadWindowFrom<kMasks>(w, end - 64, static_cast<uint32_t>(64 - (end - base)));
  else
    w.lessThan = w.greaterThan = 0;
}

// The first byte the mask flags in the window from `offset` (below 64) on,
// or null.
template <uint64_t XmlWindow::*kMask>
TLMPU_XML_INLINE const char* FirstInWindow(const XmlWindow& w, size_t offset) {
  const uint64_t hits = (w.*kMask) & (~uint64_t{0} << offset);
  return hits != 0 ? w.base + std::countr_zero(hits) : nullptr;
}

// The first byte from `from` on (not before the window's base) that the mask
// flags, or `end`; the window moves on as far as it has to.
template <uint64_t XmlWindow::*kMask>
TLMPU_XML_INLINE const char* NextInWindow(XmlWindow& w, const char* from, const char* end) {
  for (;;) {
    const auto offset = static_cast<size_t>(from - w.base);
    if (offset < 64) {
      if (const char* hit = FirstInWindow<kMask>(w, offset))
        return hit;
      from = w.base + 64;
    }
    if (from >= end)
      return end;
    LoadWindow(w, from, end);
  }
}

// The first "<" from `from` on, or `end`, for the watched loop: in the
// window, and past it (a long text, such as a status report) by the
// library's search, the window then moved to the "<" found.
TLMPU_XML_INLINE const char* NextInWindowOrBeyond(XmlWindow& w, const char* from, const char* end) {
  const auto offset = static_cast<size_t>(from - w.base);
  if (offset < 64) {
    if (const char* lessThan = FirstInWindow<&XmlWindow::lessThan>(w, offset))
      return lessThan;
    from = w.base + 64;
  }
  const char* lessThan = from < end ? FirstEqual(from, end, '<') : end;
  if (lessThan != end)
    LoadWindow<XmlWindowMasks::kLessThanOnly>(w, lessThan, end);
  return lessThan;
}

// Whether the "<" at `next` opens "</name>" for the `length` bytes at `name`.
TLMPU_XML_INLINE bool IsEndTagOf(const char* name, uint32_t length, const char* next,
                                 const char* end) {
  return static_cast<size_t>(end - next) > length + 2 && next[1] == '/' &&
         next[2 + length] == '>' && XmlSameBytes(next + 2, name, length);
}

// IsEndTagOf for the bare start tag at `lt` ("<name>"), a short name
// compared in one block: "<name>" and "/name>" agree in all but their
// first byte.
TLMPU_XML_INLINE bool OpensEndTagOf(const char* lt, uint32_t length, const char* next,
                                    const char* end) {
  if constexpr (kXmlHasBlocks) {
    if (length <= 14 && end - next >= 17) {
      const uint32_t same = XmlBlockSame(lt, next + 1);
      const uint32_t wanted = (2u << (length + 1)) - 2;
      return next[1] == '/' && (same & wanted) == wanted;
    }
  }
  return IsEndTagOf(lt + 1, length, next, end);
}

// The ">" of the end tag at `lt` ("</") when it is the end tag of the open
// element below the root, written as its start tag was, with no prefix bound
// since (the same bytes then mean the same name in the path); null for any
// other end tag, which the general steps take. The start tag's name holds no
// ">", so a ">" right after the same bytes is the first one.
TLMPU_XML_INLINE const char* CloseOfOwnEndTag(const XmlOpenElement* items, size_t depth,
                                              uint8_t boundRows, const char* d, const char* lt,
                                              const char* end) {
  if (depth < 2)
    return nullptr;
  const XmlOpenElement& top = items[depth - 1];
  const char* name = lt + 2;
  if (top.boundRows != boundRows || static_cast<size_t>(end - name) <= top.nameLength ||
      name[top.nameLength] != '>' || !XmlSameBytes(name, d + top.nameAt, top.nameLength)) {
    return nullptr;
  }
  return name + top.nameLength;
}

// A subtree no record looks into (the matcher's run is empty), in one loop
// from the gap at `*p`: text is not looked at (it can be no answer), and the
// tags such subtrees are mostly made of are taken without the general steps
// and without path work: a start tag that is a bare name ("<name>") or a name
// and attributes, and the end tag of the open element written as its start
// tag was. Gives XML_ERR_NO_MEMORY, an attribute's error or XML_OK with `*p`
// on the gap or markup where it stopped, which the general steps take (other
// markup, a record agreeing again after an end tag, the document's end). The
// document holds 64 bytes or more.
TLMPU_XML_OUTLINE int32_t SkimUnwatchedSubtree(XmlScanner& s, uint32_t* p) {
  const char* const d = s.document;
  const char* const end = d + s.length;
  size_t depth = s.open.depth;
  // Copies the compiler can keep in registers: the stores into the stack's
  // byte fields might otherwise change them, as far as it can tell.
  XmlOpenElement* items = s.open.items;
  uint8_t boundRows = s.boundRows;
  // Only a pop can make a record agree again: a push or an attribute here
  // leaves the matcher as it is, so every push notes this run.
  const XmlMatchMark unwatched = s.matcher.now;
  const char* q = d + *p;
  XmlWindow w;
  LoadWindow(w, q, end);
  int32_t result = XML_OK;
  for (;;) {
    const char* lt = NextInWindow<&XmlWindow::lessThan>(w, q, end);
    if (end - lt < 2)
      break;
    const char kind = lt[1];
    if (kind == '/') {
      const char* close = CloseOfOwnEndTag(items, depth, boundRows, d, lt, end);
      if (close == nullptr)
        break;
      const XmlOpenElement& top = items[depth - 1];
      q = close + 1;
      --depth;
      if (top.cut.first != top.cut.end) {
        s.matcher.now = top.cut;
        break;
      }
      continue;
    }
    if (!IsAsciiLetter(kind))
      break;
    // The tag's ">" (its first: the name holds none) comes from the window
    // alone, so the way on to the next tag does not wait for the name's
    // bytes to be looked at.
    const char* close = NextInWindow<&XmlWindow::greaterThan>(w, lt + 2, end);
    if (close == end)
      break;
    const char* name = lt + 1;
    const char* nameEnd = FirstFlagged(name + 1, end, XmlBlockNameStops);  // at most `close`
    const auto nameLength = static_cast<uint32_t>(nameEnd - name);
    const char* next;
    if (nameEnd == close) {
      // A leaf ("<name>text</name>") is passed over whole: pushed and popped
      // again it would leave everything as it found it.
      next = NextInWindow<&XmlWindow::lessThan>(w, close + 1, end);
      if (OpensEndTagOf(lt, nameLength, next, end)) {
        q = next + 3 + nameLength;
        continue;
      }
    } else {
      // White space after the name: attributes, read as the general steps
      // read them (a namespace declaration binds wherever it stands).
      if (!IsWhiteSpace(*nameEnd) || close[-1] == '/')
        break;
      next = close;
    }
    if (depth == s.open.capacity) {
      s.open.depth = depth;
      if (!XmlOpenElementsGrow(&s.open))
        return XML_ERR_NO_MEMORY;
      items = s.open.items;
    }
    // A push is all there is to do for the name; its ':' is looked for only
    // if its end tag needs it.
    s.open.items[depth++] = {unwatched,          static_cast<uint32_t>(name - d),
                             nameLength,         nameLength,
                             kXmlRowNotLookedUp, s.boundRows};
    if (nameEnd == close) {
      q = next == end ? close + 1 : next;  // the "<" found is where the loop goes on
      continue;
    }
    q = next + 1;
    const auto closeAt = static_cast<uint32_t>(next - d);
    // Mostly one blank stands before the attributes.
    const auto afterBlank = static_cast<uint32_t>(nameEnd + 1 - d);
    const uint32_t attributes =
        IsWhiteSpace(nameEnd[1]) ? SkipWhiteSpace(d, afterBlank, closeAt) : afterBlank;
    if (attributes < closeAt && !IsPlainShortAttribute(s, attributes, closeAt)) {
      s.open.depth = depth;
      result = ReadAttributes(s, attributes, closeAt);
      if (result != XML_OK)
        return result;
      boundRows = s.boundRows;
    }
  }
  s.open.depth = depth;
  *p = static_cast<uint32_t>(q - d);
  return result;
}

// The "=" of a start tag's one ordinary attribute written the common way,
// `<name attribute="value">` from `at` (after the one blank) to `close` (its
// ">"), within thirty-two bytes: no white space before the "=", the quote
// right after it, and the next quote the last byte before the ">". The
// attribute reader takes such a tag as one name and one value that join
// the path as they stand; null leaves the tag to it.
TLMPU_XML_INLINE const char* PlainAttributeEquals(const char* at, const char* close,
                                                  const char* end) {
  if constexpr (!kXmlHasBlocks) {
    return nullptr;
  } else {
    const auto span = static_cast<uint32_t>(close - at);
    if (span > 32 || span < 4 || end - at < 32 || XmlSameBytes(at, "xmlns:", 6))
      return nullptr;
    const uint64_t inTag = (uint64_t{1} << span) - 1;
    const uint64_t equals =
        (XmlBlockEqualTo(at, '=') | uint64_t{XmlBlockEqualTo(at + 16, '=')} << 16) & inTag;
    const uint64_t quotes =
        (XmlBlockEqualTo(at, '"') | uint64_t{XmlBlockEqualTo(at + 16, '"')} << 16) & inTag;
    if (equals == 0)
      return nullptr;
    const auto eq = static_cast<uint32_t>(std::countr_zero(equals));
    if (eq == 0 || IsWhiteSpace(at[eq - 1]) || ((quotes >> (eq + 1)) & 1) == 0)
      return nullptr;
    const uint64_t closing = quotes & ~((uint64_t{2} << (eq + 1)) - 1);
    if (closing == 0 || static_cast<uint32_t>(std::countr_zero(closing)) != span - 1)
      return nullptr;
    return at + eq;
  }
}

// What stands between two tags: mostly a line break and indentation between
// tags, mostly the text itself, begun at once, in a leaf.
enum class XmlGap { kBetweenTags, kLeafText };

// The text between `from` and the "<" at `lt`, less the white space around
// it, noted at the path of the run `now`. Short gaps are looked at in one
// block; a leaf's first byte is looked at first.
template <XmlGap kGap = XmlGap::kBetweenTags>
TLMPU_XML_INLINE void NoteTextBefore(const XmlMatchEntry* entries, const XmlMatchMark& now,
                                     const char* d, const char* from, const char* lt,
                                     const char* end) {
  const char* text;
  if (kGap == XmlGap::kLeafText && from != lt && !IsWhiteSpace(*from)) {
    text = from;
  } else if (lt - from <= 16 && end - from >= 16) {
    const uint32_t others =
        XmlBlockNotWhiteSpace(from) & static_cast<uint32_t>((uint64_t{1} << (lt - from)) - 1);
    text = others == 0 ? lt : from + std::countr_zero(others);
  } else {
    text = FirstFlagged(from, end, XmlBlockNotWhiteSpace);
  }
  if (text == lt)
    return;
  const char* textEnd = lt;
  while (IsWhiteSpace(textEnd[-1]))  // the text's first byte is none
    --textEnd;
  NoteText(XmlMatcherFindIn(entries, now, false), static_cast<uint32_t>(text - d),
           static_cast<uint32_t>(textEnd - text));
}

// One attribute written the common way (PlainAttributeEquals) after the
// name of a start tag on a record's way, as a parameter set carries its
// service type: its name, its quoted value (answered at the path that ends
// in the name) and the value itself go into the path of the run `now`.
// False leaves the tag to the attribute reader. Out of the loop, where such
// tags are rare.
TLMPU_XML_OUTLINE bool TakePlainAttribute(const XmlMatchEntry* entries, XmlMatchMark* now,
                                          const char* d, const char* name, uint32_t nameLength,
                                          const char* close, const char* end) {
  const char* attribute = name + nameLength + 1;
  const char* equals = PlainAttributeEquals(attribute, close, end);
  if (equals == nullptr)
    return false;
  const char* value = equals + 1;
  const auto valueLength = static_cast<uint32_t>(close - value);
  // The name, its blank and the attribute's name stand in the document as
  // they stand in the path: one piece.
  XmlMatcherNarrow(entries, now, {'/', "", 0, name, static_cast<size_t>(equals - name)});
  NoteText(XmlMatcherFindIn(entries, *now, false), static_cast<uint32_t>(value - d), valueLength);
  XmlMatcherNarrow(entries, now, {'=', "", 0, value, valueLength});
  return true;
}

// The rest of a start tag on a record's way that the watched loop pushed as
// `pushed` (its name ends at `nameEnd`, its ">" is `close`) when a prefix is
// bound to another than its table prefix or attributes follow the name: the
// name into the path, then the attributes. Out of the loop, which then keeps
// its registers.
TLMPU_XML_OUTLINE int32_t PushNameAndAttributes(XmlScanner& s, XmlOpenElement* pushed,
                                                const char* nameEnd, const char* close) {
  const char* d = s.document;
  const char* name = d + pushed->nameAt;
  const uint32_t nameLength = pushed->nameLength;
  if (s.prefixesAsWritten) {
    XmlMatcherAppend(&s.matcher, {'/', "", 0, name, nameLength});
  } else {
    pushed->colon = static_cast<uint32_t>(ColonIn(name, nameLength));
    pushed->row = static_cast<int8_t>(AppendName(s, '/', name, nameLength, pushed->colon));
  }
  if (close == nameEnd)
    return XML_OK;
  const char* attributes = FirstFlagged(nameEnd, d + s.length, XmlBlockNotWhiteSpace);
  if (attributes >= close)
    return XML_OK;
  return ReadAttributes(s, static_cast<uint32_t>(attributes - d), static_cast<uint32_t>(close - d));
}

// Elements on a record's way written the common way, in one loop from the
// gap at `*p`: text, a start tag that is a bare name ("<name>") or a name and
// its attributes, and the end tag of the open element written as its start
// tag was, each taken as the general steps take it, without their dispatch
// and their checks for what these tags cannot hold. The state the loop
// changes most (the matcher's run, the stack's depth) stays in locals and
// goes back to the scanner before any general step. Where every bound prefix
// is its table prefix, a name goes into the path as it stands, with no
// prefix looked up.
//
// Gives XML_ERR_NO_MEMORY, an attribute's error or XML_OK, with `*p` on the
// gap before the first markup it leaves to the general steps (other markup,
// a subtree no record looks into, the root's end tag, the document's end).
TLMPU_XML_OUTLINE int32_t FollowWatchedElements(XmlScanner& s, uint32_t* p) {
  const char* const d = s.document;
  const char* const end = d + s.length;
  const XmlMatchEntry* const entries = s.matcher.entries;
  XmlMatchMark now = s.matcher.now;
  size_t depth = s.open.depth;
  // Copies the compiler can keep in registers: the stores into the stack's
  // byte fields might otherwise change them, as far as it can tell.
  XmlOpenElement* items = s.open.items;
  uint8_t boundRows = s.boundRows;
  bool asWritten = s.prefixesAsWritten;
  auto sync = [&] {
    s.matcher.now = now;
    s.open.depth = depth;
  };
  const char* q = d + *p;
  XmlWindow w;
  LoadWindow<XmlWindowMasks::kLessThanOnly>(w, q, end);
  while (q != end && now.first != now.end) {
    const char* lt = q;
    if (*q != '<') {
      // The next "<" comes from the window; what stands before it (mostly
      // a line break and indentation) is then looked at in one block.
      lt = NextInWindowOrBeyond(w, q, end);
      if (lt == end) {
        q = FirstFlagged(q, end, XmlBlockNotWhiteSpace);  // the general steps refuse a
        break;                                            // text without "<"
      }
      NoteTextBefore(entries, now, d, q, lt, end);
      q = lt;
    }
    if (end - lt < 2)
      break;
    const char kind = lt[1];
    if (kind == '/') {
      const char* close = CloseOfOwnEndTag(items, depth, boundRows, d, lt, end);
      if (close == nullptr) {
        // The root's end tag, exactly "</cmd>" for a root named cmd, ends
        // the scan here as it would in the general steps.
        if (depth == 1 && items[0].nameLength == 3 && ClosesRootExactly(lt + 2, end)) {
          NoteEmpty(XmlMatcherFindIn(entries, now, true), XML_PATH_EMPTY_END_TAG,
                    static_cast<uint32_t>(lt - d));
          sync();
          *p = s.length;
          return XML_OK;
        }
        break;
      }
      const XmlOpenElement& top = items[depth - 1];
      NoteEmpty(XmlMatcherFindIn(entries, now, true), XML_PATH_EMPTY_END_TAG,
                static_cast<uint32_t>(lt - d));
      q = close + 1;
      now = top.cut;
      --depth;
      continue;
    }
    if (!IsAsciiLetter(kind))
      break;
    const char* name = lt + 1;
    const char* nameEnd = FirstFlagged(name + 1, end, XmlBlockNameStops);
    if (nameEnd == end)
      break;
    const char* close = nameEnd;
    if (*nameEnd != '>') {
      if (!IsWhiteSpace(*nameEnd))
        break;
      close = FirstEqual(nameEnd + 1, end, '>');
      if (close == end || close[-1] == '/')
        break;
    }
    const auto nameLength = static_cast<uint32_t>(nameEnd - name);
    const char* next = end;  // the "<" after a bare start tag, once looked for
    if (asWritten && close == nameEnd) {
      // A leaf ("<name>text</name>") is taken whole: its text and its end
      // tag noted at its path, and the path as it was again, as a push and
      // a pop would leave it.
      next = NextInWindowOrBeyond(w, close + 1, end);
      if (IsEndTagOf(name, nameLength, next, end)) {
        XmlMatchMark leaf = now;
        XmlMatcherNarrow(entries, &leaf, {'/', "", 0, name, nameLength});
        if (leaf.first != leaf.end) {
          NoteTextBefore<XmlGap::kLeafText>(entries, leaf, d, close + 1, next, end);
          NoteEmpty(XmlMatcherFindIn(entries, leaf, true), XML_PATH_EMPTY_END_TAG,
                    static_cast<uint32_t>(next - d));
        }
        q = next + 3 + nameLength;
        continue;
      }
    }
    if (depth == s.open.capacity) {
      sync();
      if (!XmlOpenElementsGrow(&s.open))
        return XML_ERR_NO_MEMORY;
      items = s.open.items;
    }
    XmlOpenElement& pushed = items[depth++];
    pushed = {now,      static_cast<uint32_t>(name - d), nameLength, nameLength, kXmlRowNotLookedUp,
              boundRows};
    q = close + 1;
    if (asWritten && close == nameEnd) {
      XmlMatcherNarrow(entries, &now, {'/', "", 0, name, nameLength});
      if (next != end && now.first != now.end) {
        NoteTextBefore(entries, now, d, q, next, end);  // mostly a line break
        q = next;
      }
      continue;
    }
    if (asWritten && *nameEnd == ' ' && !IsWhiteSpace(nameEnd[1]) &&
        TakePlainAttribute(entries, &now, d, name, nameLength, close, end))
      continue;
    sync();
    int32_t result = PushNameAndAttributes(s, &pushed, nameEnd, close);
    if (result != XML_OK)
      return result;
    now = s.matcher.now;
    boundRows = s.boundRows;
    asWritten = s.prefixesAsWritten;
  }
  sync();
  *p = static_cast<uint32_t>(q - d);
  return XML_OK;
}

int32_t Scan(XmlScanner& s) {
  const char* d = s.document;
  const uint32_t n = s.length;
  if (n < 6)
    return XML_ERR_TRUNCATED;
  // The declaration mostly stands where it must, at the first byte.
  uint32_t declaration = XmlSameBytes(d, "<?xml", 5) ? 0 : FindBytes(d, 0, n, "<?xml", 5);
  if (declaration == n || declaration + 5 >= n || !IsWhiteSpace(d[declaration + 5])) {
    return XML_ERR_NO_DECLARATION;
  }
  if (declaration != 0)
    return XML_ERR_DECLARATION_NOT_FIRST;

  // Reaching the end before "</cmd>" is no error: the answers stand.
  for (uint32_t p = 0; p < n; ++p) {
    // The fast loops' windows need a document of 64 bytes or more; a shorter
    // one is left to the general steps.
    if (s.open.depth > 0 && n >= 64) {
      // Each loop hands over to the other where the records' agreement
      // changes (a subtree no record looks into opens or closes), and to
      // the general steps where it meets what it does not take.
      for (;;) {
        const bool watched = XmlMatcherAnyAgrees(&s.matcher);
        int32_t result = watched ? FollowWatchedElements(s, &p) : SkimUnwatchedSubtree(s, &p);
        if (result != XML_OK)
          return result;
        if (p == n || XmlMatcherAnyAgrees(&s.matcher) == watched)
          break;
      }
      if (p == n)
        break;
    }
    if (IsWhiteSpace(d[p])) {
      p = SkipWhiteSpace(d, p + 1, n);
      if (p == n)
        break;
    }
    int32_t result = d[p] == '<' ? HandleMarkup(s, &p) : HandleText(s, &p);
    if (result == kRootClosed)
      return XML_OK;
    if (result != XML_OK)
      return result;
  }
  return XML_OK;
}

}  // namespace

int32_t XmlEvaluateQuery(XmlPathQuery* query) {
  if (query == nullptr || query->document == nullptr || query->documentLength == 0 ||
      query->records == nullptr || query->recordCount == 0 || query->records[0].path == nullptr ||
      query->records[0].pathLength == 0) {
    return XML_ERR_QUERY;
  }
  for (uint32_t i = 0; i < query->recordCount; ++i) {
    XmlPathRecord& r = query->records[i];
    r.valueOffset = 0;
    r.valueLength = 0;
    r.status = XML_PATH_ABSENT;
  }
  XmlScanner s;
  s.document = query->document;
  s.length = query->documentLength;
  for (XmlPrefixBinding& b : s.bindings)
    b = {nullptr, 0};
  s.boundRows = 0;
  s.prefixesAsWritten = true;
  for (uint8_t& order : s.boundAs)
    order = 0;
  XmlOpenElementsInit(&s.open);
  if (!XmlMatcherInit(&s.matcher, query->records, query->recordCount, query->sharedLengths))
    return XML_ERR_NO_MEMORY;
  int32_t result = Scan(s);
  XmlOpenElementsRelease(&s.open);
  XmlMatcherRelease(&s.matcher);
  return result;
}

}  // namespace tlmpu
