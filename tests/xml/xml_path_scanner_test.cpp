/*
 * Feeds small hand-written documents to XmlEvaluateQuery and checks the result code and what the
 * scan writes into the records. One table pins the code alone for a single watched path; the other
 * pins the code together with the status, value and offset of each listed path. Two further tests
 * check that incomplete queries are refused and that reused records are overwritten. In the table
 * tests a row's document goes into a ScannerQuery, Evaluate runs the scan, and the records are
 * read only after that.
 */
#include <gtest/gtest.h>

#include "xml/scanner_query.h"

using namespace tlmpu;
using tlmpu_test::Doc;
using tlmpu_test::ScannerQuery;
using tlmpu_test::WithUris;

namespace {

// A document and the code its evaluation must return. The records are not looked at here, so a row
// that also cares about answers belongs in kAnswerCases.
struct ResultCase {
  const char* what;
  std::string document;
  int32_t result;
};

// Neighbouring rows mark where one code gives way to another. A document that stops right after
// the end tag of a is XML_OK although cmd is still open, while one that stops inside a text run is
// unterminated. End names are compared after bound prefixes are rewritten: when p:a itself
// declares p for {C}, its start name was already taken as p:a, its end tag reads ivec:a, and the
// two differ. A value of 1>2 fails as an attribute because the tag ends at the first >, leaving
// the quote open.
const ResultCase kResultCases[] = {
    {"whole document", Doc("<cmd><a>v</a></cmd>"), XML_OK},
    {"ends before </cmd>", Doc("<cmd><a>v</a>"), XML_OK},
    {"bytes after </cmd> unread", Doc("<cmd></cmd>junk<"), XML_OK},
    {"inner end tag with blank", Doc("<cmd><a></a ></cmd>"), XML_OK},
    {"declaration only", "<?xml version=\"1.0\"?>", XML_OK},
    {"end tag with empty name", Doc("<cmd></>"), XML_ERR_QUERY},
    {"end tag before the root", Doc("</cmd>"), XML_ERR_QUERY},
    {"no declaration", "<cmd></cmd>", XML_ERR_NO_DECLARATION},
    {"<?xml then ?>", "<?xml?><cmd></cmd>", XML_ERR_NO_DECLARATION},
    {"<?xml at the very end", "<cmd/><?xml", XML_ERR_NO_DECLARATION},
    {"blank before <?xml", " <?xml version=\"1.0\"?><cmd></cmd>", XML_ERR_DECLARATION_NOT_FIRST},
    {"declaration later", "<cmd/><?xml ?>", XML_ERR_DECLARATION_NOT_FIRST},
    {"five bytes", "<?xml", XML_ERR_TRUNCATED},
    {"<! with one byte after", Doc("<cmd><!"), XML_ERR_TRUNCATED},
    {"<!>", Doc("<cmd><!></cmd>"), XML_ERR_TRUNCATED},
    {"declaration without >", "<?xml version", XML_ERR_UNTERMINATED},
    {"start tag without >", Doc("<cmd"), XML_ERR_UNTERMINATED},
    {"end tag without >", Doc("<cmd></cmd"), XML_ERR_UNTERMINATED},
    {"comment without >", Doc("<cmd><!-- c"), XML_ERR_UNTERMINATED},
    {"CDATA without ]]>", Doc("<cmd><![CDATA[x]]</cmd>"), XML_ERR_UNTERMINATED},
    {"text without <", Doc("<cmd>text"), XML_ERR_UNTERMINATED},
    {"< then blank", Doc("<cmd>< a></cmd>"), XML_ERR_MARKUP},
    {"< then digit", Doc("<cmd><1></cmd>"), XML_ERR_MARKUP},
    {"< as last byte", Doc("<cmd><"), XML_ERR_MARKUP},
    {"/ after value not before >", Doc("<cmd><a x=\"1\"/b></cmd>"), XML_ERR_MARKUP},
    {"/ after blank not before >", Doc("<cmd><a x=\"1\" / ></cmd>"), XML_ERR_MARKUP},
    {"attribute without =", Doc("<cmd><a x></a></cmd>"), XML_ERR_ATTRIBUTE},
    {"single-quoted value", Doc("<cmd><a x='1'></a></cmd>"), XML_ERR_ATTRIBUTE},
    {"value not closed", Doc("<cmd><a x=\"1></a></cmd>"), XML_ERR_ATTRIBUTE},
    {"> inside a value ends the tag", Doc("<cmd><a x=\"1>2\"></a></cmd>"), XML_ERR_ATTRIBUTE},
    {"empty attribute name", Doc("<cmd><a =\"1\"></a></cmd>"), XML_ERR_ATTRIBUTE},
    {"byte glued to a value", Doc("<cmd><a x=\"1\"y=\"2\"></a></cmd>"), XML_ERR_ATTRIBUTE},
    {"end tag of another element", Doc("<cmd><a></b></cmd>"), XML_ERR_END_TAG},
    {"end tag one byte longer", Doc("<cmd><a></ab></cmd>"), XML_ERR_END_TAG},
    {"bound prefix, other table prefix", Doc("<cmd xmlns:p=\"{C}\"><vtl:a></p:a></cmd>"),
     XML_ERR_END_TAG},
    {"prefix declared on its own element", Doc("<cmd><p:a xmlns:p=\"{C}\"></p:a></cmd>"),
     XML_ERR_END_TAG},
    {"root not cmd", Doc("<cmx></cmx>"), XML_ERR_ROOT},
    {"root name too short", Doc("<cm></cm>"), XML_ERR_ROOT},
    {"root only begins with cmd", Doc("<cmdx></cmdx>"), XML_ERR_ROOT},
    {"root closed with blank", Doc("<cmd></cmd >"), XML_ERR_ROOT},
    {"root self-closing", Doc("<cmd/>"), XML_ERR_ROOT},
    {"xmlns: then blank", Doc("<cmd xmlns: p=\"{C}\"></cmd>"), XML_ERR_NAMESPACE},
    // Subtrees no record looks into are checked as strictly as the others.
    {"unwatched: end tag of another element", Doc("<cmd><x><y></z></x></cmd>"), XML_ERR_END_TAG},
    {"unwatched: root's end tag inside", Doc("<cmd><x><y></y></cmd>"), XML_ERR_END_TAG},
    {"unwatched: prefix bound after its start tag",
     Doc("<cmd><p:x><y xmlns:p=\"{C}\"></y></p:x></cmd>"), XML_ERR_END_TAG},
    {"unwatched: text without <", Doc("<cmd><x><y></y>text"), XML_ERR_UNTERMINATED},
    {"unwatched: < as last byte", Doc("<cmd><x><y></y><"), XML_ERR_MARKUP},
    {"unwatched: attribute without =", Doc("<cmd><x><y z></y></x></cmd>"), XML_ERR_ATTRIBUTE},
    {"unwatched: ends open", Doc("<cmd><x><y>v</y> "), XML_OK},
};

TEST(XmlPathScanner, ResultCodes) {
  for (const ResultCase& c : kResultCases) {
    SCOPED_TRACE(c.what);
    // The one record asks for cmd/a, so an element such as x can hold nothing it wants. The rows
    // marked unwatched depend on that; asking for cmd/x/y here would change what they exercise.
    ScannerQuery query(c.document, {"cmd/a"});
    EXPECT_EQ(query.Evaluate(), c.result);
  }
}

TEST(XmlPathScanner, IncompleteQueriesAreRefused) {
  // Starts from a complete query and spoils copies of it, so a refusal can come from the spoiled
  // part alone. The copied struct shares its document and record pointers with query, which stays
  // in scope for the whole test.
  ScannerQuery query(Doc("<cmd><a>v</a></cmd>"), {"cmd/a"});
  XmlPathQuery q = *query.Query();
  // A null path with a length of 5, so the refusal must come from the pointer; emptyPath is the
  // reverse, a real pointer with length 0.
  XmlPathRecord noPath = {nullptr, 5, 0, 0, 0};
  XmlPathRecord emptyPath = {q.records[0].path, 0, 0, 0, 0};

  EXPECT_EQ(XmlEvaluateQuery(nullptr), XML_ERR_QUERY);
  // Each row breaks one thing: no document, document length 0, no records, record count 0, then a
  // record whose path is null or empty. The count is 1 in the last two, so no other record offers
  // a usable path.
  const XmlPathQuery kIncomplete[] = {
      {nullptr, q.documentLength, q.records, 1},  {q.document, 0, q.records, 1},
      {q.document, q.documentLength, nullptr, 1}, {q.document, q.documentLength, q.records, 0},
      {q.document, q.documentLength, &noPath, 1}, {q.document, q.documentLength, &emptyPath, 1},
  };
  for (XmlPathQuery incomplete : kIncomplete) {
    EXPECT_EQ(XmlEvaluateQuery(&incomplete), XML_ERR_QUERY);
  }
}

// One expected answer. An empty mark's offset is given by an anchor text
// of the document: the offset of `at`, or the offset just after `after`.
struct Answer {
  std::string path;
  // The status after the whole scan. Text that follows an empty mark changes the status to
  // XML_PATH_TEXT but leaves the empty value in place, so a row may pair XML_PATH_TEXT with an
  // empty value and an anchor.
  int32_t status;
  // For an attribute this includes the double quotes, so a="1" has a value of three bytes.
  std::string value = "";
  // The first occurrence counts, so the anchor must be in the document with no earlier copy before
  // the intended one.
  std::string at = "";
  std::string after = "";
};

struct AnswerCase {
  const char* what;
  std::string document;
  // These paths become the query's records in the same order, so an answer's index is its record's
  // index. Listing a path twice gives two records.
  std::vector<Answer> answers;
  int32_t result = XML_OK;
};

// Two rules lie behind the less obvious rows. The first attribute that is not a prefixed namespace
// declaration joins the path, and later ones do not: with a="1" b="2" on p, cmd/p a answers "1",
// the text sits at cmd/p a="1", and cmd/p b is absent. When cmd/a is asked twice over a
// self-closing a, an empty a and an a holding t, the first record takes the self-closing mark, the
// second takes the end-tag mark, and t turns the first record's status to text without replacing
// its empty value.
const AnswerCase kAnswerCases[] = {
    {"text loses surrounding white space",
     Doc("<cmd><ivec:response>  OK\r\n</ivec:response></cmd>"),
     {{"cmd/ivec:response", XML_PATH_TEXT, "OK"}}},
    {"a prefix bound in an unwatched subtree applies after it",
     Doc("<cmd><x><y xmlns:p=\"{C}\"><p:z>w</p:z></y></x><p:a>v</p:a></cmd>"),
     {{"cmd/ivec:a", XML_PATH_TEXT, "v"}}},
    {"CDATA is kept whole",
     Doc("<cmd><a><![CDATA[ x ]]></a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, " x "}}},
    {"CDATA may hold markup",
     Doc("<cmd><a><![CDATA[<b>&]]></a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "<b>&"}, {"cmd/a/b", XML_PATH_ABSENT}}},
    {"empty CDATA records nothing",
     Doc("<cmd><a><![CDATA[]]></a></cmd>"),
     {{"cmd/a", XML_PATH_EMPTY_END_TAG, "", "</a>"}}},
    {"references stay as written",
     Doc("<cmd><a>&lt;x&#62;</a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "&lt;x&#62;"}}},
    {"self-closing element",
     Doc("<cmd><ivec:response/></cmd>"),
     {{"cmd/ivec:response", XML_PATH_EMPTY_SELF_CLOSING, "", "", "<ivec:response/>"}}},
    {"self-closing with blank",
     Doc("<cmd><a /></cmd>"),
     {{"cmd/a", XML_PATH_EMPTY_SELF_CLOSING, "", "", "<a />"}}},
    {"end tag right after start tag",
     Doc("<cmd><ivec:response></ivec:response></cmd>"),
     {{"cmd/ivec:response", XML_PATH_EMPTY_END_TAG, "", "</ivec:response>"}}},
    {"element holding only an element",
     Doc("<cmd><a><b>t</b></a></cmd>"),
     {{"cmd/a", XML_PATH_EMPTY_END_TAG, "", "</a>"}, {"cmd/a/b", XML_PATH_TEXT, "t"}}},
    {"the root's own text", Doc("<cmd> v </cmd>"), {{"cmd", XML_PATH_TEXT, "v"}}},
    {"first of two texts",
     Doc("<cmd><a>one</a><a>two</a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "one"}}},
    {"self-closing before text: empty first value",
     Doc("<cmd><a/><a>two</a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "", "", "<a/>"}}},
    {"empty end tag before text",
     Doc("<cmd><a></a><a>two</a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "", "</a>"}}},
    {"text before empty element",
     Doc("<cmd><a>one</a><a/></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "one"}}},
    {"mixed content",
     Doc("<cmd><a> x <b/> y </a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "x"}, {"cmd/a/b", XML_PATH_EMPTY_SELF_CLOSING, "", "", "<b/>"}}},
    {"same path twice: text to the first, empty marks to the first unmarked",
     Doc("<cmd><a/><a></a><a>t</a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "", "", "<a/>"}, {"cmd/a", XML_PATH_EMPTY_END_TAG, "", "</a>"}}},
    {"attribute value and the element under it",
     Doc("<cmd><p servicetype=\"print\">v</p></cmd>"),
     {{"cmd/p servicetype", XML_PATH_TEXT, "\"print\""},
      {"cmd/p servicetype=\"print\"", XML_PATH_TEXT, "v"},
      {"cmd/p", XML_PATH_ABSENT}}},
    {"only the first of two ordinary attributes",
     Doc("<cmd><p a=\"1\" b=\"2\">v</p></cmd>"),
     {{"cmd/p a", XML_PATH_TEXT, "\"1\""},
      {"cmd/p a=\"1\"", XML_PATH_TEXT, "v"},
      {"cmd/p b", XML_PATH_ABSENT},
      {"cmd/p a=\"1\" b=\"2\"", XML_PATH_ABSENT}}},
    {"blanks around = are not part of the path",
     Doc("<cmd><p a = \"1\" >v</p></cmd>"),
     {{"cmd/p a=\"1\"", XML_PATH_TEXT, "v"}}},
    {"attribute after a namespace declaration",
     Doc("<cmd><p xmlns:q=\"urn:q\" a=\"1\">v</p></cmd>"),
     {{"cmd/p a=\"1\"", XML_PATH_TEXT, "v"}}},
    {"self-closing element with attribute",
     Doc("<cmd><p a=\"1\"/></cmd>"),
     {{"cmd/p a", XML_PATH_TEXT, "\"1\""},
      {"cmd/p a=\"1\"", XML_PATH_EMPTY_SELF_CLOSING, "", "", "<p a=\"1\"/>"}}},
    {"default namespace declaration is an ordinary attribute",
     Doc("<cmd xmlns=\"{C}\"><a>v</a></cmd>"),
     {{WithUris("cmd xmlns=\"{C}\"/a"), XML_PATH_TEXT, "v"}}},
    {"/ inside an attribute value leaves the path whole",
     Doc("<cmd><a u=\"x/b\">v</a><b>w</b></cmd>"),
     {{"cmd/a u=\"x/b\"", XML_PATH_TEXT, "v"}, {"cmd/b", XML_PATH_TEXT, "w"}}},
    {"document's own prefix",
     Doc("<cmd xmlns:z=\"{C}\"><z:contents>v</z:contents></cmd>"),
     {{"cmd/ivec:contents", XML_PATH_TEXT, "v"}, {"cmd/z:contents", XML_PATH_ABSENT}}},
    {"the three table namespaces",
     Doc("<cmd xmlns:c=\"{C}\" xmlns:m=\"{M}\" xmlns:s=\"{P}\"><c:a>1</c:a><m:b>2</m:b>"
         "<s:c>3</s:c></cmd>"),
     {{"cmd/ivec:a", XML_PATH_TEXT, "1"},
      {"cmd/vtl:b", XML_PATH_TEXT, "2"},
      {"cmd/tijn:c", XML_PATH_TEXT, "3"}}},
    {"undeclared ivec: prefix",
     Doc("<cmd><ivec:contents>v</ivec:contents></cmd>"),
     {{"cmd/ivec:contents", XML_PATH_TEXT, "v"}}},
    {"table prefix as a document prefix of another table namespace",
     Doc("<cmd xmlns:ivec=\"{M}\"><ivec:a>v</ivec:a></cmd>"),
     {{"cmd/vtl:a", XML_PATH_TEXT, "v"}, {"cmd/ivec:a", XML_PATH_ABSENT}}},
    {"prefix of a foreign namespace stays",
     Doc("<cmd xmlns:z=\"urn:other\"><z:a>v</z:a></cmd>"),
     {{"cmd/z:a", XML_PATH_TEXT, "v"}}},
    {"URI only a leading part of a table URI binds nothing",
     Doc("<cmd xmlns:z=\"http://" TLMPU_NAMESPACE_DOMAIN "/ns/cmd/2008/07/\"><z:a>v</z:a></cmd>"),
     {{"cmd/z:a", XML_PATH_TEXT, "v"}, {"cmd/ivec:a", XML_PATH_ABSENT}}},
    {"table URI with more after it binds nothing",
     Doc("<cmd xmlns:z=\"{C}x\"><z:a>v</z:a></cmd>"),
     {{"cmd/z:a", XML_PATH_TEXT, "v"}}},
    {"prefix only a leading part of a bound prefix",
     Doc("<cmd xmlns:zz=\"{C}\"><z:a>v</z:a><zz:b>w</zz:b></cmd>"),
     {{"cmd/z:a", XML_PATH_TEXT, "v"}, {"cmd/ivec:b", XML_PATH_TEXT, "w"}}},
    {"a URI keeps the first prefix bound to it",
     Doc("<cmd xmlns:a=\"{C}\" xmlns:b=\"{C}\"><a:x>1</a:x><b:y>2</b:y></cmd>"),
     {{"cmd/ivec:x", XML_PATH_TEXT, "1"}, {"cmd/b:y", XML_PATH_TEXT, "2"}}},
    {"binding outlives the declaring element",
     Doc("<cmd><q xmlns:z=\"{M}\"/><z:a>v</z:a></cmd>"),
     {{"cmd/vtl:a", XML_PATH_TEXT, "v"}}},
    {"bound prefix end tag closes an unbound table-prefix start tag",
     Doc("<cmd xmlns:p=\"{C}\"><ivec:a>v</p:a></cmd>"),
     {{"cmd/ivec:a", XML_PATH_TEXT, "v"}}},
    {"attribute names are rewritten too",
     Doc("<cmd xmlns:z=\"{C}\"><a z:k=\"1\">v</a></cmd>"),
     {{"cmd/a ivec:k", XML_PATH_TEXT, "\"1\""}, {"cmd/a ivec:k=\"1\"", XML_PATH_TEXT, "v"}}},
    {"comments, instructions and DOCTYPE skipped",
     Doc("<!DOCTYPE cmd><cmd><!-- c --><?pi x?><a>v</a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "v"}}},
    {"a comment ends at its first >",
     Doc("<cmd><a><!-- x > y -->v</a></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "y -->v"}}},
    {"text after </cmd> ignored",
     Doc("<cmd><a/></cmd><a>w</a>"),
     {{"cmd/a", XML_PATH_EMPTY_SELF_CLOSING, "", "", "<a/>"}}},
    {"answers found before an error stay",
     Doc("<cmd><a>v</a><b></c></cmd>"),
     {{"cmd/a", XML_PATH_TEXT, "v"}},
     XML_ERR_END_TAG},
    {"text inside an element declaring its prefix, then -10",
     Doc("<cmd><z:a xmlns:z=\"{C}\">v</z:a></cmd>"),
     {{"cmd/z:a", XML_PATH_TEXT, "v"}, {"cmd/ivec:a", XML_PATH_ABSENT}},
     XML_ERR_END_TAG},
};

TEST(XmlPathScanner, Answers) {
  for (const AnswerCase& c : kAnswerCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> paths;
    for (const Answer& a : c.answers)
      paths.push_back(a.path);
    ScannerQuery query(c.document, paths);
    // ASSERT leaves the whole test, later rows included, as the answers below are expected only
    // together with this code.
    ASSERT_EQ(query.Evaluate(), c.result);
    for (size_t i = 0; i < c.answers.size(); ++i) {
      const Answer& a = c.answers[i];
      SCOPED_TRACE(a.path);
      const XmlPathRecord& r = query.Record(i);
      EXPECT_EQ(r.status, a.status);
      EXPECT_EQ(query.Value(i), a.value);
      // Stays 0 without an anchor, which is the offset an absent record must report.
      size_t offset = 0;
      if (!a.at.empty())
        offset = query.Text().find(a.at);
      // The mark of a self-closing element lies just past its closing >: an anchor of 4 bytes
      // found at offset 30 gives 34.
      if (!a.after.empty())
        offset = query.Text().find(a.after) + a.after.size();
      // Text answers without an anchor skip the offset check, their value having been compared
      // above. Those with one are checked, which shows that later text did not move the first
      // empty mark.
      if (!a.at.empty() || !a.after.empty() || a.status == XML_PATH_ABSENT) {
        EXPECT_EQ(r.valueOffset, offset);
      }
    }
  }
}

// Records left over from an earlier evaluation do not leak into the next.
TEST(XmlPathScanner, EveryEvaluationStartsFresh) {
  // The first run binds z to {C}, so z:a is recorded at cmd/ivec:a and the record is filled with
  // something that could leak.
  ScannerQuery query(Doc("<cmd xmlns:z=\"{C}\"><z:a>v</z:a></cmd>"), {"cmd/ivec:a"});
  ASSERT_EQ(query.Evaluate(), XML_OK);
  ASSERT_EQ(query.Value(0), "v");
  // The same body without the declaration: z:a keeps its own prefix here and must not match
  // cmd/ivec:a.
  ScannerQuery unbound(Doc("<cmd><z:a>v</z:a></cmd>"), {"cmd/ivec:a"});
  XmlPathQuery second = *unbound.Query();
  // Puts the used record under the second query, whose document and record count still come from
  // unbound. A leftover status would show in the checks below, and so would a binding of z that
  // outlived the first run.
  second.records = query.Query()->records;
  EXPECT_EQ(XmlEvaluateQuery(&second), XML_OK);
  EXPECT_EQ(second.records[0].status, XML_PATH_ABSENT);
  EXPECT_EQ(second.records[0].valueLength, 0u);
}

}  // namespace
