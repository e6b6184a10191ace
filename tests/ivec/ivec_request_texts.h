// The request documents as they must appear on the wire, spelled out here
// independently of the library's own text pieces.
#pragma once

#include <string>

namespace tlmpu_test {

// Joins string literals at compile time, so the domain macro must itself be a literal and the path
// cannot be a variable. It is undefined at the end of the header to keep it from the files that
// include it.
#define TLMPU_TEST_URI(path) "http://" TLMPU_NAMESPACE_DOMAIN path

// The job id and the bidi value are fixed parts of this request. Being inline, the string is one
// object however many test files include the header.
inline const std::string kStartJobText =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd xmlns:ivec=\"" TLMPU_TEST_URI(
        "/ns/cmd/2008/07/common/") "\"><ivec:contents><ivec:operation>StartJob</"
                                   "ivec:operation><ivec:param_set "
                                   "servicetype=\"print\"><ivec:jobID>22360679</"
                                   "ivec:jobID><ivec:bidi>1</ivec:bidi></ivec:param_set></"
                                   "ivec:contents></cmd>";

// StartJob goes out with one zero byte after its text.
inline const std::string kStartJobOnWire = kStartJobText + std::string(1, '\0');

inline std::string EndJobText(const std::string& jobId) {
  // Adjacent literals merge before the + is applied, so the breaks inside tags add no bytes.
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd xmlns:ivec=\"" TLMPU_TEST_URI(
             "/ns/cmd/2008/07/common/") "\"><ivec:contents><ivec:operation>EndJob</"
                                        "ivec:operation><ivec:param_set "
                                        "servicetype=\"print\"><ivec:jobID>" +
         jobId + "</ivec:jobID></ivec:param_set></ivec:contents></cmd>";
}

// Unlike the other two requests this one declares a second namespace, which the vtl elements need.
// The job id is inserted as given, without escaping.
inline std::string ModeShiftText(const std::string& jobId) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd xmlns:ivec=\"" TLMPU_TEST_URI(
             "/ns/cmd/2008/07/common/") "\" xmlns:vtl=\"" TLMPU_TEST_URI(
             "/ns/cmd/2008/07/talvo/") "\"><ivec:contents><ivec:operation>VendorCmd</"
                                       "ivec:operation><ivec:param_set "
                                       "servicetype=\"print\"><ivec:jobID>" +
         jobId +
         "</ivec:jobID><vtl:ijoperation>ModeShift</vtl:ijoperation><vtl:ijmode>1</vtl:ijmode></"
         "ivec:param_set></ivec:contents></cmd>";
}

#undef TLMPU_TEST_URI

}  // namespace tlmpu_test
