// The command-set tests over device IDs, and their agreement with a plain
// reading of the rules on random device IDs.
#include "identity/command_sets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "identity/guarded_bytes.h"
#include "identity/printer_table.h"
#include "identity/reference_search.h"
#include "platform/win32.h"

namespace {

using tlmpu::HasIvecCommand;
using tlmpu::HasIvecPliCommand;
using tlmpu::HasPliCommand;

constexpr DWORD kUntouched = 0x5A5A5A5A;

struct CommandSetCase {
  const char* what;
  const char* deviceId;
  uint32_t pli;         // HasPliCommand without the model table
  uint32_t pliByModel;  // HasPliCommand with it
  uint32_t ivecPli;
  uint32_t ivec;
};

const CommandSetCase kCases[] = {
    {"PLI alone", "MFG:Talvo;CMD:PLI;MDL:Hb3;", 1, 1, 0, 0},
    {"PLI first of two", "MFG:Talvo;CMD:PLI,VKL;MDL:Hb3;", 1, 1, 0, 0},
    {"PLI last", "MFG:Talvo;CMD:VKL,PLI;MDL:Hb3;", 1, 1, 0, 0},
    {"PLI in the middle", "MFG:Talvo;CMD:VKL,PLI,IVEC;MDL:Hb3;", 1, 1, 0, 1},
    {"IVEC first", "MFG:Talvo;CMD:IVEC,VKL;", 0, 0, 0, 1},
    {"IVECPLI is neither PLI nor IVEC", "MFG:Talvo;CMD:VKL,IVECPLI;MDL:Hb3;", 0, 0, 1, 0},
    {"IVECPLI first", "MFG:Talvo;CMD:IVECPLI,VKL;", 0, 0, 1, 0},
    {"all three", "MFG:Talvo;CMD:IVEC,IVECPLI,PLI;", 1, 1, 1, 1},
    {"names inside other names", "MFG:Talvo;CMD:XPLI,PLIX,IVECX,XIVEC,IVECPLIX;", 0, 0, 0, 0},
    {"lower-case manufacturer and list", "mfg:talvo;cmd:vkl,pli,ivec;", 1, 1, 0, 1},
    {"no manufacturer", "CMD:PLI,IVECPLI,IVEC;MDL:Pelmo8;", 0, 0, 0, 0},
    {"other manufacturer", "MFG:Other;CMD:PLI,IVECPLI,IVEC;MDL:Pelmo8;", 0, 0, 0, 0},
    {"list ends at the field's ';'", "MFG:Talvo;CMD:VKL;DES:A,PLI,IVEC,IVECPLI;", 0, 0, 0, 0},
    {"empty list", "MFG:Talvo;CMD:;DES:,PLI;", 0, 0, 0, 0},
    {"first CMD field counts", "MFG:Talvo;CMD:VKL;CMD:PLI;", 0, 0, 0, 0},
    {"model 0x4 with a CMD field", "MFG:Talvo;CMD:VKL;MDL:Pelmo8;", 0, 1, 0, 0},
    {"model 0x4 without a CMD field", "MFG:Talvo;MDL:Pelmo8;", 0, 1, 0, 0},
    {"model 0x4 under its repeated name", "MFG:Talvo;MDL:pelmo8;", 0, 1, 0, 0},
    {"model 0x5", "MFG:Talvo;CMD:VKL;MDL:Quorl100;", 0, 1, 0, 0},
    {"model 0x6", "MFG:Talvo;MDL:Yimbe10;", 0, 1, 0, 0},
    {"model 0xD", "MFG:Talvo;MDL:YimbeX60;", 0, 1, 0, 0},
    {"model 0x1", "MFG:Talvo;CMD:VKL;MDL:Hb3;", 0, 0, 0, 0},
    {"model 0x80000000", "MFG:Talvo;CMD:VKL;MDL:Tessu3;", 0, 0, 0, 0},
    {"model 0x4 with IVECPLI", "MFG:Talvo;CMD:VKL,IVECPLI;MDL:Pelmo8;", 0, 1, 1, 0},
    {"list cut short", "MFG:Talvo;CMD:VKL,PL", 0, 0, 0, 0},
    {"list without its ';'", "MFG:Talvo;CMD:VKL,PLI", 0, 0, 0, 0},
    {"empty text", "", 0, 0, 0, 0},
};

// Runs one test with a marker in the thread's last error: a 0 answer must
// replace it with PU_ERR_COMMAND_SET_MISSING, a 1 must leave it.
template <class Test>
void ExpectAnswer(uint32_t expected, Test test, const char* name) {
  SCOPED_TRACE(name);
  SetLastError(kUntouched);
  EXPECT_EQ(test(), expected);
  EXPECT_EQ(GetLastError(), expected == 1 ? kUntouched : PU_ERR_COMMAND_SET_MISSING);
}

TEST(CommandSets, Cases) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The text ends where a page ends: reading past its zero would fault.
    tlmpu_test::GuardedBytes text(std::string(c.deviceId) + '\0');
    ASSERT_TRUE(text.ok());
    const char* id = text.data();
    ExpectAnswer(
        c.pli, [&] { return HasPliCommand(id, false); }, "PLI");
    ExpectAnswer(
        c.pliByModel, [&] { return HasPliCommand(id, true); }, "PLI by model");
    ExpectAnswer(
        c.ivecPli, [&] { return HasIvecPliCommand(id); }, "IVECPLI");
    ExpectAnswer(
        c.ivec, [&] { return HasIvecCommand(id); }, "IVEC");
  }
  ExpectAnswer(
      0, [] { return HasPliCommand(nullptr, true); }, "null device ID");
}

// The rules read plainly: fixed-size token compares at the "CMD:" position
// and along the list. `padded` carries zeros behind its text for the
// compares that reach beyond it.
uint32_t ReferenceHas(const std::string& padded, const std::string& name, bool useModelTable) {
  const char* id = padded.c_str();
  if (tlmpu_test::ReferenceFindText(id, "MFG:Talvo;") < 0)
    return 0;
  int32_t field = tlmpu_test::ReferenceFindText(id, "CMD:");
  if (field >= 0) {
    const std::string first[] = {"CMD:" + name + ";", "CMD:" + name + ","};
    const std::string later[] = {"," + name + ";", "," + name + ","};
    for (const auto& token : first) {
      if (tlmpu_test::ReferenceEqual(id + field, token.c_str(), token.size()))
        return 1;
    }
    size_t p = static_cast<size_t>(field) + 4;
    if (id[p] != ';') {
      while (id[p] != 0) {
        for (const auto& token : later) {
          if (tlmpu_test::ReferenceEqual(id + p, token.c_str(), token.size()))
            return 1;
        }
        if (id[p + 1] == ';')
          break;
        ++p;
      }
    }
  }
  if (useModelTable) {
    uint32_t flags = tlmpu_test::ReferenceLookupModel(id, tlmpu::kBuiltInPrinterTable, 128);
    if (flags <= 0xFFFFFF && (flags & 0x4) != 0)
      return 1;
  }
  return 0;
}

std::string RandomCase(std::mt19937& random, std::string text) {
  for (char& c : text) {
    if (random() % 2 == 0)
      continue;
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Device IDs pieced together from the parts that decide the answers: a
// manufacturer field or not, a CMD list of near and exact names, model
// fields, stray separators and bytes above 0x7F, all in random letter case.
std::string RandomDeviceId(std::mt19937& random) {
  static const char* const kJunk[] = {",PLI;", ",IVEC,", "IVECPLI", ";",    ",",    ":",   "a",
                                      "@",     "[",      "\x80",    "\xC9", "\xE9", "\xFF"};
  static const char* const kNames[] = {"PLI",  "PLI", "PLI", "IVECPLI", "IVECPLI", "IVEC",
                                       "IVEC", "VKL", "PL",  "XPLI",    "PLIX",    "IVECP"};
  static const char* const kSeparators[] = {",", ",", ",", ";", ":", ""};
  static const char* const kModels[] = {"MDL:Pelmo8;", "MDL:Hb3;", "MDL:YimbeX60;", "MDL:Pelmo8",
                                        "MDL:"};
  auto one = [&](const auto& list) { return std::string(list[random() % std::size(list)]); };
  auto junk = [&] {
    std::string text;
    for (size_t n = random() % 3; n > 0; --n)
      text += one(kJunk);
    return text;
  };
  std::string id = junk();
  if (random() % 10 < 7)
    id += random() % 8 == 0 ? "MFG:Talvo" : "MFG:Talvo;";
  id += junk();
  if (random() % 10 < 8) {
    id += "CMD:";
    for (size_t n = random() % 5; n > 0; --n)
      id += one(kNames) + one(kSeparators);
    id += one(kNames);
    if (random() % 4 != 0)
      id += ";";
  }
  if (random() % 2 == 0)
    id += one(kModels);
  id += junk();
  return RandomCase(random, id);
}

TEST(CommandSets, AgreeWithThePlainRules) {
  constexpr int kRounds = 10000;
  std::mt19937 random(1284);
  int ones[4] = {};
  for (int round = 0; round < kRounds; ++round) {
    std::string id = RandomDeviceId(random);
    SCOPED_TRACE("device ID \"" + id + "\"");
    std::string padded = id + std::string(16, '\0');
    const uint32_t expected[4] = {
        ReferenceHas(padded, "PLI", false), ReferenceHas(padded, "PLI", true),
        ReferenceHas(padded, "IVECPLI", false), ReferenceHas(padded, "IVEC", false)};
    ASSERT_EQ(HasPliCommand(id.c_str(), false), expected[0]);
    ASSERT_EQ(HasPliCommand(id.c_str(), true), expected[1]);
    ASSERT_EQ(HasIvecPliCommand(id.c_str()), expected[2]);
    ASSERT_EQ(HasIvecCommand(id.c_str()), expected[3]);
    for (int i = 0; i < 4; ++i)
      ones[i] += static_cast<int>(expected[i]);
  }
  // The inputs reach both answers of every test often enough to mean something.
  for (int count : ones) {
    EXPECT_GT(count, kRounds / 20);
    EXPECT_LT(count, kRounds * 19 / 20);
  }
}

}  // namespace
