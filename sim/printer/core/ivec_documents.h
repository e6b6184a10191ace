// IVEC documents as the printer reads and writes them.
//
// The printer writes each response as one document with CR LF between its
// lines and nothing after "</cmd>", declaring the common, maker and status
// namespaces on the root under the prefixes "ivec", "vtl" and "tijn".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace simprinter {

// The namespace URIs the printer uses (the build's namespace domain).
const char* IvecCommonNamespace();
const char* IvecMakerNamespace();
const char* IvecPrintNamespace();

// What the printer understood of a request document.
struct IvecRequestDocument {
  std::string operation;    // text of ivec:operation
  std::string jobId;        // text of ivec:jobID, empty without one
  std::string ijoperation;  // text of vtl:ijoperation, empty without one
  std::string ijmode;       // text of vtl:ijmode, empty without one
  // The root declares the common namespace (and the maker's, when the
  // request carries vtl: fields) with the printer's URIs, and the
  // param_set carries servicetype="print".
  bool understood = false;
};

// A request: an XML document (trailing zero bytes allowed) naming an
// operation. Nullopt for anything else.
std::optional<IvecRequestDocument> ParseIvecRequest(std::string_view bytes);

// A response document for `operation` whose param_set holds `fields`,
// padded with blanks before "</cmd>" to `padTo` bytes when shorter.
std::string IvecResponseDocument(std::string_view operation, std::string_view fields,
                                 size_t padTo = 0);

// The param_set fields of each response.
std::string IvecResponseField(std::string_view word);
std::string IvecJobIdField(std::string_view jobId);
std::string IvecVendorFields(std::string_view ijoperation, std::string_view ijresponse);
std::string IvecStatusFields(std::string_view readData, std::string_view numberOfBytes);

}  // namespace simprinter
