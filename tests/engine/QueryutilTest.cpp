// The six field helpers over one field value each, by name and by index: what each gives and returns for
// texts, numbers, nulls and a field the query does not have.

#include "engine/Queryutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/TextUtil.h"
#include "platform/db/DbText.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

struct Case {
  const char* name;
  DbValue value;
  const char* text;  // GetQueryFieldText; "" means -1
  const char* lower;
  std::int32_t integer;  // GetQueryFieldInt; with the code below
  int integerCode;
  std::int32_t octal;
  int octalCode;
  std::int32_t hex;
  int hexCode;
  double real;
  int realCode;
};

const std::vector<Case> kCases = {
    // name              value                           text      lower     int  code  oct code  hex  code  dbl code
    {"blanks around", DbValue::Text("  ABC  "), "  ABC", "  abc", 0, -1, 0, -1, 0xABC, 0, 0, -1},
    {"only blanks", DbValue::Text("   "), "", "", 0, -1, 0, -1, 0, -1, 0, -1},
    {"label 2 03", DbValue::Text("2 03"), "2 03", "2 03", 0, -1, 131, 0, 0x203, 0, 0, -1},
    {"label 377", DbValue::Text("377"), "377", "377", 377, 0, 255, 0, 0x377, 0, 377, 0},
    {"no octal digit", DbValue::Text("9"), "9", "9", 9, 0, 0, -1, 9, 0, 9, 0},
    {"first 8 characters", DbValue::Text("0123456789"), "0123456789", "0123456789", 123456789, 0, 01234567, 0,
     0x01234567, 0, 123456789, 0},
    {"hex prefix", DbValue::Text("0x1F"), "0x1F", "0x1f", 0, -1, 0, 0, 31, 0, 0, -1},
    {"hex capitals", DbValue::Text("FF"), "FF", "ff", 0, -1, 0, -1, 255, 0, 0, -1},
    {"hex all ones", DbValue::Text("ffffffff"), "ffffffff", "ffffffff", 0, -1, 0, -1, -1, 0, 0, -1},
    {"number text", DbValue::Text(" 42\t"), " 42", " 42", 42, 0, 042, 0, 0x42, 0, 42, 0},
    {"exponent text", DbValue::Text("1e3"), "1e3", "1e3", 1000, 0, 1, 0, 0x1E3, 0, 1000, 0},
    {"integer", DbValue::Integer(12), "12", "12", 12, 0, 012, 0, 0x12, 0, 12, 0},
    {"half rounds to even", DbValue::Real(12.5), "12.5", "12.5", 12, 0, 012, 0, 0x12, 0, 12.5, 0},
    {"half rounds up to even", DbValue::Real(13.5), "13.5", "13.5", 14, 0, 013, 0, 0x13, 0, 13.5, 0},
    {"whole real", DbValue::Real(2.0), "2", "2", 2, 0, 2, 0, 2, 0, 2, 0},
    {"beyond 32 bits", DbValue::Real(3e9), "3000000000", "3000000000", 0, -1, 030000000, 0, 0x30000000, 0, 3e9, 0},
    {"fifteen digits", DbValue::Real(1 / 7.0), "0.142857142857143", "0.142857142857143", 0, 0, 0, 0, 0, 0, 1 / 7.0, 0},
    {"date", DbValue::Text("2026-03-15"), "2026-03-15", "2026-03-15", 0, -1, 02026, 0, 0x2026, 0, 0, -1},
    {"non-ASCII letters", DbValue::Text("\u00C4BC "), "\u00C4BC", "\u00E4bc", 0, -1, 0, -1, 0, -1, 0, -1},
    {"null", DbValue(), "", "", 0, -1, 0, -1, 0, -1, 0, -1},
};

class QueryutilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = folder_.Root() + "/empty.db";
    ASSERT_TRUE(testing::MakeSqliteFile(path, "CREATE TABLE Unused (x INTEGER);"));
    ASSERT_TRUE(connection_.Open(path).ok);
  }

  testing::TempBaseFolder folder_;
  DbConnection connection_;
};

TEST_F(QueryutilTest, EachHelperConvertsOrGivesItsDefault) {
  DbQuery query(connection_);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(query.Open("SELECT :v AS v", {{"v", c.value}}).ok);
    std::string text = "stale";
    EXPECT_EQ(GetQueryFieldText(query, "V", text), *c.text ? 0 : -1);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(GetQueryFieldLowerText(query, "v", text), *c.lower ? 0 : -1);
    EXPECT_EQ(text, c.lower);
    std::int32_t number = 7;
    EXPECT_EQ(GetQueryFieldInt(query, "v", number), c.integerCode);
    EXPECT_EQ(number, c.integer);
    EXPECT_EQ(GetQueryFieldOctal(query, "v", number), c.octalCode);
    EXPECT_EQ(number, c.octal);
    EXPECT_EQ(GetQueryFieldHex(query, "v", number), c.hexCode);
    EXPECT_EQ(number, c.hex);
    double real = 7;
    EXPECT_EQ(GetQueryFieldDouble(query, "v", real), c.realCode);
    EXPECT_EQ(real, c.real);
    // The same by the field's index.
    const int field = query.FindField("v");
    EXPECT_EQ(GetQueryFieldText(query, field, text), *c.text ? 0 : -1);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(GetQueryFieldLowerText(query, field, text), *c.lower ? 0 : -1);
    EXPECT_EQ(text, c.lower);
    EXPECT_EQ(GetQueryFieldInt(query, field, number), c.integerCode);
    EXPECT_EQ(number, c.integer);
    EXPECT_EQ(GetQueryFieldDouble(query, field, real), c.realCode);
    EXPECT_EQ(real, c.real);
  }
}

TEST_F(QueryutilTest, AFieldTheQueryLacksGivesEveryDefault) {
  DbQuery query(connection_);
  ASSERT_TRUE(query.Open("SELECT 5 AS v").ok);
  std::string text = "stale";
  std::int32_t number = 7;
  double real = 7;
  EXPECT_EQ(GetQueryFieldText(query, "w", text), -1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(GetQueryFieldLowerText(query, "w", text), -1);
  EXPECT_EQ(GetQueryFieldInt(query, "w", number), -1);
  EXPECT_EQ(GetQueryFieldOctal(query, "w", number), -1);
  EXPECT_EQ(GetQueryFieldHex(query, "w", number), -1);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(GetQueryFieldDouble(query, "w", real), -1);
  EXPECT_EQ(real, 0.0);
  EXPECT_EQ(GetQueryFieldText(query, query.FindField("w"), text), -1);
  EXPECT_EQ(GetQueryFieldInt(query, -1, number), -1);
  EXPECT_EQ(GetQueryFieldDouble(query, -1, real), -1);
  query.Next();  // past the only record
  EXPECT_EQ(GetQueryFieldInt(query, "v", number), -1);
}

// Texts come as UTF-8; a caller that fills an 8-bit field converts them to Windows-1252.
TEST_F(QueryutilTest, NonAsciiTextFillsAnEightBitFieldAsWindows1252) {
  DbQuery query(connection_);
  ASSERT_TRUE(query.Open("SELECT :v AS v", {{"v", "\u00DCmlaut \u00DF \u20AC5 \u221E"}}).ok);
  std::string text;
  ASSERT_EQ(GetQueryFieldText(query, "v", text), 0);
  char field[16];
  CopyWideToAnsi(field, Utf8ToUtf16(text), sizeof field);
  EXPECT_STREQ(field, "\xDCmlaut \xDF \x80\x35 ?");
}

}  // namespace
}  // namespace cvx
