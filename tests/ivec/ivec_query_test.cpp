#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ivec/ivec_documents.h"
#include "ivec/ivec_query.h"
#include "ivec/ivec_schema.h"
#include "support/sim_fixture.h"

using namespace tlmpu;
using namespace tlmpu_test;

namespace {

class IvecQuery : public SimMachineTest {};
class IvecQueryBlock : public CallLogTest {};

TEST_F(IvecQuery, CopiesDocumentAndPathsInOrder) {
  const std::string doc = EndJobOk();
  // The ids are not in table order (their places are 7, 0 and 9), so records sorted by id would
  // fail the loop below.
  const uint32_t ids[] = {IVEC_FIELD_JOB_ID, IVEC_FIELD_OPERATION, IVEC_FIELD_SERVICETYPE};
  XmlPathQuery* query = IvecQueryCreate(doc.data(), static_cast<uint32_t>(doc.size()), ids, 3);
  ASSERT_NE(query, nullptr);
  // A different address with equal bytes shows that the query does not lean on the caller's
  // buffer.
  EXPECT_NE(query->document, doc.data());
  EXPECT_EQ(std::string(query->document, query->documentLength), doc);
  ASSERT_EQ(query->recordCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const XmlPathRecord& r = query->records[i];
    const IvecPathEntry* entry = IvecFindFieldPath(ids[i]);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(r.path, entry->path);
    EXPECT_NE(r.path, entry->path) << "each record owns its path";
    EXPECT_EQ(r.pathLength, std::strlen(entry->path));
    EXPECT_EQ(r.valueOffset, 0u);
    EXPECT_EQ(r.valueLength, 0u);
    EXPECT_EQ(r.status, 0);
  }
  IvecQueryFree(query);
  IvecQueryFree(nullptr);
  ExpectNothingLeftBehind();
}

template <class Value>
void AppendBytes(std::vector<unsigned char>* bytes, const Value& value) {
  const auto* first = reinterpret_cast<const unsigned char*>(&value);
  bytes->insert(bytes->end(), first, first + sizeof(Value));
}

// What the block must hold before its document copy: the header, one record
// per id over its path with nothing found, and the paths each with its zero
// when the query has its own (no `list`); a list laid out ahead keeps its
// paths, and the records point at them, and the header at its shares.
std::vector<unsigned char> ExpectedBlockStart(const XmlPathQuery* query,
                                              const std::vector<uint32_t>& ids,
                                              const IvecFieldPaths* list) {
  const char* listPaths = list != nullptr ? list->text : nullptr;
  char* block = const_cast<char*>(reinterpret_cast<const char*>(query));
  auto* records = reinterpret_cast<XmlPathRecord*>(block + sizeof(XmlPathQuery));
  const char* path = listPaths != nullptr
                         ? listPaths
                         : block + sizeof(XmlPathQuery) + ids.size() * sizeof(XmlPathRecord);
  XmlPathQuery header;
  std::memset(static_cast<void*>(&header), 0, sizeof header);  // padding included
  header.document = query->document;
  header.sharedLengths = list != nullptr ? list->sharedLengths : nullptr;
  header.documentLength = query->documentLength;
  header.records = records;
  header.recordCount = static_cast<uint32_t>(ids.size());
  std::vector<unsigned char> bytes;
  AppendBytes(&bytes, header);
  std::string paths;
  for (uint32_t id : ids) {
    const IvecPathEntry* entry = IvecFindFieldPath(id);
    AppendBytes(&bytes, XmlPathRecord{path, entry->pathLength, 0, 0, XML_PATH_ABSENT});
    paths.append(entry->path, entry->pathLength + 1);
    path += entry->pathLength + 1;
  }
  if (listPaths != nullptr)
    EXPECT_EQ(std::string(listPaths, paths.size()), paths) << "the list's own paths";
  else
    bytes.insert(bytes.end(), paths.begin(), paths.end());
  return bytes;
}

// The block of a query over `doc` with the fields `ids`, taken by `create`
// with the call log just cleared: one allocation without GMEM_ZEROINIT,
// ending where the document copy ends, every byte before the copy written.
template <class Create>
void ExpectWrittenBlock(const std::string& doc, const std::vector<uint32_t>& ids,
                        const IvecFieldPaths* list, Create create) {
  winsim::ClearCallLog();
  XmlPathQuery* query = create(doc.data(), static_cast<uint32_t>(doc.size()));
  ASSERT_NE(query, nullptr);
  const std::vector<unsigned char> expected = ExpectedBlockStart(query, ids, list);
  const auto* block = reinterpret_cast<const unsigned char*>(query);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(query->document), block + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (block[i] != expected[i]) {
      ADD_FAILURE() << "byte " << i << " of the block is " << int{block[i]} << ", not "
                    << int{expected[i]};
      break;
    }
  }
  EXPECT_EQ(std::string(query->document, query->documentLength), doc);
  const std::string blockBytes = std::to_string(expected.size() + doc.size());
  EXPECT_EQ(winsim::CallLog(), std::vector<std::string>{"GlobalAlloc 0," + blockBytes})
      << "one block, not zero-filled, ending where the document copy ends";
  IvecQueryFree(query);
  EXPECT_EQ(winsim::CallLog().back(), "GlobalFree");
}

constexpr IvecFieldList<IVEC_FIELD_JOB_ID> kJobIdField;
constexpr IvecFieldList<IVEC_FIELD_RESPONSE, IVEC_FIELD_NUMBER_OF_BYTES, IVEC_FIELD_READ_DATA,
                        IVEC_FIELD_OPERATION>
    kStatusFields;
constexpr IvecFieldList<0, 1, 2, 3, 4, 5, 6, 7, 8, 9> kEveryField;
static_assert(kEveryField.kCount == kIvecFieldCount);

// The block is taken unfilled (the simulated heap fills it with garbage, as
// a real one leaves it), so every byte before the document copy must have
// been written: a field left out shows as the heap's fill. A list laid out
// at compile time gives the block its ids give, less the paths it keeps.
TEST_F(IvecQueryBlock, IsOneUnfilledAllocationWrittenUpToTheDocument) {
  const std::string doc = EndJobOk();
  const struct {
    std::vector<uint32_t> ids;
    IvecFieldPaths laidOut;
  } kCases[] = {
      {{IVEC_FIELD_JOB_ID}, kJobIdField.Paths()},
      {{IVEC_FIELD_RESPONSE, IVEC_FIELD_NUMBER_OF_BYTES, IVEC_FIELD_READ_DATA,
        IVEC_FIELD_OPERATION},
       kStatusFields.Paths()},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, kEveryField.Paths()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ids.size());
    ExpectWrittenBlock(doc, c.ids, nullptr, [&](const char* d, uint32_t n) {
      return IvecQueryCreate(d, n, c.ids.data(), static_cast<uint32_t>(c.ids.size()));
    });
    ExpectWrittenBlock(doc, c.ids, &c.laidOut,
                       [&](const char* d, uint32_t n) { return IvecQueryCreate(d, n, c.laidOut); });
  }
  ExpectNothingLeftBehind();
}

// A list in path order tells the scanner what each path shares with the one
// before it, so the scanner takes its order without comparing; one in
// another order tells nothing, and the scanner sorts.
TEST(IvecFieldList, GivesSharesOnlyInPathOrder) {
  constexpr IvecFieldList<IVEC_FIELD_OPERATION, IVEC_FIELD_RESPONSE, IVEC_FIELD_NUMBER_OF_BYTES,
                          IVEC_FIELD_READ_DATA>
      kInOrder;
  static_assert(kInOrder.InPathOrder() && !kStatusFields.InPathOrder());
  const IvecFieldPaths paths = kInOrder.Paths();
  ASSERT_NE(paths.sharedLengths, nullptr);
  const uint32_t ids[] = {IVEC_FIELD_OPERATION, IVEC_FIELD_RESPONSE, IVEC_FIELD_NUMBER_OF_BYTES,
                          IVEC_FIELD_READ_DATA};
  for (uint32_t i = 1; i < 4; ++i) {
    const std::string before = IvecFindFieldPath(ids[i - 1])->path;
    const std::string path = IvecFindFieldPath(ids[i])->path;
    size_t shared = 0;
    while (shared < before.size() && shared < path.size() && before[shared] == path[shared])
      ++shared;
    EXPECT_EQ(paths.sharedLengths[i], shared) << path;
  }
  EXPECT_EQ(kStatusFields.Paths().sharedLengths, nullptr);
}

TEST_F(IvecQuery, RefusesIncompleteRequests) {
  const std::string doc = EndJobOk();
  const char* d = doc.data();
  const auto n = static_cast<uint32_t>(doc.size());
  const uint32_t ids[] = {IVEC_FIELD_OPERATION, 10};
  const uint32_t farOut[] = {0xFFFFFFFFu};
  EXPECT_EQ(IvecQueryCreate(nullptr, n, ids, 1), nullptr);
  EXPECT_EQ(IvecQueryCreate(d, 0, ids, 1), nullptr);
  EXPECT_EQ(IvecQueryCreate(d, n, nullptr, 1), nullptr);
  EXPECT_EQ(IvecQueryCreate(d, n, ids, 0), nullptr);
  EXPECT_EQ(IvecQueryCreate(d, n, ids, 2), nullptr) << "id 10 is outside the table";
  EXPECT_EQ(IvecQueryCreate(d, n, farOut, 1), nullptr);
  EXPECT_EQ(IvecQueryCreate(nullptr, n, kJobIdField.Paths()), nullptr);
  EXPECT_EQ(IvecQueryCreate(d, 0, kJobIdField.Paths()), nullptr);
  winsim::FailNthAllocation(1);
  EXPECT_EQ(IvecQueryCreate(d, n, kJobIdField.Paths()), nullptr) << "the heap refused";
  winsim::FailNthAllocation(0);
  ExpectNothingLeftBehind();
}

TEST_F(IvecQuery, EveryAllocationFailureGivesNoneAndLeaksNothing) {
  const std::string doc = EndJobOk();
  const uint32_t ids[] = {IVEC_FIELD_OPERATION, IVEC_FIELD_RESPONSE, IVEC_FIELD_JOB_ID};
  // There is no upper bound on n: the loop ends in the first round that builds a query, once n is
  // larger than the number of allocations one build makes.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    const uint64_t before = winsim::HeapAllocations();
    winsim::FailNthAllocation(n);
    XmlPathQuery* query = IvecQueryCreate(doc.data(), static_cast<uint32_t>(doc.size()), ids, 3);
    winsim::FailNthAllocation(0);
    // The fault was reached only if the build got as far as its nth allocation. With three
    // allocations, n = 3 gives 3 >= 3, and n = 4 gives 3 >= 4, which is the clean round.
    const bool injected = winsim::HeapAllocations() - before >= n;
    if (query != nullptr) {
      EXPECT_FALSE(injected) << "a query built despite a failed allocation";
      EXPECT_GT(n, 1u) << "no allocation was ever failed";
      IvecQueryFree(query);
      break;
    }
    EXPECT_TRUE(injected) << "no query although every allocation succeeded";
    ExpectNothingLeftBehind();
  }
  ExpectNothingLeftBehind();
}

// Every path of the table finds its field in a document written the way
// the printers write them.
TEST_F(IvecQuery, TablePathsFindTheirFields) {
  const std::string doc =
      IvecResponse("GetStatusResponse",
                   "<ivec:bidi>1</ivec:bidi><vtl:ijoperation>ModeShiftResponse</vtl:ijoperation>"
                   "<vtl:ijmode>1</vtl:ijmode>" +
                       PrinterStatus("12", "STA:10;DATA:x") + Response("OK") + JobId("42") +
                       "<vtl:ijresponse>NG</vtl:ijresponse>");
  const std::string kValues[kIvecFieldCount] = {
      "GetStatusResponse", "1", "ModeShiftResponse", "1", "STA:10;DATA:x", "12", "OK", "42", "NG",
      "\"print\""};
  uint32_t ids[kIvecFieldCount];
  for (uint32_t id = 0; id < kIvecFieldCount; ++id)
    ids[id] = id;
  XmlPathQuery* query =
      IvecQueryCreate(doc.data(), static_cast<uint32_t>(doc.size()), ids, kIvecFieldCount);
  ASSERT_NE(query, nullptr);
  ASSERT_EQ(XmlEvaluateQuery(query), XML_OK);
  for (uint32_t id = 0; id < kIvecFieldCount; ++id) {
    SCOPED_TRACE(IvecFindFieldPath(id)->path);
    const XmlPathRecord& r = query->records[id];
    EXPECT_EQ(r.status, XML_PATH_TEXT);
    EXPECT_EQ(std::string(query->document + r.valueOffset, r.valueLength), kValues[id]);
  }
  IvecQueryFree(query);
  ExpectNothingLeftBehind();
}

}  // namespace
