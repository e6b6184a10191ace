// The scanner against the plain scanner it replaced. On random documents in
// and far outside the accepted subset (prefixes bound late, twice, to
// partial URIs or on the element they name; broken tags; deep nesting; byte
// edits of all of these), both must give the same result code and the same
// answer in every record, for every path at which anything was noted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ivec/ivec_schema.h"
#include "xml/plain_path_scanner.h"
#include "xml/scanner_query.h"
#include "xml/xml_path_scanner.h"

using namespace tlmpu;

namespace {

class RoughDocuments {
 public:
  explicit RoughDocuments(uint32_t seed) : random_(seed) {}

  std::string Next() {
    std::string d = Chance(95) ? "<?xml version=\"1.0\"?>" : Pick({"", " <?xml ?>", "<?xml?>"});
    d += Blank();
    Element(&d, Chance(10) ? 36 + Pick(8) : 1 + Pick(5), true);
    if (Chance(30))
      d += Pick({"\r\n", "<after/>", "junk"});
    return Chance(40) ? Mutate(d) : d;
  }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  std::string Pick(std::initializer_list<const char*> items) {
    return *(items.begin() + Pick(static_cast<int>(items.size())));
  }
  std::string Blank() { return Chance(50) ? "" : Pick({" ", "\r\n", "\t", "\n  "}); }

  std::string Name(bool root) {
    if (root)
      return Chance(90) ? "cmd" : Pick({"cmdx", "cmd:r", "cm", "root"});
    return Pick({"a", "b", "p:a", "q:b", "p:b", "ivec:contents", "ivec:param_set", "vtl:ijmode",
                 "tijn:ReadData", "x:y:z", "r:a", "cmd"});
  }
  std::string TableUri() {
    return Pick({kXmlNamespaceCommonUri, kXmlNamespaceMakerUri, kXmlNamespacePrintUri});
  }
  std::string Attribute() {
    std::string uri = Chance(70) ? TableUri() : Pick({"urn:other", "http://"});
    if (Chance(15))
      uri = uri.substr(0, uri.size() - 3);
    std::string name = Pick({"xmlns:p", "xmlns:q", "xmlns:r", "xmlns:", "xmlns:cmd", "xmlns:\"p",
                             "xmlns:p q", "xmlns: p", "xmlns"});
    if (Chance(50))
      return name + "=\"" + uri + "\"";
    return Pick({"k=\"v\"", "p:k=\"q:v\"", "servicetype=\"print\"", "servicetype = \"scan\"",
                 "a b=\"1\"", ":k=\"\"", "k='v'", "k=\"v\"x", "k", "k=\"v/w\"", "k=\"\"p:a\"",
                 "k=\"a>b\""});
  }
  std::string Content() {
    return Pick({"OK", "  OK \r\n", "a&amp;b", "x>y", "<![CDATA[ x ]]>", "<![CDATA[]]>",
                 "<!-- c -->", "<!>", "<?pi?>", "<!DOCTYPE cmd>", "<!", "</>", "<1>", "< a>",
                 "text"});
  }

  void Element(std::string* d, int depth, bool root) {
    std::string name = Name(root);
    *d += "<" + name;
    for (int i = Pick(4); i > 0; --i)
      *d += Pick({" ", "  ", "\t"}) + Attribute();
    // A prefix bound on the element it names, or on a child of it, binds
    // after the name went into the path.
    size_t colon = name.find(':');
    if (colon != std::string::npos && Chance(30))
      *d += " xmlns:" + name.substr(0, colon) + "=\"" + TableUri() + "\"";
    if (!root && Chance(20)) {
      *d += Pick({"/>", " />", "/ >", "//>"});
      return;
    }
    *d += Chance(10) ? " >" : ">";
    for (int i = Pick(4); i > 0; --i) {
      *d += Blank();
      if (depth > 1 && Chance(60))
        Element(d, depth - 1, false);
      else
        *d += Content();
    }
    *d += Blank();
    if (Chance(5))
      return;  // left open
    std::string end = Chance(8) ? Name(false) : name;
    *d += "</" + end + Pick({">", ">", ">", " >", "\t>", " x>"});
  }

  std::string Mutate(std::string d) {
    static const char kBytes[] = "<>/=\" :!?[]-\t\r\nacmdpqx";
    for (int edits = 1 + Pick(3); edits > 0 && !d.empty(); --edits) {
      size_t at = static_cast<size_t>(Pick(static_cast<int>(d.size())));
      switch (Pick(4)) {
        case 0:
          d.erase(at, 1 + Pick(4));
          break;
        case 1:
          d.insert(at, 1, kBytes[Pick(sizeof kBytes - 1)]);
          break;
        case 2:
          d[at] = kBytes[Pick(sizeof kBytes - 1)];
          break;
        default:
          d.resize(at);
          break;
      }
    }
    return d;
  }

  std::mt19937 random_;
};

// Records over their own copies of the document and of the paths, so the
// two scanners cannot see each other's answers; a null path where given.
class Records {
 public:
  Records(const std::string& document, const std::vector<const std::string*>& paths)
      : document_(new char[document.size()]) {
    std::memcpy(document_.get(), document.data(), document.size());
    for (const std::string* path : paths)
      texts_.push_back(path == nullptr ? std::string() : *path);
    for (size_t i = 0; i < paths.size(); ++i) {
      char* text = paths[i] == nullptr ? nullptr : texts_[i].data();
      records_.push_back({text, static_cast<uint32_t>(texts_[i].size()), 7, 7, 7});
    }
    query_ = {document_.get(), static_cast<uint32_t>(document.size()), records_.data(),
              static_cast<uint32_t>(records_.size())};
  }
  XmlPathQuery* Query() { return &query_; }
  const XmlPathRecord& operator[](size_t i) const { return records_[i]; }

 private:
  std::unique_ptr<char[]> document_;
  std::vector<std::string> texts_;
  std::vector<XmlPathRecord> records_;
  XmlPathQuery query_{};
};

// Both scanners over `document` and `paths`: the same result and, record by
// record, the same answers.
void ExpectTheAnswersOfThePlainScanner(const std::string& document,
                                       const std::vector<const std::string*>& paths) {
  Records plain(document, paths);
  Records fast(document, paths);
  ASSERT_EQ(XmlEvaluateQuery(fast.Query()), tlmpu_test::PlainEvaluateQuery(plain.Query()));
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(fast[i].status, plain[i].status) << *paths[i];
    EXPECT_EQ(fast[i].valueOffset, plain[i].valueOffset) << *paths[i];
    EXPECT_EQ(fast[i].valueLength, plain[i].valueLength) << *paths[i];
  }
}

// The path table's paths, then `others`.
std::vector<std::string> TablePathsAnd(std::initializer_list<const char*> others) {
  std::vector<std::string> paths;
  for (const IvecPathEntry& entry : IvecPathTable)
    paths.push_back(entry.path);
  paths.insert(paths.end(), others.begin(), others.end());
  return paths;
}

std::vector<const std::string*> PointersTo(const std::vector<std::string>& paths) {
  std::vector<const std::string*> pointers;
  for (const std::string& path : paths)
    pointers.push_back(&path);
  return pointers;
}

// TLMPU_XML_EQUIVALENCE_SEED and TLMPU_XML_EQUIVALENCE_DOCUMENTS run other
// and more documents than the 4000 of every run, when a change to the
// scanner wants a longer look.
uint32_t FromEnvironment(const char* name, uint32_t otherwise) {
  const char* value = std::getenv(name);
  return value == nullptr ? otherwise : static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
}

TEST(XmlScannerEquivalence, AnswersAsThePlainScannerDoes) {
  const uint32_t seed = FromEnvironment("TLMPU_XML_EQUIVALENCE_SEED", 19700101);
  const uint32_t count = FromEnvironment("TLMPU_XML_EQUIVALENCE_DOCUMENTS", 4000);
  RecordProperty("seed", static_cast<int>(seed));
  RoughDocuments documents(seed);
  std::mt19937 random(seed ^ 42);
  int accepted = 0, found = 0;
  for (uint32_t n = 0; n < count; ++n) {
    std::string document = documents.Next();
    if (document.empty())
      continue;
    SCOPED_TRACE(document);

    // Every path at which something was noted, some twice, a record without
    // a path, an empty path, and the paths the parsers ask for.
    std::vector<std::string> noted;
    {
      std::string first = "cmd";
      Records probe(document, {&first});
      tlmpu_test::PlainEvaluateQuery(probe.Query(), &noted);
    }
    for (const IvecPathEntry& entry : IvecPathTable)
      noted.push_back(entry.path);
    const std::string empty;
    std::vector<const std::string*> paths;
    for (const std::string& path : noted) {
      paths.push_back(&path);
      if (random() % 4 == 0)
        paths.push_back(&path);
    }
    paths.insert(paths.begin() + 1, random() % 2 == 0 ? nullptr : &empty);

    Records plain(document, paths);
    Records fast(document, paths);
    int32_t expected = tlmpu_test::PlainEvaluateQuery(plain.Query());
    ASSERT_EQ(XmlEvaluateQuery(fast.Query()), expected);
    accepted += expected == XML_OK;
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i] == nullptr ? "(no path)" : *paths[i]);
      EXPECT_EQ(fast[i].status, plain[i].status);
      EXPECT_EQ(fast[i].valueOffset, plain[i].valueOffset);
      EXPECT_EQ(fast[i].valueLength, plain[i].valueLength);
      found += plain[i].status != XML_PATH_ABSENT;
    }

    // Again with the parsers' paths and at most one other: most subtrees are
    // then looked into by no record, and skimmed.
    std::vector<const std::string*> few;
    for (size_t i = noted.size() - tlmpu::kIvecFieldCount; i < noted.size(); ++i)
      few.push_back(&noted[i]);
    if (noted.size() > tlmpu::kIvecFieldCount && random() % 2 == 0)
      few.push_back(&noted[random() % (noted.size() - tlmpu::kIvecFieldCount)]);
    Records plainFew(document, few);
    Records fastFew(document, few);
    ASSERT_EQ(XmlEvaluateQuery(fastFew.Query()), tlmpu_test::PlainEvaluateQuery(plainFew.Query()));
    for (size_t i = 0; i < few.size(); ++i) {
      SCOPED_TRACE(*few[i]);
      EXPECT_EQ(fastFew[i].status, plainFew[i].status);
      EXPECT_EQ(fastFew[i].valueOffset, plainFew[i].valueOffset);
      EXPECT_EQ(fastFew[i].valueLength, plainFew[i].valueLength);
    }
  }
  // The documents reach both sides of the subset and find something.
  EXPECT_GT(accepted, static_cast<int>(count / 10));
  EXPECT_LT(accepted, static_cast<int>(count / 10 * 9));
  EXPECT_GT(found, static_cast<int>(count));
}

// Every cut of documents the fast loops take, in blocks of exactly its
// length: the loops look at the document in blocks, and near its end and in
// a short document they must read neither past it nor before it (the
// sanitizer builds see either), and answer as the plain scanner does.
TEST(XmlScannerEquivalence, EveryCutOfACommonDocumentAnswersAsThePlainScannerDoes) {
  const std::string uri = kXmlNamespaceCommonUri;
  const std::string documents[] = {
      "<?xml version=\"1.0\"?>\r\n<cmd>\r\n  <ivec:contents>\r\n    <ivec:operation>Get"
      "StatusResponse</ivec:operation>\r\n    <ivec:param_set servicetype=\"print\">\r\n"
      "      <ivec:response>OK</ivec:response>\r\n      <a n=\"1\"><b>x</b></a>\r\n"
      "    </ivec:param_set>\r\n  </ivec:contents>\r\n</cmd>\r\n",
      "<?xml ?><cmd xmlns:ivec=\"" + uri +
          "\"><ivec:contents><x><y>1</y><z k=\"v\">2</z></x>"
          "<ivec:operation>A</ivec:operation></ivec:contents></cmd>",
      // The root as printers write it: the table's declarations in table
      // order, taken together.
      "<?xml ?><cmd xmlns:ivec=\"" + uri + "\" xmlns:vtl=\"" + kXmlNamespaceMakerUri +
          "\" xmlns:tijn=\"" + kXmlNamespacePrintUri +
          "\"><ivec:contents><ivec:operation>A</ivec:operation></ivec:contents></cmd>",
  };
  const std::vector<std::string> noted = TablePathsAnd({});
  const std::vector<const std::string*> paths = PointersTo(noted);
  for (const std::string& whole : documents) {
    for (size_t length = 1; length <= whole.size(); ++length) {
      const std::string document = whole.substr(0, length);
      SCOPED_TRACE(document);
      ExpectTheAnswersOfThePlainScanner(document, paths);
    }
  }
}

// What may follow the table's declarations in the root tag, each answered
// as the plain scanner answers it: the tag's end, another attribute, a
// self-closing end, white space the declarations' reader must refuse or
// pass. The bodies use the table prefixes, or declare the common namespace
// again under another prefix, which binds nothing where the root's
// declarations did.
TEST(XmlScannerEquivalence, WhatFollowsTheTableDeclarationsAnswersAsThePlainScannerDoes) {
  const std::string run = std::string("xmlns:ivec=\"") + kXmlNamespaceCommonUri +
                          "\" xmlns:vtl=\"" + kXmlNamespaceMakerUri + "\" xmlns:tijn=\"" +
                          kXmlNamespacePrintUri + "\"";
  const char* const kAfter[] = {">",  " >",  "  >", "\t>", " k=\"v\">",       " /x>",
                                "/>", " />", "x>",  "\">", " xmlns:p=\"u\">", " =>"};
  const std::string bodies[] = {
      "<ivec:contents><ivec:operation>A</ivec:operation></ivec:contents></cmd>",
      std::string("<ivec:contents xmlns:c=\"") + kXmlNamespaceCommonUri +
          "\"><c:operation>A</c:operation></ivec:contents></cmd>"};
  const std::vector<std::string> noted = TablePathsAnd({"cmd k", "cmd/ivec:contents/c:operation"});
  const std::vector<const std::string*> paths = PointersTo(noted);
  for (const char* after : kAfter) {
    for (const std::string& body : bodies) {
      SCOPED_TRACE(after + body);
      ExpectTheAnswersOfThePlainScanner("<?xml ?>\r\n<cmd " + run + after + body, paths);
    }
  }
}

// The root's end tag as the watched loop meets it: exactly "</cmd>" ends
// the scan and what follows is not looked at, for a root named cmd; any
// other root, or any other end tag, is the general steps' to refuse.
TEST(XmlScannerEquivalence, TheRootsEndAnswersAsThePlainScannerDoes) {
  const struct {
    const char* root;
    const char* endTag;
  } kCases[] = {{"cmd", "</cmd>"},   {"cmd", "</cmd >"}, {"cmdx", "</cmd>"},
                {"cmdx", "</cmdx>"}, {"cmd", "</cmdx>"}, {"cmd", "</cm>"}};
  const std::vector<std::string> noted =
      TablePathsAnd({"cmdx/ivec:contents/ivec:operation", "cmdx", "cmd"});
  const std::vector<const std::string*> paths = PointersTo(noted);
  for (const auto& c : kCases) {
    for (const char* after : {"", "\r\n", "<x", "text</y>"}) {
      const std::string document = std::string("<?xml ?>\r\n<") + c.root +
                                   ">\r\n  <ivec:contents>\r\n    <ivec:operation>A"
                                   "</ivec:operation>\r\n  </ivec:contents>\r\n" +
                                   c.endTag + after;
      SCOPED_TRACE(document);
      ExpectTheAnswersOfThePlainScanner(document, paths);
    }
  }
}

}  // namespace
