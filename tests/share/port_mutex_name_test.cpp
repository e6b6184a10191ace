#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "share/port_mutex.h"
#include "support/sim_fixture.h"

namespace {

using tlmpu_test::SimMachineTest;

class PortMutexNameTest : public SimMachineTest {};

std::string MutexName(const char* port) {
  char name[256];
  EXPECT_TRUE(tlmpu::BuildPortMutexName(port, name, sizeof name));
  return name;
}

TEST_F(PortMutexNameTest, KnownNames) {
  EXPECT_EQ(MutexName("USB001"), "Global\\objectfilemutex_tlmshare-USB001-0b98017c");
  // Only the first eight characters are readable; '\' among them becomes '_'.
  std::string longName = MutexName("TLVKNP_printer-one");
  EXPECT_EQ(longName.rfind("Global\\objectfilemutex_tlmshare-TLVKNP_p-", 0), 0u) << longName;
  EXPECT_EQ(MutexName("A\\B").rfind("Global\\objectfilemutex_tlmshare-A_B-", 0), 0u);
}

TEST_F(PortMutexNameTest, NamesDifferWhereTheLockMustTellThemApart) {
  EXPECT_NE(MutexName("USB001"), MutexName("USB001:"));
  EXPECT_NE(MutexName("TLVKNP_printer-one"), MutexName("TLVKNP_printer-two"));
  // The checksum is taken over the name with its '\', so these differ too.
  EXPECT_NE(MutexName("A\\B"), MutexName("A_B"));
}

// The sums are reduced once, at the end; up to 5552 bytes that is standard
// Adler-32 over the UTF-16LE text.
TEST_F(PortMutexNameTest, ChecksumAgreesWithZlibOnRandomNames) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 500; ++round) {
    std::string name(1 + random() % 300, ' ');
    for (char& c : name)
      c = static_cast<char>(1 + random() % 255);
    // The system's conversion from the ANSI code page, as UTF-16LE bytes.
    std::vector<WCHAR> wide(name.size() + 1);
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, name.c_str(), -1, wide.data(),
                                  static_cast<int>(wide.size())),
              static_cast<int>(wide.size()));
    std::vector<unsigned char> utf16;
    for (size_t i = 0; i < name.size(); ++i) {
      utf16.push_back(static_cast<unsigned char>(wide[i] & 0xFF));
      utf16.push_back(static_cast<unsigned char>(wide[i] >> 8));
    }
    uLong expected = adler32(adler32(0, nullptr, 0), utf16.data(), static_cast<uInt>(utf16.size()));
    uint32_t checksum = 0;
    ASSERT_TRUE(tlmpu::PortNameChecksum(name.c_str(), &checksum));
    EXPECT_EQ(checksum, expected) << "round " << round;
  }
}

TEST_F(PortMutexNameTest, ChecksumFailsCleanlyWithoutMemory) {
  winsim::FailNthAllocation(1);
  uint32_t checksum = 0;
  EXPECT_EQ(tlmpu::PortNameChecksum("USB001", &checksum), 0u);
  char name[256];
  winsim::FailNthAllocation(1);
  EXPECT_EQ(tlmpu::BuildPortMutexName("USB001", name, sizeof name), 0u);
  ExpectNothingLeftBehind();
}

}  // namespace
