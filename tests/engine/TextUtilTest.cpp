#include "engine/TextUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/RunLog.h"
#include "engine/TimeStamps.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

TEST(WildcardMatch, Cases) {
  struct Case {
    const char* text;
    const char* pattern;
    int expected;
  };
  const Case cases[] = {
      {"Engine_Oil", "eng*oil", 1}, {"abc", "abc?", 1},   {"abd", "a?c", 0},       {"ac", "a?c", 0},
      {"", "?", 1},                 {"", "*", 1},         {"abc", "abc??", 1},     {"abc", "*", 1},
      {"ENGINE", "engine", 1},      {"a_b", "A_B", 1},    {"a[b", "A{B", 0},       {"x", "", 0},
      {"abcbc", "*bc", 1},          {"abcbd", "*bc", 0},  {"\xE9t\xE9", "\xC9T\xC9", 0},
      {"\xE9t\xE9", "\xE9?\xE9", 1}, {"mississippi", "m*iss*ppi", 1}, {"mississippi", "m*iss*ppx", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
  }
}

TEST(WildcardMatch, ManyStarsAgainstALongPathStaySmall) {
  const std::string text(1023, 'a');
  EXPECT_EQ(WildcardMatch(text, "*a*a*a*a*a*a*a*a*a*a*a*a*b"), 0);
  EXPECT_EQ(WildcardMatch(text + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b"), 1);
}

TEST(HexToBinaryText, Cases) {
  EXPECT_EQ(HexToBinaryText("1a"), "00011010");
  EXPECT_EQ(HexToBinaryText("0F"), "0000");
  EXPECT_EQ(HexToBinaryText("ff 0"), "111111110000");
  EXPECT_EQ(HexToBinaryText(""), "");
}

TEST(CopyWideToAnsi, Cases) {
  struct Case {
    std::u16string wide;
    std::size_t size;
    std::string expected;
  };
  const Case cases[] = {
      {u"abcdefghij", 5, "abcd"},
      {u"abc", 1, ""},
      {u"it\u2019s", 10, "it's"},
      {u"\u00e9\u20ac\u4e2d", 10, "\xE9\x80?"},
      {u"a\U0001F600b", 10, "a?b"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    CopyWideToAnsi(buffer, c.wide, c.size);
    EXPECT_EQ(std::string(buffer), c.expected);
  }
  char untouched[2] = {'x', 'y'};
  CopyWideToAnsi(untouched, u"abc", 0);
  EXPECT_EQ(untouched[0], 'x');
}

TEST(ReplaceCsvDelimiters, StopsAtTheCountOrTheNul) {
  char text[] = "a,b\nc\rd,e";
  EXPECT_EQ(ReplaceCsvDelimiters(text, '_', 5), 5u);
  EXPECT_STREQ(text, "a_b_c\rd,e");
  EXPECT_EQ(ReplaceCsvDelimiters(text, '_', 100), 9u);
  EXPECT_STREQ(text, "a_b_c_d_e");
}

TEST(FileExistsOrLocked, TellsFilesFromMissingPathsAndFolders) {
  testing::TempBaseFolder folder;
  testing::WriteFileText(folder.Root() + "/present", "x");
  EXPECT_TRUE(FileExistsOrLocked(folder.Root() + "/present"));
  EXPECT_FALSE(FileExistsOrLocked(folder.Root() + "/missing"));
  EXPECT_FALSE(FileExistsOrLocked(folder.Root()));
}

class FixedZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    hadZone_ = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (hadZone_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // 2026-02-03 09:05:07 UTC, a Tuesday.
  static constexpr std::time_t kFebruary3 = 1770109507;

 private:
  std::string saved_;
  bool hadZone_ = false;
};

TEST_F(FixedZone, TimeStamps) {
  EXPECT_EQ(MakeTimeStampNameAt(kFebruary3), "02_03_09_05");
  EXPECT_EQ(MakeCTimeStampNameAt(kFebruary3), "Tue_Feb__3_09_05_07_2026");
  char text[32];
  EXPECT_EQ(FormatLogTime(kFebruary3, text), 24);
  EXPECT_STREQ(text, "Tue Feb  3 09:05:07 2026");
  // 2026-12-14 13:55:50 UTC.
  EXPECT_EQ(FormatLogTime(1797256550, text), 24);
  EXPECT_STREQ(text, "Mon Dec 14 13:55:50 2026");
  EXPECT_EQ(MakeTimeStampNameAt(1797256550), "12_14_13_55");
}

}  // namespace
}  // namespace cvx
