/*
 * Runs the four response parsers over a table of documents and compares the result, the
 * otherResponse flag and the output buffer with what each case expects. RunParser hides the
 * parsers' different signatures behind one Outcome, with the outputs preset to known patterns so
 * that an unwanted write shows. Two further tests cover calls with an argument left out and parses
 * in which an allocation fails. The memory test needs the simulated heap and so has its own
 * fixture, while the others are plain tests.
 */
#include <gtest/gtest.h>

#include "ivec/ivec_documents.h"
#include "ivec/ivec_responses.h"
#include "support/sim_fixture.h"

using namespace tlmpu;
using namespace tlmpu_test;

namespace {

// Selects the parser in RunParser. Only kStartJob and kGetStatus produce text, and ParseCases
// relies on that when it decides whether to look at the buffer.
enum class Parser { kStartJob, kEndJob, kVendorCmd, kGetStatus };

// A value the tests do not expect as a flag or a length, so finding it after a call means the
// output was not written.
constexpr uint32_t kUntouched = 0xA5A5A5A5;

// What one parser call left behind. A parser without a text output leaves length at kUntouched and
// buffer full of '#'.
struct Outcome {
  uint32_t result;
  uint32_t other;
  uint32_t length;     // job id length or character count
  std::string buffer;  // the whole output buffer after the call
};

// Runs a parser on a copy of the document in a block of exactly its size,
// with an output buffer of '#' bytes and outputs preset to kUntouched.
Outcome RunParser(Parser parser, const std::string& document, uint32_t bufferSize) {
  // The block has no byte after the document, not even a zero, so a parser that looks for a
  // terminator instead of using the length reads outside the block.
  std::unique_ptr<char[]> copy(new char[document.size()]);
  std::memcpy(copy.get(), document.data(), document.size());
  auto length = static_cast<uint32_t>(document.size());
  // result starts at 0 and is overwritten in each branch below, whereas the other fields keep
  // their presets unless the parser writes them.
  Outcome out{0, kUntouched, kUntouched, std::string(bufferSize, '#')};
  switch (parser) {
    case Parser::kStartJob:
      out.result = IvecParseStartJobResponse(copy.get(), length, out.buffer.data(), bufferSize,
                                             &out.length, &out.other);
      break;
    case Parser::kEndJob:
      // This parser and the vendor one take no buffer, so bufferSize only sets the length of the
      // '#' string here.
      out.result = IvecParseEndJobResponse(copy.get(), length, &out.other);
      break;
    case Parser::kVendorCmd:
      out.result = IvecParseVendorCmdResponse(copy.get(), length, &out.other);
      break;
    case Parser::kGetStatus:
      out.result = IvecParseGetStatusResponse(copy.get(), length, out.buffer.data(), bufferSize,
                                              &out.length, &out.other);
      break;
  }
  return out;
}

// One row of the table. result is 1 for an accepted answer. other is 1 when the document answers a
// different request, and 0 both for success and for an answer that is refused or cannot be read.
struct ParseCase {
  const char* what;
  Parser parser;
  std::string document;
  uint32_t result;
  uint32_t other;
  std::string output = "";  // job id or status text on success
  // The default suits the job id cases. The status rows give their own size, since there the limit
  // depends on it: 8 characters of ReadData are refused with a buffer of 8 and accepted with 9,
  // even when only 3 are wanted.
  uint32_t bufferSize = 16;
};

// Fifteen characters and a zero fill a 16-byte buffer exactly. Adding "P" makes 16 characters and
// leaves no room for the zero.
const std::string k15 = "ABCDEFGHIJKLMNO";
// This string and k15 must stay above the table: objects in one source file are initialised from
// top to bottom, and the rows are built from both.
const std::string kStatusFields = PrinterStatus("5", "ABCDEFGH");

// In the status rows NumberOfBytes says how many characters of ReadData are handed out, so 5 of
// "ABCDEFGH" gives "ABCDE". The count 4294967301 is 2^32 + 5 and would turn into a valid 5 if cut
// to 32 bits. Leading zeros test the length of the number's text: 126 zeros and a 5 are 127
// characters and pass, one zero more is refused. Entities are counted as written, so "a&amp;b" has
// 7 characters. A vendor answer must also name ModeShiftResponse: another vendor operation sets
// other to 1, while a failed ModeShift leaves it 0.
const ParseCase kParseCases[] = {
    // StartJobResponse, into a 16-byte buffer like the handle's job id
    {"start: 15-character id fits", Parser::kStartJob, StartJobOk(k15), 1, 0, k15},
    {"start: 1-character id", Parser::kStartJob, StartJobOk("7"), 1, 0, "7"},
    {"start: 16-character id does not fit", Parser::kStartJob, StartJobOk(k15 + "P"), 0, 0},
    {"start: NG", Parser::kStartJob, IvecResponse("StartJobResponse", Response("NG") + JobId("1")),
     0, 0},
    {"start: word other than OK", Parser::kStartJob,
     IvecResponse("StartJobResponse", Response("ok") + JobId("1")), 0, 0},
    {"start: a GetStatusResponse is another answer", Parser::kStartJob, GetStatusOk(), 0, 1},
    {"start: an EndJobResponse is another answer", Parser::kStartJob, EndJobOk(), 0, 1},
    {"start: operation name is a leading part", Parser::kStartJob,
     IvecResponse("StartJob", Response("OK") + JobId("1")), 0, 1},
    {"start: no operation", Parser::kStartJob,
     WithUris("<?xml version=\"1.0\"?><cmd xmlns:ivec=\"{C}\"><ivec:contents><ivec:param_set "
              "servicetype=\"print\"><ivec:response>OK</ivec:response></ivec:param_set>"
              "</ivec:contents></cmd>"),
     0, 0},
    {"start: empty operation", Parser::kStartJob, IvecResponse("", Response("OK") + JobId("1")), 0,
     0},
    {"start: no job id", Parser::kStartJob, IvecResponse("StartJobResponse", Response("OK")), 0, 0},
    {"start: empty job id", Parser::kStartJob,
     IvecResponse("StartJobResponse", Response("OK") + "<ivec:jobID></ivec:jobID>"), 0, 0},
    {"start: servicetype of another value", Parser::kStartJob,
     IvecResponse("StartJobResponse", Response("OK") + JobId("1"), "servicetype=\"scan\""), 0, 0},
    {"start: another attribute before servicetype", Parser::kStartJob,
     IvecResponse("StartJobResponse", Response("OK") + JobId("1"),
                  "lang=\"en\" servicetype=\"print\""),
     0, 0},
    {"start: malformed", Parser::kStartJob,
     IvecResponse("StartJobResponse", Response("OK") + JobId("1") + "</ivec:bidi>"), 0, 0},
    {"start: the printer's own prefixes", Parser::kStartJob,
     WithUris("<?xml version=\"1.0\"?><cmd xmlns:c=\"{C}\"><c:contents><c:operation>"
              "StartJobResponse</c:operation><c:param_set servicetype=\"print\"><c:response>OK"
              "</c:response><c:jobID>42</c:jobID></c:param_set></c:contents></cmd>"),
     1, 0, "42"},

    // EndJobResponse
    {"end: OK", Parser::kEndJob, EndJobOk(), 1, 0},
    {"end: NG", Parser::kEndJob, IvecResponse("EndJobResponse", Response("NG")), 0, 0},
    {"end: no response", Parser::kEndJob, IvecResponse("EndJobResponse", JobId("1")), 0, 0},
    {"end: a StartJobResponse is another answer", Parser::kEndJob, StartJobOk(), 0, 1},

    // VendorCmdResponse
    {"vendor: ModeShift OK", Parser::kVendorCmd, VendorCmdOk(), 1, 0},
    {"vendor: NG", Parser::kVendorCmd,
     IvecResponse("VendorCmdResponse", Response("NG") + VendorFields("ModeShiftResponse", "OK")), 0,
     0},
    {"vendor: another vendor command's answer", Parser::kVendorCmd,
     IvecResponse("VendorCmdResponse", Response("OK") + VendorFields("CleaningResponse", "OK")), 0,
     1},
    {"vendor: ModeShift with ijresponse NG", Parser::kVendorCmd,
     IvecResponse("VendorCmdResponse", Response("OK") + VendorFields("ModeShiftResponse", "NG")), 0,
     0},
    {"vendor: no ijoperation", Parser::kVendorCmd,
     IvecResponse("VendorCmdResponse", Response("OK") + "<vtl:ijresponse>OK</vtl:ijresponse>"), 0,
     0},
    {"vendor: no ijresponse", Parser::kVendorCmd,
     IvecResponse("VendorCmdResponse",
                  Response("OK") + "<vtl:ijoperation>ModeShiftResponse</vtl:ijoperation>"),
     0, 0},
    {"vendor: an EndJobResponse is another answer", Parser::kVendorCmd, EndJobOk(), 0, 1},

    // GetStatusResponse
    {"status: first NumberOfBytes characters", Parser::kGetStatus, GetStatusOk("5", "ABCDEFGH"), 1,
     0, "ABCDE", 64},
    {"status: all of ReadData", Parser::kGetStatus, GetStatusOk("8", "ABCDEFGH"), 1, 0, "ABCDEFGH",
     64},
    {"status: NumberOfBytes 0", Parser::kGetStatus, GetStatusOk("0", "ABCDEFGH"), 0, 0, "", 64},
    {"status: NumberOfBytes of 127 characters", Parser::kGetStatus,
     GetStatusOk(std::string(126, '0') + "5", "ABCDEFGH"), 1, 0, "ABCDE", 64},
    {"status: NumberOfBytes of 128 characters", Parser::kGetStatus,
     GetStatusOk(std::string(127, '0') + "5", "ABCDEFGH"), 0, 0, "", 64},
    {"status: ReadData shorter than NumberOfBytes", Parser::kGetStatus,
     GetStatusOk("9", "ABCDEFGH"), 0, 0, "", 64},
    {"status: ReadData as long as the buffer", Parser::kGetStatus, GetStatusOk("3", "ABCDEFGH"), 0,
     0, "", 8},
    {"status: ReadData one shorter than the buffer", Parser::kGetStatus,
     GetStatusOk("3", "ABCDEFGH"), 1, 0, "ABC", 9},
    {"status: negative count", Parser::kGetStatus, GetStatusOk("-3", "ABCDEFGH"), 0, 0, "", 64},
    {"status: count with plus sign", Parser::kGetStatus, GetStatusOk("+5", "ABCDEFGH"), 1, 0,
     "ABCDE", 64},
    {"status: digits up to the first other byte", Parser::kGetStatus,
     GetStatusOk("5 chars", "ABCDEFGH"), 1, 0, "ABCDE", 64},
    {"status: no leading digits", Parser::kGetStatus, GetStatusOk("x5", "ABCDEFGH"), 0, 0, "", 64},
    {"status: count past 32 bits does not wrap to a small one", Parser::kGetStatus,
     GetStatusOk("4294967301", "ABCDEFGH"), 0, 0, "", 64},
    {"status: negative count past 32 bits", Parser::kGetStatus,
     GetStatusOk("-4294967301", "ABCDEFGH"), 0, 0, "", 64},
    {"status: CDATA count after white space", Parser::kGetStatus,
     GetStatusOk("<![CDATA[ \t\r\n5]]>", "ABCDEFGH"), 1, 0, "ABCDE", 64},
    {"status: ReadData not decoded", Parser::kGetStatus, GetStatusOk("7", "a&amp;b"), 1, 0,
     "a&amp;b", 64},
    {"status: CDATA ReadData keeps its blanks", Parser::kGetStatus,
     GetStatusOk("3", "<![CDATA[ x ]]>"), 1, 0, " x ", 64},
    {"status: no NumberOfBytes", Parser::kGetStatus,
     IvecResponse("GetStatusResponse",
                  Response("OK") + "<tijn:IJPrinterStatus><tijn:ReadData>ABC</tijn:ReadData>"
                                   "</tijn:IJPrinterStatus>"),
     0, 0, "", 64},
    {"status: no ReadData", Parser::kGetStatus,
     IvecResponse("GetStatusResponse", Response("OK") +
                                           "<tijn:IJPrinterStatus><tijn:NumberOfBytes>3"
                                           "</tijn:NumberOfBytes></tijn:IJPrinterStatus>"),
     0, 0, "", 64},
    {"status: NG", Parser::kGetStatus,
     IvecResponse("GetStatusResponse", Response("NG") + kStatusFields), 0, 0, "", 64},
    {"status: a StartJobResponse is another answer", Parser::kGetStatus, StartJobOk(), 0, 1, "",
     64},
    {"status: servicetype of another value", Parser::kGetStatus,
     IvecResponse("GetStatusResponse", Response("OK") + kStatusFields, "servicetype=\"fax\""), 0, 0,
     "", 64},
};

TEST(IvecResponses, ParseCases) {
  for (const ParseCase& c : kParseCases) {
    // Adds the row's name to a failure message, since the rows share the same checks.
    SCOPED_TRACE(c.what);
    Outcome out = RunParser(c.parser, c.document, c.bufferSize);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.other, c.other);
    // For the other two parsers there is no text to compare, so their rows end after result and
    // other.
    bool hasBuffer = c.parser == Parser::kStartJob || c.parser == Parser::kGetStatus;
    if (!hasBuffer)
      continue;
    if (c.result == 1) {
      EXPECT_EQ(out.length, c.output.size());
      // The rest of the buffer must be cleared as well. For the id "7" in 16 bytes that is one
      // character followed by 15 zeros, so nothing of the old content stays behind the text.
      std::string filled = c.output + std::string(c.bufferSize - c.output.size(), '\0');
      EXPECT_EQ(out.buffer, filled) << "text, then zeros to the buffer's end";
    } else {
      // On failure neither the length nor one byte of the buffer may change, so a caller keeps
      // what it had there.
      EXPECT_EQ(out.length, kUntouched);
      EXPECT_EQ(out.buffer, std::string(c.bufferSize, '#'));
    }
  }
}

// A missing pointer or a zero length or size is refused before anything is
// written, otherResponse included.
TEST(IvecResponses, MissingArgumentsWriteNothing) {
  // A document the status parser would accept, so in the status rows the one argument left out is
  // what causes the refusal.
  const std::string doc = GetStatusOk();
  const char* d = doc.data();
  const auto n = static_cast<uint32_t>(doc.size());
  char buffer[64];
  uint32_t length = kUntouched;
  uint32_t other = kUntouched;
  // Holds a result already computed, because the calls themselves run while the array below is
  // initialised.
  struct Call {
    const char* what;
    uint32_t result;
  };
  // The elements are evaluated in order and share length and other. Nothing resets the two in
  // between, so the checks after the loop cover all the calls at once.
  const Call kCalls[] = {
      {"start: no document", IvecParseStartJobResponse(nullptr, n, buffer, 16, &length, &other)},
      {"start: length 0", IvecParseStartJobResponse(d, 0, buffer, 16, &length, &other)},
      {"start: no buffer", IvecParseStartJobResponse(d, n, nullptr, 16, &length, &other)},
      {"start: size 0", IvecParseStartJobResponse(d, n, buffer, 0, &length, &other)},
      {"start: no out length", IvecParseStartJobResponse(d, n, buffer, 16, nullptr, &other)},
      {"start: no otherResponse", IvecParseStartJobResponse(d, n, buffer, 16, &length, nullptr)},
      {"end: no document", IvecParseEndJobResponse(nullptr, n, &other)},
      {"end: length 0", IvecParseEndJobResponse(d, 0, &other)},
      {"end: no otherResponse", IvecParseEndJobResponse(d, n, nullptr)},
      {"vendor: no document", IvecParseVendorCmdResponse(nullptr, n, &other)},
      {"vendor: length 0", IvecParseVendorCmdResponse(d, 0, &other)},
      {"vendor: no otherResponse", IvecParseVendorCmdResponse(d, n, nullptr)},
      {"status: no document", IvecParseGetStatusResponse(nullptr, n, buffer, 64, &length, &other)},
      {"status: length 0", IvecParseGetStatusResponse(d, 0, buffer, 64, &length, &other)},
      {"status: no buffer", IvecParseGetStatusResponse(d, n, nullptr, 64, &length, &other)},
      {"status: size 0", IvecParseGetStatusResponse(d, n, buffer, 0, &length, &other)},
      {"status: no out count", IvecParseGetStatusResponse(d, n, buffer, 64, nullptr, &other)},
      {"status: no otherResponse", IvecParseGetStatusResponse(d, n, buffer, 64, &length, nullptr)},
  };
  for (const Call& call : kCalls) {
    SCOPED_TRACE(call.what);
    EXPECT_EQ(call.result, 0u);
  }
  EXPECT_EQ(length, kUntouched);
  EXPECT_EQ(other, kUntouched);
}

// Separate from the plain tests above because this one counts and fails allocations on the
// simulated machine.
class IvecResponsesMemory : public SimMachineTest {};

// Failing the first, second, third ... allocation of a parse until one runs
// clean: each fault gives 0 with otherResponse 0 and leaves no block behind.
TEST_F(IvecResponsesMemory, EveryAllocationFailureGivesZeroAndLeaksNothing) {
  // A document its parser accepts when memory holds out. That matters because the loop below stops
  // only after a round without a fault, and then expects success.
  struct Awaited {
    Parser parser;
    std::string document;
    uint32_t bufferSize;
  };
  // The buffer sizes leave room for the text, so a result of 0 can be put down to the failed
  // allocation. For the end and vendor parsers the size has no effect on the parse.
  const Awaited kAnswers[] = {{Parser::kStartJob, StartJobOk(), 16},
                              {Parser::kEndJob, EndJobOk(), 16},
                              {Parser::kVendorCmd, VendorCmdOk(), 16},
                              {Parser::kGetStatus, GetStatusOk(), 64}};
  for (const Awaited& a : kAnswers) {
    // Starts again at 1 for each parser, as they may differ in how many allocations they make.
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE(a.document + " failing allocation " + std::to_string(n));
      // Taken anew in each round, so a leaked block is reported with the allocation number that
      // caused it.
      size_t blocksBefore = winsim::LiveHeapBlocks();
      uint64_t allocationsBefore = winsim::HeapAllocations();
      winsim::FailNthAllocation(n);
      Outcome out = RunParser(a.parser, a.document, a.bufferSize);
      // True once the parse has reached its nth allocation. A parse with two allocations is
      // faulted at n = 1 and n = 2 and runs clean at n = 3.
      bool faulted = winsim::HeapAllocations() - allocationsBefore >= n;
      // The fault is switched off before any check can leave the loop; otherwise it could still be
      // armed for the next parse.
      winsim::FailNthAllocation(0);
      EXPECT_EQ(winsim::LiveHeapBlocks(), blocksBefore);
      if (!faulted) {
        EXPECT_EQ(out.result, 1u);
        break;
      }
      ASSERT_EQ(out.result, 0u);
      // Running out of memory must not look like an answer to some other request, which is what 1
      // would mean.
      EXPECT_EQ(out.other, 0u);
    }
  }
  ExpectNothingLeftBehind();
}

}  // namespace
