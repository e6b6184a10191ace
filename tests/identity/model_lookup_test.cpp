// Model lookup in the built-in database and in callers' tables.
#include "identity/model_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "identity/printer_table.h"
#include "identity/reference_search.h"

namespace {

using tlmpu::LookupModel;
using tlmpu::SearchPrinterDatabases;

// Checks the search for a model's flags, first in one table and then in a caller's table backed by
// the built-in one. Device IDs go straight to the functions as text, so no handle or printer takes
// part. An unknown model gives 0 and a manufacturer that is not accepted gives 0x80000000. Most
// expectations are literal flags, but the walk over the built-in rows compares with the plain
// reference search instead.
struct LookupCase {
  const char* what;
  const char* deviceId;
  uint32_t flags;
};

TEST(LookupModel, BuiltInDatabase) {
  // The ';' after the name is part of the match: Hb30 is not taken for Hb3, and Pelmo8 at the very
  // end of the ID is not found. Tessu3 shows that 0x80000000 may also come from an ordinary row,
  // so that result alone does not prove a foreign printer.
  const LookupCase cases[] = {
      {"model row", "MFG:Talvo;CMD:VKL;MDL:Pelmo8;CLS:PRINTER;", 0x4},
      {"lower-case fields and name", "mfg:talvo;mdl:pelmo8;", 0x4},
      {"last field without anything after", "MFG:Talvo;MDL:Hubri300D;", 0x1},
      {"shortest name", "MFG:Talvo;MDL:Hb3;", 0x1},
      {"first of two case-folded rows", "MFG:Talvo;MDL:VANTU24;", 0x1},
      {"first of two case-folded rows again", "MFG:Talvo;MDL:PELMO8;", 0x4},
      {"longer value beginning with a name", "MFG:Talvo;MDL:Vantu200;", 0},
      {"longer value beginning with the shortest name", "MFG:Talvo;MDL:Hb30;", 0},
      {"value without its ';'", "MFG:Talvo;MDL:Pelmo8", 0},
      {"row flagged like a foreign printer", "MFG:Talvo;MDL:Tessu3;", 0x80000000u},
      {"unknown model", "MFG:Talvo;MDL:Nomodel;", 0},
      {"no model field", "MFG:Talvo;CMD:PLI;", 0},
      {"foreign printer with a known name", "MFG:Other;MDL:Pelmo8;", 0x80000000u},
      {"manufacturer without ';'", "MFG:Talvo,MDL:Pelmo8;", 0x80000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LookupModel(c.deviceId, nullptr, 0), c.flags);
    // 128 is the 127 model rows and the terminator; naming the built-in table outright must give
    // what a null table gives.
    EXPECT_EQ(LookupModel(c.deviceId, tlmpu::kBuiltInPrinterTable, 128), c.flags);
  }
  EXPECT_EQ(LookupModel(nullptr, nullptr, 0), 0x80000000u);
}

TEST(LookupModel, EveryBuiltInRowAsTheReferenceFindsIt) {
  // The "- 1" leaves out the terminator. A row's own flags cannot be the expectation here: where
  // two names differ only in case, the second name also finds the first row.
  for (int row = 0; row < tlmpu::kBuiltInPrinterRows - 1; ++row) {
    std::string id =
        std::string("MFG:Talvo;MDL:") + tlmpu::kBuiltInPrinterTable[row].modelName + ";VER:1.00;";
    SCOPED_TRACE(id);
    EXPECT_EQ(LookupModel(id.c_str(), nullptr, 0),
              tlmpu_test::ReferenceLookupModel(id.c_str(), tlmpu::kBuiltInPrinterTable, 128));
  }
}

TEST(LookupModel, CallerTableLimits) {
  const std::string fits(1018, 'n');     // "MDL:" + name + ";" and its zero fill 1024
  const std::string tooLong(1019, 'n');  // does not, and the row is skipped
  // A name that is too long is passed over and the search goes on to the row behind it, whereas an
  // empty name ends the search even when the count reaches further.
  const PrinterDbEntry table[] = {
      {"Alpha1", 0x10, 0}, {tooLong.c_str(), 0x20, 0}, {fits.c_str(), 0x40, 0},
      {"", 0, 0},          {"Beta2", 0x80, 0},
  };
  const std::string idFits = "MFG:Talvo;MDL:" + fits + ";";
  const std::string idTooLong = "MFG:Talvo;MDL:" + tooLong + ";";
  EXPECT_EQ(LookupModel("MFG:Talvo;MDL:alpha1;", table, 5), 0x10u);
  EXPECT_EQ(LookupModel(idFits.c_str(), table, 5), 0x40u);
  EXPECT_EQ(LookupModel(idTooLong.c_str(), table, 5), 0u);
  EXPECT_EQ(LookupModel("MFG:Talvo;MDL:Beta2;", table, 5), 0u) << "beyond the empty name";
  EXPECT_EQ(LookupModel(idFits.c_str(), table, 2), 0u) << "beyond the count";
  // A negative count finds nothing and does not fall back, while 0 switches to the built-in table.
  EXPECT_EQ(LookupModel("MFG:Talvo;MDL:Alpha1;", table, -1), 0u);
  EXPECT_EQ(LookupModel("MFG:Talvo;MDL:Alpha1;", table, 0), 0u) << "count 0: built-in";
  EXPECT_EQ(LookupModel("MFG:Talvo;MDL:Hb3;", table, 0), 0x1u);
  // A null name ends the search as an empty one does, so Alpha1 in the second row is not reached.
  const PrinterDbEntry missingName[] = {{nullptr, 0x10, 0}, {"Alpha1", 0x10, 0}};
  EXPECT_EQ(LookupModel("MFG:Talvo;MDL:Alpha1;", missingName, 2), 0u);
}

struct SearchCase {
  const char* what;
  const char* deviceId;
  uint32_t flags;
};

TEST(SearchPrinterDatabases, CallerTableFirst) {
  const PrinterDbEntry callers[] = {
      {"Pelmo8", 0x80000000u, 0},  // never wins
      {"Hb3", 0x10000, 0},         // no low bits: never wins
      {"Quorl100", 0x8001, 0},     // wins over the built-in 0x5
      {"Private9", 0x2, 0},       {"", 0, 0},
  };
  // A caller row that cannot win does not hide the model: Pelmo8 and Hb3 fall through to their
  // built-in flags, 0x4 and 0x1.
  const SearchCase cases[] = {
      {"caller row flagged 0x80000000", "MFG:Talvo;MDL:Pelmo8;", 0x4},
      {"caller row without low bits", "MFG:Talvo;MDL:Hb3;", 0x1},
      {"caller row wins", "MFG:Talvo;MDL:Quorl100;", 0x8001},
      {"model only the caller knows", "MFG:Talvo;MDL:private9;", 0x2},
      {"model nobody knows", "MFG:Talvo;MDL:Nomodel;", 0},
      {"foreign printer", "MFG:Other;MDL:Quorl100;", 0x80000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SearchPrinterDatabases(c.deviceId, callers, 5), c.flags);
  }
  EXPECT_EQ(SearchPrinterDatabases("MFG:Talvo;MDL:Quorl100;", callers, 0), 0x5u);
  EXPECT_EQ(SearchPrinterDatabases("MFG:Talvo;MDL:Quorl100;", nullptr, 5), 0x5u);
  // Quorl100 is the third caller row, so a count of 2 stops short of it and the built-in 0x5
  // answers.
  EXPECT_EQ(SearchPrinterDatabases("MFG:Talvo;MDL:Quorl100;", callers, 2), 0x5u);
}

}  // namespace
