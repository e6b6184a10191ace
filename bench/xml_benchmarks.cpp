// Answering the four fields of a GetStatusResponse: the library's parser
// (query, scan, answers), pugixml on the same documents, and the limit any
// scanner of a copied document has to pay.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <vector>

#include "ivec/ivec_query.h"
#include "ivec/ivec_responses.h"
#include "bench_heap.h"
#include "ivec/ivec_schema.h"
#include "status_documents.h"
#include "xml/xml_path_scanner.h"

namespace tlmpu_bench {
namespace {

// The status buffer holds the ReadData text and its terminator, no more:
// the parser zero-fills all of it, which is the caller's choice of size and
// no part of the scanning.
size_t StatusSize(const StatusDocument& d) {
  return d.readData.size() + 1;
}

void CheckAnswer(benchmark::State& state, bool ok) {
  if (!ok)
    state.SkipWithError("the four fields were not answered");
}

// One copy of the document, then every "<" visited with memchr: what any
// scanner must at least do with the copy it scans.
void BM_Limit(benchmark::State& state, StatusDocumentSize size) {
  const StatusDocument& d = GetStatusDocument(size);
  std::vector<char> copy(d.text.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), d.text.data(), d.text.size());
    benchmark::ClobberMemory();
    const char* at = copy.data();
    const char* end = at + copy.size();
    size_t tags = 0;
    while ((at = static_cast<const char*>(std::memchr(at, '<', end - at))) != nullptr) {
      ++tags;
      ++at;
    }
    benchmark::DoNotOptimize(tags);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.text.size()));
}

// The GetStatus parser's checks and copy, on zero-terminated values.
bool ReadAnswers(const char* operation, const char* response, const char* number, const char* data,
                 char* status, size_t statusSize, uint32_t* count) {
  if (std::strcmp(operation, "GetStatusResponse") != 0 || std::strcmp(response, "OK") != 0)
    return false;
  size_t numberLength = std::strlen(number);
  if (numberLength == 0 || numberLength > 127)
    return false;
  long n = std::strtol(number, nullptr, 10);
  size_t dataLength = std::strlen(data);
  if (n <= 0 || dataLength == 0 || dataLength > statusSize - 1 ||
      dataLength < static_cast<size_t>(n))
    return false;
  std::memset(status, 0, statusSize);
  std::memcpy(status, data, static_cast<size_t>(n));
  *count = static_cast<uint32_t>(n);
  return true;
}

// Parse in place (so the document is copied first), then child lookups of
// the same four elements.
void BM_Pugixml(benchmark::State& state, StatusDocumentSize size, unsigned flags) {
  const StatusDocument& d = GetStatusDocument(size);
  std::vector<char> copy(d.text.size());
  std::vector<char> status(StatusSize(d));
  pugi::xml_document document;
  bool ok = true;
  for (auto _ : state) {
    std::memcpy(copy.data(), d.text.data(), d.text.size());
    if (!document.load_buffer_inplace(copy.data(), copy.size(), flags)) {
      ok = false;
      break;
    }
    pugi::xml_node contents = document.child("cmd").child("ivec:contents");
    pugi::xml_node params =
        contents.find_child_by_attribute("ivec:param_set", "servicetype", "print");
    pugi::xml_node printer = params.child("tijn:IJPrinterStatus");
    uint32_t count = 0;
    ok = ReadAnswers(contents.child_value("ivec:operation"), params.child_value("ivec:response"),
                     printer.child_value("tijn:NumberOfBytes"),
                     printer.child_value("tijn:ReadData"), status.data(), status.size(), &count);
    benchmark::DoNotOptimize(count);
  }
  CheckAnswer(state, ok);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.text.size()));
}

// The library's GetStatus parser: IvecQueryCreate, XmlEvaluateQuery, the
// answers read and copied out, the query released.
void BM_Scanner(benchmark::State& state, StatusDocumentSize size) {
  const StatusDocument& d = GetStatusDocument(size);
  std::vector<char> status(StatusSize(d));
  bool ok = true;
  uint64_t allocations = HeapAllocationCount();
  for (auto _ : state) {
    uint32_t count = 0, other = 0;
    uint32_t answered = tlmpu::IvecParseGetStatusResponse(
        d.text.data(), static_cast<uint32_t>(d.text.size()), status.data(),
        static_cast<uint32_t>(status.size()), &count, &other);
    ok = ok && answered == 1 && count == d.readData.size();
    benchmark::DoNotOptimize(count);
  }
  state.counters["heap_blocks"] = benchmark::Counter(
      static_cast<double>(HeapAllocationCount() - allocations), benchmark::Counter::kAvgIterations);
  CheckAnswer(state, ok);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.text.size()));
}

// XmlEvaluateQuery alone, on a query built once: the scan without the copy,
// the query's blocks or the answers' copy.
void BM_ScanOnly(benchmark::State& state, StatusDocumentSize size) {
  const StatusDocument& d = GetStatusDocument(size);
  // The GetStatus parser's fields, in its order.
  const uint32_t ids[] = {tlmpu::IVEC_FIELD_OPERATION, tlmpu::IVEC_FIELD_RESPONSE,
                          tlmpu::IVEC_FIELD_NUMBER_OF_BYTES, tlmpu::IVEC_FIELD_READ_DATA};
  tlmpu::XmlPathQuery* query =
      tlmpu::IvecQueryCreate(d.text.data(), static_cast<uint32_t>(d.text.size()), ids, 4);
  bool ok = query != nullptr;
  for (auto _ : state) {
    if (!ok)
      break;
    ok = tlmpu::XmlEvaluateQuery(query) == tlmpu::XML_OK &&
         query->records[3].valueLength == d.readData.size();
  }
  tlmpu::IvecQueryFree(query);
  CheckAnswer(state, ok);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.text.size()));
}

void RegisterFor(StatusDocumentSize size) {
  std::string label = StatusDocumentLabel(size);
  benchmark::RegisterBenchmark(("GetStatus/" + label + "/limit").c_str(), BM_Limit, size);
  benchmark::RegisterBenchmark(("GetStatus/" + label + "/pugixml").c_str(), BM_Pugixml, size,
                               pugi::parse_default);
  benchmark::RegisterBenchmark(("GetStatus/" + label + "/pugixml_minimal").c_str(), BM_Pugixml,
                               size, pugi::parse_minimal);
  benchmark::RegisterBenchmark(("GetStatus/" + label + "/scanner").c_str(), BM_Scanner, size);
  benchmark::RegisterBenchmark(("GetStatus/" + label + "/scan_only").c_str(), BM_ScanOnly, size);
}

}  // namespace

void RegisterXmlBenchmarks() {
  for (StatusDocumentSize size : kStatusDocumentSizes)
    RegisterFor(size);
}

}  // namespace tlmpu_bench
