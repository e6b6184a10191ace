// XmlEvaluateQuery with fuzzer-chosen paths over a fuzzer-chosen document,
// against the plain scanner it replaced (tests/xml/plain_path_scanner.h):
// the same result and the same answer in every record, answers inside the
// document, the document untouched, a second evaluation alike, and no heap
// block left behind.
//
// Input: the paths, each ended by a line feed, then an empty line, then the
// document. Without an empty line the whole input is the document, asked
// for a few paths of the IVEC status response.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32/machine.h"
#include "xml/plain_path_scanner.h"
#include "xml/xml_path_scanner.h"

using namespace tlmpu;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

const char* const kDefaultPaths[] = {
    "cmd/ivec:contents/ivec:operation",
    "cmd/ivec:contents/ivec:param_set/ivec:response",
    "cmd/ivec:contents/ivec:param_set/tijn:ReadData",
    "cmd xmlns:ivec",
    "cmd",
};

struct Answers {
  int32_t result;
  std::vector<XmlPathRecord> records;
};

Answers Evaluate(int32_t (*evaluate)(XmlPathQuery*), XmlPathQuery* query) {
  for (uint32_t i = 0; i < query->recordCount; ++i)
    query->records[i].valueOffset = query->records[i].valueLength = 0xEEEEu;
  Answers answers{evaluate(query), {}};
  answers.records.assign(query->records, query->records + query->recordCount);
  return answers;
}

int32_t Plain(XmlPathQuery* query) {
  return tlmpu_test::PlainEvaluateQuery(query);
}

bool Same(const Answers& a, const Answers& b) {
  if (a.result != b.result)
    return false;
  for (size_t i = 0; i < a.records.size(); ++i) {
    const XmlPathRecord& x = a.records[i];
    const XmlPathRecord& y = b.records[i];
    if (x.valueOffset != y.valueOffset || x.valueLength != y.valueLength || x.status != y.status)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  winsim::EnableCallLog(false);  // the heap calls would fill memory with the log
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 18)
    return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> paths;
  std::string text = input;
  const size_t split = input.find("\n\n");
  if (split != std::string::npos) {
    size_t start = 0;
    while (start <= split && paths.size() < 32) {
      const size_t end = input.find('\n', start);
      paths.push_back(input.substr(start, end - start));
      start = end + 1;
    }
    text = input.substr(split + 2);
  } else {
    paths.assign(std::begin(kDefaultPaths), std::end(kDefaultPaths));
  }
  if (text.empty())
    return 0;

  // The document in a block of its exact size, so any over-read is caught.
  std::vector<char> document(text.begin(), text.end());
  std::vector<XmlPathRecord> records;
  for (std::string& path : paths)
    records.push_back({path.data(), static_cast<uint32_t>(path.size()), 0, 0, 0});
  XmlPathQuery query{document.data(), static_cast<uint32_t>(document.size()), records.data(),
                     static_cast<uint32_t>(records.size())};

  const size_t blocks = winsim::LiveHeapBlocks();
  const Answers answers = Evaluate(XmlEvaluateQuery, &query);
  Require(winsim::LiveHeapBlocks() == blocks);
  Require(std::memcmp(document.data(), text.data(), text.size()) == 0);
  Require(Same(answers, Evaluate(XmlEvaluateQuery, &query)));
  Require(Same(answers, Evaluate(Plain, &query)));
  if (answers.result != XML_OK)
    return 0;
  for (const XmlPathRecord& r : answers.records) {
    Require(r.status == XML_PATH_TEXT || r.status == XML_PATH_ABSENT ||
            r.status == XML_PATH_EMPTY_END_TAG || r.status == XML_PATH_EMPTY_SELF_CLOSING);
    Require(r.valueOffset <= query.documentLength);
    Require(r.valueLength <= query.documentLength - r.valueOffset);
    if (r.status == XML_PATH_ABSENT)
      Require(r.valueOffset == 0 && r.valueLength == 0);
    if (r.status == XML_PATH_EMPTY_END_TAG)
      Require(r.valueLength == 0 && document[r.valueOffset] == '<');
    if (r.status == XML_PATH_EMPTY_SELF_CLOSING)
      Require(r.valueLength == 0 && r.valueOffset > 0 && document[r.valueOffset - 1] == '>');
  }
  return 0;
}
