// IVEC response documents as printers write them, for the parser tests.
#pragma once

#include <string>

#include "xml/scanner_query.h"

namespace tlmpu_test {

// One response: `operation` names it, `fields` is the inner text of its
// param_set, which carries `paramSetAttributes`.
inline std::string IvecResponse(const std::string& operation, const std::string& fields,
                                const std::string& paramSetAttributes = "servicetype=\"print\"") {
  // The whole document, fields and attributes included, is put together before it goes through
  // WithUris. The root element declares the ivec, vtl and tijn prefixes that the helpers below
  // use. Arguments are inserted without escaping, so markup in `fields` stays markup.
  return WithUris(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
      "<cmd xmlns:ivec=\"{C}\" xmlns:vtl=\"{M}\" xmlns:tijn=\"{P}\">\r\n"
      "<ivec:contents>\r\n<ivec:operation>" +
      operation + "</ivec:operation>\r\n<ivec:param_set " + paramSetAttributes + ">" + fields +
      "</ivec:param_set>\r\n</ivec:contents>\r\n</cmd>\r\n");
}

inline std::string Response(const std::string& word) {
  return "<ivec:response>" + word + "</ivec:response>";
}
inline std::string JobId(const std::string& id) {
  return "<ivec:jobID>" + id + "</ivec:jobID>";
}
// The byte count is text given separately and is not derived from readData, so the two may
// disagree.
inline std::string PrinterStatus(const std::string& numberOfBytes, const std::string& readData) {
  return "<tijn:IJPrinterStatus><tijn:NumberOfBytes>" + numberOfBytes +
         "</tijn:NumberOfBytes><tijn:ReadData>" + readData +
         "</tijn:ReadData></tijn:IJPrinterStatus>";
}
// Holds a second result beside the one from Response(), so a document can say OK in one and
// something else in the other.
inline std::string VendorFields(const std::string& ijoperation, const std::string& ijresponse) {
  return "<vtl:ijoperation>" + ijoperation + "</vtl:ijoperation><vtl:ijresponse>" + ijresponse +
         "</vtl:ijresponse>";
}

inline std::string StartJobOk(const std::string& id = "1234") {
  return IvecResponse("StartJobResponse", Response("OK") + JobId(id));
}
inline std::string EndJobOk() {
  return IvecResponse("EndJobResponse", Response("OK"));
}
inline std::string VendorCmdOk() {
  return IvecResponse("VendorCmdResponse",
                      Response("OK") + VendorFields("ModeShiftResponse", "OK") + JobId("1234"));
}
inline std::string GetStatusOk(const std::string& numberOfBytes = "5",
                               const std::string& readData = "ABCDEFGH") {
  // By default the count is 5 and the data has eight characters, so a parser that honours the
  // count gives a different result from one that takes all the text.
  return IvecResponse("GetStatusResponse", Response("OK") + PrinterStatus(numberOfBytes, readData));
}

}  // namespace tlmpu_test
