// Field extraction from counted buffers: where a field is found, the value's
// limits, and the 0x20070011 reports.
#include "identity/extract_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/port_handle.h"
#include "identity/guarded_bytes.h"

namespace {

// Runs ExtractField over counted buffers and checks its result, the output bytes, the out-length
// and the handle's last error together. Failures come in two kinds. A field that is not found, or
// not closed by ';' within the length, leaves everything untouched, while a field whose value is
// empty or does not fit stores its length and PU_ERR_BUFFER_TOO_SMALL. Marker values placed before
// each call tell "not stored" apart from a stored zero.
constexpr uint32_t kUntouched = 0x5A5A5A5A;
constexpr uint32_t kOutputCapacity = 64;

struct FieldCase {
  const char* what;
  const char* key;
  std::string buffer;  // exactly the bytes handed over, no terminator added
  uint32_t outputSize;
  uint32_t result;
  std::string value;   // on success
  uint32_t outLength;  // kUntouched when nothing is stored
  uint32_t lastError;  // kUntouched when it stays as it was
};

// The output must hold the value and a terminating zero: "Pelmo8" has 6 characters, so size 7
// succeeds and size 6 fails with out-length 6. After the colon there must be room for at least one
// value byte and a ';'. With a three-letter key that makes "MDL:x;" the shortest usable buffer,
// and it is why "MDL:;" counts as not found, while "MDL:;VER:1;" is found and reported as empty.
const FieldCase kCases[] = {
    {"model", "MDL", "MFG:Talvo;MDL:Pelmo8;VER:1.02;", 16, 1, "Pelmo8", 6, kUntouched},
    {"key in lower case", "MDL", "mfg:talvo;mdl:Pelmo8;", 16, 1, "Pelmo8", 6, kUntouched},
    {"key asked in lower case", "mdl", "MDL:Pelmo8;", 16, 1, "Pelmo8", 6, kUntouched},
    {"first occurrence wins", "VER", "VER:1;VER:22;", 16, 1, "1", 1, kUntouched},
    {"found inside a longer key", "MDL", "XMDL:a;MDL:b;", 16, 1, "a", 1, kUntouched},
    {"key must be followed by ':'", "MDL", "MDLX:a;MDL:b;", 16, 1, "b", 1, kUntouched},
    {"zero bytes do not end the buffer", "MID", std::string("\0\x0EMID:K7;", 10), 16, 1, "K7", 2,
     kUntouched},
    {"smallest buffer", "MDL", "MDL:x;", 2, 1, "x", 1, kUntouched},
    {"value of size - 1", "MDL", "MDL:Pelmo8;", 7, 1, "Pelmo8", 6, kUntouched},
    {"value of size", "MDL", "MDL:Pelmo8;", 6, 0, "", 6, PU_ERR_BUFFER_TOO_SMALL},
    {"value larger than size", "MDL", "MDL:Pelmo8;", 3, 0, "", 6, PU_ERR_BUFFER_TOO_SMALL},
    {"empty value", "MDL", "MDL:;VER:1;", 16, 0, "", 0, PU_ERR_BUFFER_TOO_SMALL},
    {"empty value closing the buffer", "MDL", "VER:1;MDL:;", 16, 0, "", kUntouched, kUntouched},
    {"key at the end without ';'", "VER", "MFG:Talvo;VER:1.0", 16, 0, "", kUntouched, kUntouched},
    {"key at the very end", "VER", "MFG:Talvo;VER:", 16, 0, "", kUntouched, kUntouched},
    {"';' just beyond the length", "MDL", "MDL:Pelmo8", 16, 0, "", kUntouched, kUntouched},
    {"last place a colon is looked for holds another key's", "MDL", "ABCDE:y;", 16, 0, "",
     kUntouched, kUntouched},
    {"field absent", "VER", "MFG:Talvo;MDL:Pelmo8;", 16, 0, "", kUntouched, kUntouched},
    {"buffer too short for the key", "MDL", "MDL:", 16, 0, "", kUntouched, kUntouched},
    {"buffer of key length + 2", "MDL", "MDL:;", 16, 0, "", kUntouched, kUntouched},
    {"key shorter than three", "MD", "MD:x;", 16, 0, "", kUntouched, kUntouched},
    {"longer key: value after its colon", "PLIX", "PLIX:abc;", 16, 1, "abc", 3, kUntouched},
};

TEST(ExtractField, Cases) {
  auto handle = std::make_unique<PortHandle>();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The buffer ends where a page ends: a read past its length would fault.
    tlmpu_test::GuardedBytes buffer(c.buffer);
    ASSERT_TRUE(buffer.ok());
    char output[kOutputCapacity];
    // The fill makes stray writes visible: on success past the output size, on failure at the
    // first byte.
    std::memset(output, 'Z', sizeof output);
    uint32_t outLength = kUntouched;
    // The handle serves all rows, so an error recorded by an earlier row has to be cleared here.
    handle->lastError = kUntouched;

    // The buffer carries no terminator, so its length is the only bound the call has.
    uint32_t result = tlmpu::ExtractField(handle.get(), c.key, buffer.data(),
                                          static_cast<uint32_t>(c.buffer.size()), output,
                                          c.outputSize, &outLength);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(outLength, c.outLength);
    EXPECT_EQ(handle->lastError, c.lastError);
    if (result == 1) {
      EXPECT_EQ(std::string(output), c.value);
      // The rest of the output is zero-filled, not just terminated. For "Pelmo8" with size 16,
      // bytes 6 to 15 must be 0 and byte 16 must still be 'Z'.
      for (size_t i = c.value.size(); i < c.outputSize; ++i)
        EXPECT_EQ(output[i], 0) << i;
      // In bounds because the largest output size in the table is 16, well below kOutputCapacity.
      EXPECT_EQ(output[c.outputSize], 'Z') << "written beyond the output size";
    } else {
      EXPECT_EQ(output[0], 'Z') << "output written on failure";
    }
  }
}

TEST(ExtractField, LengthLimitsTheSearch) {
  // The text is 21 bytes long with the closing ';' at index 20, so length 20 leaves it out and
  // length 21 takes it in.
  const std::string buffer = "MFG:Talvo;MDL:Pelmo8;";
  char output[16];
  uint32_t outLength = kUntouched;
  // Cut just before the ';', the field is not closed within the length.
  EXPECT_EQ(
      tlmpu::ExtractField(nullptr, "MDL", buffer.data(), 20, output, sizeof output, &outLength),
      0u);
  // Checked before the next call, which stores 6 and would hide a wrong write.
  EXPECT_EQ(outLength, kUntouched);
  EXPECT_EQ(
      tlmpu::ExtractField(nullptr, "MDL", buffer.data(), 21, output, sizeof output, &outLength),
      1u);
  EXPECT_EQ(outLength, 6u);
  // No handle to record in: the report is the out-length alone.
  EXPECT_EQ(tlmpu::ExtractField(nullptr, "MDL", buffer.data(), 21, output, 6, &outLength), 0u);
  // The length is already 6 from the call before, so the result of 0 is what tells this failure
  // from that success.
  EXPECT_EQ(outLength, 6u);
}

// A missing key, buffer, output or out-length fails before anything is
// read or stored.
TEST(ExtractField, MissingArgumentsFailWithNothingStored) {
  auto handle = std::make_unique<PortHandle>();
  const char buffer[] = "MDL:Pelmo8;";
  char output[16];
  // Set once and not per row: no row may store a length, so the marker has to survive the whole
  // loop.
  uint32_t outLength = kUntouched;
  struct Case {
    const char* what;
    const char* key;
    const char* buffer;
    char* output;
    uint32_t* outLength;
  };
  // Each row drops one argument and keeps the other three usable, so the failure can be put down
  // to that argument.
  const Case cases[] = {{"no key", nullptr, buffer, output, &outLength},
                        {"no buffer", "MDL", nullptr, output, &outLength},
                        {"no output", "MDL", buffer, nullptr, &outLength},
                        {"no out-length", "MDL", buffer, output, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(output, 'Z', sizeof output);
    handle->lastError = kUntouched;
    // The size leaves out the literal's terminator, so the buffer ends at its ';' as a counted
    // reply would.
    EXPECT_EQ(tlmpu::ExtractField(handle.get(), c.key, c.buffer, sizeof buffer - 1, c.output,
                                  sizeof output, c.outLength),
              0u);
    EXPECT_EQ(handle->lastError, kUntouched);
    EXPECT_EQ(outLength, kUntouched);
    EXPECT_EQ(output[0], 'Z');
  }
}

}  // namespace
