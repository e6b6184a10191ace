// The built-in printer database keeps the shape its callers rely on.
#include "identity/printer_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using tlmpu::kBuiltInPrinterRows;
using tlmpu::kBuiltInPrinterTable;

// Checks the built-in table as data: the form of its names, the closing row, how often each flag
// value occurs, and which names collide when case is ignored. The first 127 rows hold models; the
// last has an empty name and is left out of the loops. Adding, removing or reflagging a row means
// changing the numbers here too.
constexpr int kModelRows = 127;

// Gives names that differ only in case the same map key. The cast to unsigned char is needed
// because std::tolower is undefined for negative values other than EOF.
std::string Folded(const char* name) {
  std::string folded(name);
  for (char& c : folded)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

TEST(PrinterTable, ModelRowsThenTheTerminator) {
  // Fatal, because the loop bound and the terminator's index below both rest on this count.
  ASSERT_EQ(kBuiltInPrinterRows, kModelRows + 1);
  for (int row = 0; row < kModelRows; ++row) {
    SCOPED_TRACE(row);
    const char* name = kBuiltInPrinterTable[row].modelName;
    ASSERT_NE(name, nullptr);
    size_t length = std::strlen(name);
    EXPECT_GE(length, 3u);
    EXPECT_LE(length, 9u);
    // A name is matched inside "MDL:%s;": no field separators, no format text.
    for (size_t i = 0; i < length; ++i)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(name[i])) || name[i] == '-') << name;
    EXPECT_EQ(kBuiltInPrinterTable[row].reserved, 0u);
  }
  const PrinterDbEntry& terminator = kBuiltInPrinterTable[kModelRows];
  ASSERT_NE(terminator.modelName, nullptr);
  EXPECT_STREQ(terminator.modelName, "");
  EXPECT_EQ(terminator.flags, 0u);
  EXPECT_EQ(terminator.reserved, 0u);
}

TEST(PrinterTable, FlagDistribution) {
  std::map<uint32_t, int> rowsWith;
  for (int row = 0; row < kModelRows; ++row)
    ++rowsWith[kBuiltInPrinterTable[row].flags];
  // The counts add up to 127, one for each model row. Whole maps are compared, so a flag value not
  // listed here fails the test as well.
  const std::map<uint32_t, int> expected = {{0x1, 35}, {0x2, 9}, {0x4, 17},        {0x5, 41},
                                            {0x6, 5},  {0xD, 5}, {0x80000000u, 15}};
  EXPECT_EQ(rowsWith, expected);
}

// Exactly two names occur twice when letter case is ignored, spelt
// differently and flagged differently, so the first-match order shows.
TEST(PrinterTable, TwoNamesRepeatIgnoringCase) {
  std::map<std::string, std::vector<int>> rowsOf;
  // Rows are appended in table order, so rows[0] below is the one a first-match search returns.
  for (int row = 0; row < kModelRows; ++row)
    rowsOf[Folded(kBuiltInPrinterTable[row].modelName)].push_back(row);
  int repeated = 0;
  for (const auto& [folded, rows] : rowsOf) {
    if (rows.size() == 1)
      continue;
    SCOPED_TRACE(folded);
    ++repeated;
    ASSERT_EQ(rows.size(), 2u);
    const PrinterDbEntry& first = kBuiltInPrinterTable[rows[0]];
    const PrinterDbEntry& second = kBuiltInPrinterTable[rows[1]];
    EXPECT_STRNE(first.modelName, second.modelName);
    EXPECT_NE(first.flags, second.flags);
  }
  EXPECT_EQ(repeated, 2);
}

}  // namespace
