// The shared port table's words for the kinds of port other than USB: each
// port marks and clears its own bit, seen from outside the library.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "share/port_table.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using tlmpu_test::SimMachineTest;

// Takes port names through mark, repeated mark, clear and repeated clear, and after each
// successful step compares all bytes of the named mapping with an expected image, so a stray bit
// in another word also fails.
class PortTableBitsTest : public SimMachineTest {};

// The byte offset is word * 4: word 10 with 1u << 31 gives 0x80 in byte 43 and zero elsewhere.
std::vector<uint8_t> TableWithOnly(size_t word, uint32_t bit) {
  std::vector<uint8_t> table(tlmpu::kPortTableSize, 0);
  std::memcpy(table.data() + word * 4, &bit, 4);  // little-endian words
  return table;
}

TEST_F(PortTableBitsTest, EachKindMarksAndClearsItsOwnBit) {
  struct Case {
    const char* port;
    size_t word;
    uint32_t bit;
  };
  // The 1394 ports run on across words: 127 is 3 * 32 + 31, hence word 7 + 3 and bit 31.
  const Case cases[] = {
      {"LPT1", 0, 1u << 1},           {"LPT3", 0, 1u << 3}, {"COM1", 1, 1u << 1},
      {"COM9", 1, 1u << 9},           {"IR", 2, 1u << 0},   {"TLVK1394_000", 7, 1u << 0},
      {"TLVK1394_127", 10, 1u << 31},
  };
  // This open handle keeps the named mapping in existence between the calls below.
  HANDLE table = tlmpu::OpenPortTable();
  ASSERT_NE(table, nullptr);
  const std::vector<uint8_t> empty(tlmpu::kPortTableSize, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(tlmpu::MarkPortInTable(c.port), 1u);
    EXPECT_EQ(winsim::ReadNamedMapping(tlmpu::kPortTableName), TableWithOnly(c.word, c.bit));
    EXPECT_EQ(tlmpu::MarkPortInTable(c.port), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_PORT_IN_USE);
    EXPECT_EQ(tlmpu::ClearPortInTable(c.port), 1u);
    EXPECT_EQ(winsim::ReadNamedMapping(tlmpu::kPortTableName), empty);
    EXPECT_EQ(tlmpu::ClearPortInTable(c.port), 0u);
    EXPECT_EQ(GetLastError(), PU_ERR_PORT_NOT_IN_USE);
  }
  CloseHandle(table);
  ExpectNothingLeftBehind();
}

}  // namespace
