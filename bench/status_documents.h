// GetStatusResponse documents of the sizes a status monitor sees, written the
// way the printers write them (declaration, namespaces on the root, CRLF and
// indentation), each with the answers the four fields must give.
#pragma once

#include <cstdint>
#include <string>

namespace tlmpu_bench {

// The first three grow by their status text, as the answers of one printer
// do; the last one is as large as the third but made of elements, which is
// where a scanner pays per tag.
enum class StatusDocumentSize {
  kSmall,     // about 600 B: the four fields and a short status text
  kMedium,    // about 1.6 KB: a status text of 1 KB
  kLarge,     // about 16 KB: a status text of 15 KB
  kElements,  // about 16 KB: job, ink and media elements and an event log
};

inline constexpr StatusDocumentSize kStatusDocumentSizes[] = {
    StatusDocumentSize::kSmall, StatusDocumentSize::kMedium, StatusDocumentSize::kLarge,
    StatusDocumentSize::kElements};

struct StatusDocument {
  std::string text;
  std::string readData;  // the ReadData text; NumberOfBytes is its length
};

const StatusDocument& GetStatusDocument(StatusDocumentSize size);
const char* StatusDocumentLabel(StatusDocumentSize size);

}  // namespace tlmpu_bench
