// The scanner against a real XML parser. For generated documents inside the
// subset the scanner accepts (declared prefixes on the root, double-quoted
// values, no entities, no ">" inside values or comments), the answer at
// every path equals what libxml2's reader reports for the same elements.
#include <gtest/gtest.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "xml/scanner_query.h"

using namespace tlmpu;
using tlmpu_test::ScannerQuery;

namespace {

// ---- generator

struct Namespace {
  std::string prefix;
  std::string uri;
};

// Builds well-formed documents from one stream of random draws. Generate can be called repeatedly,
// and each document depends on the draws made before it, so adding or removing a draw changes the
// later documents for the same seed.
class DocumentGenerator {
 public:
  explicit DocumentGenerator(uint32_t seed) : random_(seed) {}

  std::string Generate() {
    namespaces_.clear();
    // The first three URIs are in the scanner's table. The other three are foreign, a leading part
    // of a table URI and a table URI with one more byte, so names under them must keep the
    // document's prefix.
    std::string uris[] = {kXmlNamespaceCommonUri,
                          kXmlNamespaceMakerUri,
                          kXmlNamespacePrintUri,
                          "urn:other",
                          std::string(kXmlNamespaceCommonUri).substr(0, 20),
                          std::string(kXmlNamespaceMakerUri) + "x"};
    // Holds the table prefixes too, so ivec may be bound to the maker's URI and must then be
    // written as vtl. The pair p and pp checks that prefixes are compared whole.
    std::vector<std::string> prefixes = {"ivec", "vtl", "tijn", "p", "pp", "n0"};
    Shuffle(uris);
    Shuffle(prefixes);
    // Gives 0 to 4 declarations, within the six entries of both lists. Pairing shuffled entries by
    // index keeps the prefixes, and also the URIs, distinct.
    int declared = Pick(5);
    for (int i = 0; i < declared; ++i)
      namespaces_.push_back({prefixes[i], uris[i]});

    std::string d = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    if (Chance(30))
      d += "\n<!DOCTYPE cmd>";
    if (Chance(30))
      d += "\n<!-- generated -->";
    d += Blank() + "<cmd";
    for (const Namespace& ns : namespaces_)
      d += Blank() + "xmlns:" + ns.prefix + "=\"" + ns.uri + "\"";
    d += Attributes();
    d += ">";
    Content(&d, 0);
    d += "</cmd>";
    if (Chance(50))
      d += "\n";
    return d;
  }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  template <class T, size_t N>
  void Shuffle(T (&items)[N]) {
    // Swaps each position from the last down with one at or below it: for six items, i = 5 draws
    // from 0 to 5 and i = 1 from 0 to 1.
    for (size_t i = N - 1; i > 0; --i)
      std::swap(items[i], items[Pick(static_cast<int>(i + 1))]);
  }
  void Shuffle(std::vector<std::string>& items) {
    for (size_t i = items.size() - 1; i > 0; --i) {
      std::swap(items[i], items[Pick(static_cast<int>(i + 1))]);
    }
  }
  std::string Chars(const char* alphabet, int most) {
    std::string s;
    int count = 1 + Pick(most);
    size_t n = std::strlen(alphabet);
    for (int i = 0; i < count; ++i)
      s += alphabet[Pick(static_cast<int>(n))];
    return s;
  }
  std::string Blank() {
    static const char* kBlanks[] = {" ", "  ", "\t", "\n", " \n "};
    return kBlanks[Pick(5)];
  }
  std::string Name(const char* const* locals, int count) {
    std::string local = locals[Pick(count)];
    // Prefixes come from the root's declarations alone, so an undeclared one cannot appear.
    if (namespaces_.empty() || Chance(40))
      return local;
    return namespaces_[Pick(static_cast<int>(namespaces_.size()))].prefix + ":" + local;
  }
  std::string ElementName() {
    static const char* kLocals[] = {"a", "b", "contents", "param_set", "Data-2", "n.m"};
    return Name(kLocals, 6);
  }
  std::string Attributes() {
    static const char* kLocals[] = {"k", "servicetype", "id"};
    std::string text;
    std::vector<std::string> used;
    // Often none, and often a common value, so that sibling elements share
    // paths and the first-value rule has something to choose from.
    for (int i = Pick(5) - 2; i > 0; --i) {
      std::string name = Name(kLocals, 3);
      // A repeated attribute name would make the document ill-formed, so it is dropped and the
      // element gets one attribute fewer.
      if (std::find(used.begin(), used.end(), name) != used.end())
        continue;
      // Two prefixes never share a URI here, so distinct names are distinct attributes.
      used.push_back(name);
      // The alphabet has no quote, <, & or >. It also has no tab or newline, which an XML parser
      // turns into spaces in attribute values while the scanner's answer is the raw bytes.
      std::string value = Chance(50) ? "print" : Chars("abcxyz019 /:=.-_", 8);
      text += Blank() + name + (Chance(20) ? " = " : "=") + "\"" + value + "\"";
    }
    return text;
  }
  std::string Text() {
    // Leaves out < and &, which would start markup or a reference, and carriage returns, which an
    // XML parser normalizes.
    std::string text = Chars("abcXYZ019 .,;:!?/=>-_\t\n", 12);
    if (Chance(30))
      text = Blank() + text + Blank();
    return text;
  }
  void Element(std::string* d, int depth) {
    std::string name = ElementName();
    *d += "<" + name + Attributes();
    if (Chance(25)) {
      *d += Chance(50) ? "/>" : " />";
      return;
    }
    *d += Chance(20) ? " >" : ">";
    Content(d, depth + 1);
    *d += "</" + name + (Chance(20) ? Blank() : "") + ">";
  }
  // Up to four levels below the root; about half of the items are elements.
  void Content(std::string* d, int depth) {
    bool afterCdata = false;  // libxml2 joins adjacent CDATA sections into one node
    // The root gets 3 to 8 items, the next three levels 0 to 5, and the deepest 0 to 2. At depth 4
    // the draw below stops at 4, and since elements are items 5 to 9, the recursion ends there.
    for (int i = depth == 0 ? 3 + Pick(6) : Pick(depth < 4 ? 6 : 3); i > 0; --i) {
      int item = Pick(depth < 4 ? 10 : 5);
      if (item == 1 && afterCdata)
        item = 2;
      afterCdata = item == 1;
      switch (item) {
        case 0:
        case 4:
          *d += Text();
          break;
        // The alphabet has no ], so the section cannot end early.
        case 1:
          *d += "<![CDATA[" + Chars("ab <&>\t\n/", 8) + "]]>";
          break;
        case 2:
          *d += Chance(50) ? "<!-- " + Chars("ab c", 6) + " -->" : "<?pi data?>";
          break;
        case 3:
          *d += Blank();
          break;
        default:
          Element(d, depth);
          break;
      }
    }
  }

  std::mt19937 random_;
  std::vector<Namespace> namespaces_;
};

// ---- reference answers from libxml2

struct Expected {
  int32_t status;
  std::string value;
  int32_t firstMark;  // XML_PATH_EMPTY_* when the first value was an empty mark, else 0
};

// Rebuilds the scanner's paths and first-value rule from the reader's nodes. path_ is the path of
// the innermost open element, and cuts_ holds the length to return to when each open element ends.
// Nothing is reset between calls to Read, so each document needs a new object.
class ReferenceAnswers {
 public:
  // Replays the reader's nodes through the noting rules; false when libxml2
  // rejects the document.
  bool Read(const std::string& document) {
    xmlTextReaderPtr reader =
        xmlReaderForMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                           XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    if (reader == nullptr)
      return false;
    int more;
    // The reader returns 1 for a node, 0 at the end and a negative value on an error, hence the
    // test for 0 after the loop.
    while ((more = xmlTextReaderRead(reader)) == 1) {
      switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_ELEMENT:
          StartElement(reader);
          break;
        case XML_READER_TYPE_END_ELEMENT:
          EndElement(XML_PATH_EMPTY_END_TAG);
          break;
        case XML_READER_TYPE_TEXT:
          NoteText(Trimmed(Text(xmlTextReaderConstValue(reader))));
          break;
        case XML_READER_TYPE_CDATA:
          NoteText(Text(xmlTextReaderConstValue(reader)));
          break;
        default:
          break;  // white space, comments, instructions, DOCTYPE
      }
    }
    xmlFreeTextReader(reader);
    return more == 0;
  }

  const std::map<std::string, Expected>& Answers() const { return answers_; }
  const std::vector<std::string>& PathsInOrder() const { return order_; }

 private:
  static std::string Text(const xmlChar* text) {
    return text == nullptr ? std::string() : reinterpret_cast<const char*>(text);
  }
  static std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
      return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
  }
  // The name as our paths write it: a table namespace under its table prefix.
  static std::string PathName(xmlTextReaderPtr reader) {
    std::string prefix = Text(xmlTextReaderConstPrefix(reader));
    std::string uri = Text(xmlTextReaderConstNamespaceUri(reader));
    if (!prefix.empty()) {
      for (const XmlNamespaceRow& row : XmlNamespaceTable) {
        if (uri == row.uri)
          return row.tablePrefix + (":" + Text(xmlTextReaderConstLocalName(reader)));
      }
    }
    return Text(xmlTextReaderConstName(reader));
  }

  void See(const std::string& path) {
    // Must run before the entry is added, or the path would look already seen and be left out of
    // the order.
    if (answers_.count(path) == 0)
      order_.push_back(path);
  }
  void NoteText(const std::string& value) {
    if (value.empty() || cuts_.empty())
      return;
    See(path_);
    // An existing entry keeps its value and firstMark; just the status changes. A self-closing a
    // followed by an a holding two ends as XML_PATH_TEXT with an empty value.
    auto [entry, fresh] = answers_.try_emplace(path_, Expected{XML_PATH_TEXT, value, 0});
    entry->second.status = XML_PATH_TEXT;
    (void)fresh;
  }
  void Mark(int32_t status) {
    See(path_);
    answers_.try_emplace(path_, Expected{status, "", status});
  }

  void StartElement(xmlTextReaderPtr reader) {
    cuts_.push_back(path_.size());
    std::string component = PathName(reader);
    path_ = cuts_.size() == 1 ? component : path_ + "/" + component;
    // Asked before moving to the attributes, because the reader answers for its current node. The
    // result matters below: a self-closing element gets no end node of its own.
    bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
    for (int more = xmlTextReaderMoveToFirstAttribute(reader); more == 1;
         more = xmlTextReaderMoveToNextAttribute(reader)) {
      if (xmlTextReaderIsNamespaceDecl(reader) == 1)
        continue;
      std::string quoted = "\"" + Text(xmlTextReaderConstValue(reader)) + "\"";
      // The value is noted between the two additions to the path: for a="1" on p, "1" is noted at
      // cmd/p a, and the element's content then goes under cmd/p a="1".
      path_ += " " + PathName(reader);
      NoteText(quoted);
      path_ += "=" + quoted;
      break;
    }
    xmlTextReaderMoveToElement(reader);
    if (empty)
      EndElement(XML_PATH_EMPTY_SELF_CLOSING);
  }
  void EndElement(int32_t status) {
    // Marks before cutting, since the mark belongs to the path with its attribute.
    Mark(status);
    path_.resize(cuts_.back());
    cuts_.pop_back();
  }

  std::string path_;
  std::vector<size_t> cuts_;
  std::map<std::string, Expected> answers_;
  std::vector<std::string> order_;
};

TEST(XmlScannerDifferential, AgreesWithLibxml2OnGeneratedDocuments) {
  DocumentGenerator generator(20080701);
  for (int n = 0; n < 400; ++n) {
    std::string document = generator.Generate();
    SCOPED_TRACE(document);
    ReferenceAnswers reference;
    ASSERT_TRUE(reference.Read(document)) << "the generator left the accepted subset";

    std::vector<std::string> paths = reference.PathsInOrder();
    // No generated element has this name, so the branch for absent paths runs for each document.
    paths.push_back("cmd/nowhere");
    ScannerQuery query(document, paths);
    ASSERT_EQ(query.Evaluate(), XML_OK);
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      const XmlPathRecord& r = query.Record(i);
      auto found = reference.Answers().find(paths[i]);
      if (found == reference.Answers().end()) {
        EXPECT_EQ(r.status, XML_PATH_ABSENT);
        continue;
      }
      const Expected& e = found->second;
      EXPECT_EQ(r.status, e.status);
      EXPECT_EQ(query.Value(i), e.value);
      // An empty mark points at the end tag's "<" or just after "/>".
      if (e.firstMark == XML_PATH_EMPTY_END_TAG) {
        EXPECT_EQ(query.Text().compare(r.valueOffset, 2, "</"), 0);
      } else if (e.firstMark == XML_PATH_EMPTY_SELF_CLOSING) {
        // The offset lies just past the tag, so the two bytes before it are compared.
        EXPECT_EQ(query.Text().compare(r.valueOffset - 2, 2, "/>"), 0);
      }
    }
  }
}

}  // namespace
