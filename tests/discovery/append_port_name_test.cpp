// AppendPortName: a name, its '\' and the terminator fit, or nothing changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "discovery/port_list.h"

namespace {

// Each row runs on a fresh buffer and fixes the size rule from both sides: a second name after
// "USB001\" needs 7 + 6 + 1 + 1 = 15 bytes, so 15 accepts it and 14 refuses it. An empty name
// still costs its separator and terminator, 2 bytes.
TEST(AppendPortName, AddsOrChangesNothing) {
  struct Case {
    const char* before;  // the list so far
    const char* name;
    uint32_t size;
    uint32_t added;
    const char* after;
  };
  const Case cases[] = {
      {"", "USB001", 8, 1, "USB001\\"},
      {"", "USB001", 7, 0, ""},  // name, '\' and zero need 8
      {"", "USB001", 100, 1, "USB001\\"},
      {"USB001\\", "USB012", 15, 1, "USB001\\USB012\\"},
      {"USB001\\", "USB012", 14, 0, "USB001\\"},
      {"", "", 2, 1, "\\"},
      {"", "", 1, 0, ""},
      {"TLVKNP_A\\", "TLVKNP_B", 64, 1, "TLVKNP_A\\TLVKNP_B\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " + " + c.name + " in " + std::to_string(c.size));
    char buffer[128];
    std::memset(buffer, 0x7E, sizeof buffer);
    std::strcpy(buffer, c.before);
    uint32_t count = static_cast<uint32_t>(std::strlen(c.before));
    char expected[128];
    std::memcpy(expected, buffer, sizeof buffer);
    // A refused row keeps the copy taken before the call, so the comparison below demands that not
    // one of the 128 bytes changed.
    if (c.added)
      std::strcpy(expected, c.after);

    EXPECT_EQ(tlmpu::AppendPortName(c.name, buffer, c.size, &count), c.added);
    EXPECT_EQ(count, std::strlen(c.after));
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0) << "nothing beyond the terminator";
  }
}

}  // namespace
