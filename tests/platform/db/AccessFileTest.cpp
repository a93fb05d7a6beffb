// The Access fixtures (one Jet 4 .mdb, one ACE .accdb, same content) read through the query layer.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/db/DbQuery.h"
#include "tests/platform/db/DbTestSupport.h"

namespace cvx {
namespace {

using testing::SharedFixture;

std::string Text(const DbQuery& query, const char* field) { return testing::FieldText(query, field); }

std::string MemoOfRow(int i) {
  std::string memo = "Memo " + std::to_string(i) + ": ";
  for (int copy = 0; copy < 12; ++copy) memo += std::string(copy ? " " : "") + "Alpha, \"beta\", gamma's delta.";
  if (i % 4 == 0) memo += "\nLine two of row " + std::to_string(i) + ", end.";
  return memo;
}

class AccessFileTest : public ::testing::TestWithParam<const char*>, protected testing::DbFileFixture {
 protected:
  void SetUp() override { OpenFile(SharedFixture(GetParam())); }
};

TEST_P(AccessFileTest, ListsTheUserTablesWithTheirRowCounts) {
  EXPECT_EQ(connection_.TableNames(), (std::vector<std::string>{"Configuration", "Mixed Types", "Big"}));
  for (const auto& [table, rows] : {std::pair{"Configuration", 3}, {"Mixed Types", 50}, {"Big", 20000}}) {
    Query(std::string("SELECT * FROM [") + table + "]");
    EXPECT_EQ(query_.RecordCount(), rows) << table;
  }
}

TEST_P(AccessFileTest, ConfigurationKeepsTextsAsUtf8AndComparesThemWithoutCase) {
  Query("SELECT * FROM Configuration WHERE Name = :name", {{"name", "NAME WITH üMLAUT AND 'QUOTE'"}});
  ASSERT_EQ(query_.RecordCount(), 1);
  EXPECT_EQ(Text(query_, "Name"), "Name With \xC3\x9Cmlaut and 'quote'");
  EXPECT_EQ(Text(query_, "LastRegGenId"), "0");
  Query("SELECT * FROM Configuration ORDER BY id");
  EXPECT_EQ(Text(query_, "LastRegGenId"), "305419896");
  EXPECT_EQ(Text(query_, "ToolDataVersion"), "9.10.11.12");
}

TEST_P(AccessFileTest, MixedTypesGiveTheirTypedValuesRowByRow) {
  Query("SELECT * FROM [Mixed Types] ORDER BY ID");
  ASSERT_EQ(query_.RecordCount(), 50);
  for (int i = 1; !query_.Eof(); query_.Next(), ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(query_.Field("ID")->IntegerValue(), i);
    EXPECT_EQ(Text(query_, "TextCol"), "row " + std::to_string(i));
    EXPECT_EQ(Text(query_, "MemoCol"), MemoOfRow(i));
    EXPECT_EQ(query_.Field("IntCol")->IntegerValue(), -i);
    EXPECT_EQ(query_.Field("LongCol")->IntegerValue(), i * 100000);
    EXPECT_EQ(query_.Field("DoubleCol")->AsDouble().value(), i / 7.0);  // read from the row bytes: exact
    EXPECT_EQ(query_.Field("SingleCol")->AsDouble().value(), i * 0.5);
    EXPECT_EQ(query_.Field("BoolCol")->IntegerValue(), i % 2 == 0 ? 1 : 0);
    char date[32];
    std::snprintf(date, sizeof date, "2026-%02d-%02d 12:34:56", i <= 30 ? 1 : 2, i <= 30 ? i + 1 : i - 30);
    EXPECT_EQ(Text(query_, "DateCol"), date);
    EXPECT_EQ(Text(query_, "NullableText"), i % 5 == 0 ? "<null>" : "n" + std::to_string(i));
    EXPECT_EQ(Text(query_, "NullableLong"), i % 3 == 0 ? "<null>" : std::to_string(i));
    EXPECT_NEAR(query_.Field("MoneyCol")->AsDouble().value(), i * 1.2345 - 10, 1e-9);
  }
  EXPECT_EQ(Text(query_, "ID"), "<field \"ID\": no current record>");
}

TEST_P(AccessFileTest, AggregatesAgreeWithTheFileContents) {
  Query(
      "SELECT sum(BoolCol) AS yes, sum(LongCol) AS longs, count(*) - count(NullableText) AS nullTexts, "
      "count(*) - count(NullableLong) AS nullLongs, round(sum(MoneyCol), 4) AS money, "
      "sum(length(MemoCol) > 380) AS twoLines FROM [Mixed Types]");
  EXPECT_EQ(Text(query_, "yes"), "25");
  EXPECT_EQ(Text(query_, "longs"), "127500000");
  EXPECT_EQ(Text(query_, "nullTexts"), "10");
  EXPECT_EQ(Text(query_, "nullLongs"), "16");
  EXPECT_EQ(Text(query_, "money"), "1073.9875");
  EXPECT_EQ(Text(query_, "twoLines"), "12");
  Query("SELECT count(*) AS rows, sum(v) AS total, min(k) AS first, max(k) AS last FROM Big WHERE k LIKE 'K%'");
  EXPECT_EQ(Text(query_, "rows"), "20000");
  EXPECT_EQ(Text(query_, "total"), "50002500");
  EXPECT_EQ(Text(query_, "first"), "k00001");
  EXPECT_EQ(Text(query_, "last"), "k20000");
}

INSTANTIATE_TEST_SUITE_P(BothFormats, AccessFileTest,
                         ::testing::Values("access/sample-jet4.mdb", "access/sample-ace.accdb"));

}  // namespace
}  // namespace cvx
