// The token search: case folding, length rules, first-match order, and
// agreement with the plain search on random texts.
#include "base/find_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "identity/guarded_bytes.h"
#include "identity/reference_search.h"

namespace {

using tlmpu::FindText;
using tlmpu::FindTextWithin;

// expected is the offset of the first match in text, or -1 when there is none.
struct SearchCase {
  const char* what;
  std::string text;
  std::string token;
  int32_t expected;
};

TEST(FindText, Cases) {
  // 65535 bytes is the longest text and the longest token accepted. One byte more gives -1, even
  // for the token "b", which does stand at offset 65535 of its text.
  const std::string longest(65535, 'a');
  const SearchCase cases[] = {
      {"match at the start", "MFG:Talvo;MDL:Hb3;", "MFG:Talvo;", 0},
      {"match further on", "MFG:Talvo;MDL:Hb3;", "MDL:", 10},
      {"letter case ignored both ways", "mfg:TALVO;", "MFG:talvo;", 0},
      {"first of several", "ab;ab;ab", "AB", 0},
      {"overlapping candidates", "aaab", "aab", 1},
      {"match at the very end", "xxxxSTA:10;", "sta:10;", 4},
      {"token equal to text", "CMD:", "cmd:", 0},
      {"no match", "MFG:Talvo;", "MFG:Talvo,", -1},
      {"empty token", "abc", "", -1},
      {"empty text", "", "a", -1},
      {"token longer than text", "abc", "abcd", -1},
      {"'@' is not '`'", "@", "`", -1},
      {"'[' is not '{'", "[", "{", -1},
      {"'Z' is 'z'", "Z", "z", 0},
      {"bytes above 0x7F do not fold", "\xC4", "\xE4", -1},
      {"bytes above 0x7F match themselves", "x\xC4;", "\xC4;", 1},
      {"text of 65535 bytes", longest + "", "aaa", 0},
      {"text of 65536 bytes", longest + "b", "b", -1},
      {"token of 65535 bytes", longest, longest, 0},
      {"token of 65536 bytes", longest + "a", longest + "a", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindText(c.text.c_str(), c.token.c_str()), c.expected);
  }
  EXPECT_EQ(FindText(nullptr, "a"), -1);
  EXPECT_EQ(FindText("a", nullptr), -1);
}

TEST(FindText, NeverReadsBeyondTheTerminator) {
  // The zero is added by hand so that the terminator is the last byte handed to the guarded block.
  tlmpu_test::GuardedBytes text(std::string("MFG:Talvo;CMD:PLI;") + '\0');
  tlmpu_test::GuardedBytes token(std::string("CMD:PLI;X") + '\0');
  ASSERT_TRUE(text.ok() && token.ok());
  EXPECT_EQ(FindText(text.data(), "cmd:pli;"), 10);
  // The first eight characters of this token match at offset 10, and the ninth meets the
  // terminator. The comparison has to end there.
  EXPECT_EQ(FindText(text.data(), token.data()), -1);
  EXPECT_EQ(FindText(text.data(), "PLI;?"), -1);
}

TEST(FindTextWithin, StopsAtTheLengthOrAZero) {
  const std::string reply = std::string("STA:10;") + '\0' + "STA:20;";
  // Seven bytes hold "STA:10;" exactly; six cut off its ";". The second status lies behind the
  // zero at offset 7 and is not found even when the length covers it.
  EXPECT_EQ(FindTextWithin(reply.data(), 7, "sta:10;"), 0);
  EXPECT_EQ(FindTextWithin(reply.data(), 6, "STA:10;"), -1);
  EXPECT_EQ(FindTextWithin(reply.data(), static_cast<uint32_t>(reply.size()), "STA:20;"), -1);
  EXPECT_EQ(FindTextWithin(reply.data(), 0, "S"), -1);
  // A long buffer is fine when the text in it ends early.
  std::string buffer(70000, '\0');
  buffer.replace(0, 7, "STA:19;");
  EXPECT_EQ(FindTextWithin(buffer.data(), 70000, "STA:19;"), 0);
  // With no zero in 70000 bytes the text exceeds the length limit, so the answer is -1 although
  // the first byte matches.
  std::string unterminated(70000, 'x');
  EXPECT_EQ(FindTextWithin(unterminated.data(), 70000, "x"), -1);

  // These nine bytes have no terminator: the match may end on the last one, but a longer token
  // must not cause a tenth to be read.
  tlmpu_test::GuardedBytes exact(std::string("xxSTA:30;"));
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(FindTextWithin(exact.data(), 9, "STA:30;"), 2);
  EXPECT_EQ(FindTextWithin(exact.data(), 9, "STA:30;;"), -1);
}

// Texts from a small alphabet so that tokens taken from them, with their
// letter case changed, both match and nearly match.
std::string RandomText(std::mt19937& random, size_t maxLength) {
  static const char kAlphabet[] = "aAbBcCzZ;:,@[`{\x80\xC1\xE1\xFF";
  std::uniform_int_distribution<size_t> length(0, maxLength);
  // The distribution includes both ends and sizeof counts the terminating zero, so - 2 gives the
  // index of the last real character. No text therefore contains a zero.
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string text(length(random), ' ');
  for (char& c : text)
    c = kAlphabet[pick(random)];
  return text;
}

std::string FlipSomeCase(std::mt19937& random, std::string text) {
  for (char& c : text) {
    // About one letter in three changes case. Other bytes stay, so the result still matches its
    // source when case is ignored.
    if (random() % 3 != 0)
      continue;
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

TEST(FindText, AgreesWithThePlainSearch) {
  // The fixed seed repeats the same texts on each run with the same standard library.
  std::mt19937 random(20070012);
  for (int round = 0; round < 40000; ++round) {
    std::string text = RandomText(random, 120);
    std::string token;
    // About half the rounds take a token of 1 to 9 bytes from the text, fewer near its end, and so
    // must match; the others use up to 6 random bytes, possibly none.
    if (!text.empty() && random() % 2 == 0) {
      size_t start = random() % text.size();
      size_t length = 1 + random() % 9;
      token = FlipSomeCase(random, text.substr(start, length));
    } else {
      token = RandomText(random, 6);
    }
    SCOPED_TRACE("text \"" + text + "\" token \"" + token + "\"");
    int32_t expected = tlmpu_test::ReferenceFindText(text.c_str(), token.c_str());
    ASSERT_EQ(FindText(text.c_str(), token.c_str()), expected);
    // The cut may fall anywhere from 0 to the full size. No zero stands at the cut, so only the
    // length can stop the search there.
    uint32_t cut = text.empty() ? 0 : static_cast<uint32_t>(random() % (text.size() + 1));
    ASSERT_EQ(FindTextWithin(text.data(), cut, token.c_str()),
              tlmpu_test::ReferenceFindText(text.substr(0, cut).c_str(), token.c_str()));
  }
}

}  // namespace
