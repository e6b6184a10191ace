#include "ivec/ivec_responses.h"

#include <cstdint>
#include <cstring>

#include "ivec/ivec_query.h"
#include "ivec/ivec_schema.h"
#include "xml/xml_path_scanner.h"

namespace tlmpu {
namespace {

// NumberOfBytes is read as if from a zero-filled area of this size, so its
// text may hold at most one byte less.
constexpr uint32_t kNumberTextArea = 128;

// Where the operation name and the response word sit in a parser's query.
struct IvecResponseShape {
  IvecFieldPaths fields;
  uint32_t operationIndex;
  uint32_t responseIndex;
  const char* operationName;
};

// Found with a value of at least one byte. A missing or empty operation name
// thus counts as a failure, never as another operation's answer.
bool IsPresent(const XmlPathRecord& record) {
  return record.status >= 0 && record.valueLength > 0;
}

bool HasValue(const XmlPathQuery* query, uint32_t index, const char* text) {
  const XmlPathRecord& record = query->records[index];
  size_t length = std::strlen(text);
  return record.status >= 0 && record.valueLength == length &&
         std::memcmp(query->document + record.valueOffset, text, length) == 0;
}

// The steps every parser shares: evaluate the fields, insist on the awaited
// operation and on "OK". Gives the evaluated query for the parser's own
// steps, or null (query released) when the answer is already 0.
XmlPathQuery* OpenResponse(const char* document, uint32_t length, const IvecResponseShape& shape,
                           uint32_t* otherResponse) {
  *otherResponse = 0;
  XmlPathQuery* query = IvecQueryCreate(document, length, shape.fields);
  if (query == nullptr)
    return nullptr;
  if (XmlEvaluateQuery(query) < 0 || !IsPresent(query->records[shape.operationIndex])) {
    IvecQueryFree(query);
    return nullptr;
  }
  if (!HasValue(query, shape.operationIndex, shape.operationName)) {
    *otherResponse = 1;
    IvecQueryFree(query);
    return nullptr;
  }
  if (!HasValue(query, shape.responseIndex, kIvecResultWordOk)) {
    IvecQueryFree(query);
    return nullptr;
  }
  return query;
}

uint32_t Finish(XmlPathQuery* query, uint32_t result) {
  IvecQueryFree(query);
  return result;
}

// The count read as atoi reads the text followed by a zero: leading white
// space, an optional sign, digits up to the first other byte or the text's
// end, 0 without digits. A value beyond 32 bits stops at the int32 limit
// instead of wrapping, so a huge count can never pass for a small one.
int32_t ReadDecimal(const char* text, uint32_t length) {
  const char* const end = text + length;
  while (text != end && (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n'))
    ++text;
  bool negative = text != end && *text == '-';
  if (text != end && (*text == '+' || *text == '-'))
    ++text;
  int64_t value = 0;
  for (; text != end && *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT32_MAX) {
      value = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Copies `length` bytes of the query's value into the buffer (less than
// `size`) and zero-fills the rest of it, so a terminator follows them: the
// whole buffer is written once.
void CopyOut(const XmlPathQuery* query, uint32_t index, uint32_t length, char* buffer,
             uint32_t size) {
  std::memcpy(buffer, query->document + query->records[index].valueOffset, length);
  std::memset(buffer + length, 0, size - length);
}

}  // namespace

uint32_t IvecParseStartJobResponse(const char* document, uint32_t length, char* jobId,
                                   uint32_t jobIdSize, uint32_t* jobIdLength,
                                   uint32_t* otherResponse) {
  if (document == nullptr || length == 0 || jobId == nullptr || jobIdSize == 0 ||
      jobIdLength == nullptr || otherResponse == nullptr) {
    return 0;
  }
  static constexpr IvecFieldList<IVEC_FIELD_OPERATION, IVEC_FIELD_JOB_ID, IVEC_FIELD_RESPONSE>
      kFields;
  static_assert(kFields.InPathOrder());
  static constexpr IvecResponseShape kShape = {kFields.Paths(), 0, 2, "StartJobResponse"};
  XmlPathQuery* query = OpenResponse(document, length, kShape, otherResponse);
  if (query == nullptr)
    return 0;
  const XmlPathRecord& id = query->records[1];
  if (!IsPresent(id) || id.valueLength > jobIdSize - 1)
    return Finish(query, 0);
  CopyOut(query, 1, id.valueLength, jobId, jobIdSize);
  *jobIdLength = id.valueLength;
  return Finish(query, 1);
}

uint32_t IvecParseEndJobResponse(const char* document, uint32_t length, uint32_t* otherResponse) {
  if (document == nullptr || length == 0 || otherResponse == nullptr)
    return 0;
  static constexpr IvecFieldList<IVEC_FIELD_OPERATION, IVEC_FIELD_RESPONSE> kFields;
  static_assert(kFields.InPathOrder());
  static constexpr IvecResponseShape kShape = {kFields.Paths(), 0, 1, "EndJobResponse"};
  XmlPathQuery* query = OpenResponse(document, length, kShape, otherResponse);
  if (query == nullptr)
    return 0;
  return Finish(query, 1);
}

uint32_t IvecParseVendorCmdResponse(const char* document, uint32_t length,
                                    uint32_t* otherResponse) {
  if (document == nullptr || length == 0 || otherResponse == nullptr)
    return 0;
  static constexpr IvecFieldList<IVEC_FIELD_OPERATION, IVEC_FIELD_RESPONSE, IVEC_FIELD_IJOPERATION,
                                 IVEC_FIELD_IJRESPONSE>
      kFields;
  static_assert(kFields.InPathOrder());
  static constexpr IvecResponseShape kShape = {kFields.Paths(), 0, 1, "VendorCmdResponse"};
  XmlPathQuery* query = OpenResponse(document, length, kShape, otherResponse);
  if (query == nullptr)
    return 0;
  if (!IsPresent(query->records[2]))
    return Finish(query, 0);
  if (!HasValue(query, 2, "ModeShiftResponse")) {
    *otherResponse = 1;  // the answer to some other vendor command
    return Finish(query, 0);
  }
  return Finish(query, HasValue(query, 3, kIvecResultWordOk) ? 1 : 0);
}

uint32_t IvecParseGetStatusResponse(const char* document, uint32_t length, char* status,
                                    uint32_t statusSize, uint32_t* count, uint32_t* otherResponse) {
  if (document == nullptr || length == 0 || status == nullptr || statusSize == 0 ||
      count == nullptr || otherResponse == nullptr) {
    return 0;
  }
  static constexpr IvecFieldList<IVEC_FIELD_OPERATION, IVEC_FIELD_RESPONSE,
                                 IVEC_FIELD_NUMBER_OF_BYTES, IVEC_FIELD_READ_DATA>
      kFields;
  static_assert(kFields.InPathOrder());
  static constexpr IvecResponseShape kShape = {kFields.Paths(), 0, 1, "GetStatusResponse"};
  XmlPathQuery* query = OpenResponse(document, length, kShape, otherResponse);
  if (query == nullptr)
    return 0;

  const XmlPathRecord& number = query->records[2];
  if (!IsPresent(number) || number.valueLength >= kNumberTextArea)
    return Finish(query, 0);
  int32_t n = ReadDecimal(query->document + number.valueOffset, number.valueLength);
  if (n == 0)
    return Finish(query, 0);

  // Compared unsigned, so a negative count never fits.
  uint32_t wanted = static_cast<uint32_t>(n);
  const XmlPathRecord& data = query->records[3];
  if (!IsPresent(data) || data.valueLength > statusSize - 1 || data.valueLength < wanted) {
    return Finish(query, 0);
  }
  CopyOut(query, 3, wanted, status, statusSize);
  *count = wanted;
  return Finish(query, 1);
}

}  // namespace tlmpu
