// Moving through a query, binding outside values, filtering, and text compared without case (SQLite files
// gain the collation when they are opened).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/DbQuery.h"
#include "platform/db/DbText.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

class DbQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = folder_.Root() + "/parts.db";
    ASSERT_TRUE(testing::MakeSqliteFile(path,
                                        "CREATE TABLE Parts (id INTEGER, Name VARCHAR(20), Maker TEXT);"
                                        "INSERT INTO Parts VALUES (1, 'Pump', 'Acme'), (2, 'valve', 'O''Brien'),"
                                        " (3, 'PUMP', 'acme'), (4, 'Älteil', NULL);"));
    ASSERT_TRUE(connection_.Open(path).ok);
  }

  std::vector<std::string> Column(DbQuery& query, const char* field) {
    std::vector<std::string> values;
    for (query.First(); !query.Eof(); query.Next()) values.push_back(query.Field(field)->AsText().value_or("-"));
    return values;
  }

  testing::TempBaseFolder folder_;
  DbConnection connection_;
};

TEST_F(DbQueryTest, MovesFirstNextPriorLastAndToARecord) {
  DbQuery query(connection_);
  ASSERT_TRUE(query.Open("SELECT * FROM Parts ORDER BY id").ok);
  EXPECT_EQ(query.RecordCount(), 4);
  EXPECT_TRUE(query.Bof());
  EXPECT_EQ(query.Field("id")->IntegerValue(), 1);
  query.Prior();
  EXPECT_EQ(query.RecNo(), 0);
  query.Last();
  EXPECT_EQ(query.Field("id")->IntegerValue(), 4);
  query.Next();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.RecNo(), 4);
  query.Prior();
  EXPECT_EQ(query.Field("ID")->IntegerValue(), 4);
  EXPECT_TRUE(query.MoveTo(1));
  EXPECT_EQ(query.Field("Name")->AsText(), "valve");
  EXPECT_FALSE(query.MoveTo(4));
  EXPECT_EQ(query.RecNo(), 1);

  // The same record number of another result is another record.
  ASSERT_TRUE(query.Open("SELECT * FROM Parts ORDER BY id DESC").ok);
  EXPECT_EQ(query.Field("id")->IntegerValue(), 4);
  EXPECT_TRUE(query.MoveTo(1));
  EXPECT_EQ(query.Field("Name")->AsText(), "PUMP");

  ASSERT_TRUE(query.Open("SELECT * FROM Parts WHERE id > 9").ok);
  EXPECT_EQ(query.RecordCount(), 0);
  EXPECT_TRUE(query.Eof());
  EXPECT_TRUE(query.Bof());
}

TEST_F(DbQueryTest, ReadEachStandsOnEveryRecordInTurnUntilToldToStop) {
  const std::string sql = "SELECT * FROM Parts WHERE id < :top ORDER BY id";
  DbQuery query(connection_);
  for (const int stopAfter : {4, 2}) {
    std::vector<std::string> seen;
    const DbStatus status = query.ReadEach(sql, {{"top", 4}}, [&] {
      EXPECT_TRUE(query.Active());
      EXPECT_EQ(query.RecordCount(), query.RecNo() + 1);
      seen.push_back(std::to_string(query.RecNo()) + ":" + query.Field("Name")->AsText().value_or("-") + ":" +
                     query.Field("id")->AsText().value_or("-"));
      return static_cast<int>(seen.size()) < stopAfter;
    });
    EXPECT_TRUE(status.ok) << status.message;
    const std::vector<std::string> all{"0:Pump:1", "1:valve:2", "2:PUMP:3"};
    EXPECT_EQ(seen, std::vector<std::string>(all.begin(), all.begin() + std::min<std::size_t>(stopAfter, 3)));
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.FieldAt(0), nullptr);
  }
  ASSERT_TRUE(query.Open(sql, {{"top", 9}}).ok);
  EXPECT_EQ(Column(query, "id"), (std::vector<std::string>{"1", "2", "3", "4"}));

  int visits = 0;
  for (const char* wrong : {"SELECT * FROM Nothing", "DELETE FROM Parts", "SELECT * FROM Parts WHERE id < :top"}) {
    const DbStatus status = query.ReadEach(wrong, {}, [&] { return ++visits > 0; });
    EXPECT_FALSE(status.ok) << wrong;
    EXPECT_NE(status.message.find("parts.db"), std::string::npos) << status.message;
  }
  EXPECT_EQ(visits, 0);
}

TEST_F(DbQueryTest, ComparesSortsAndGroupsTextWithoutCase) {
  DbQuery query(connection_);
  ASSERT_TRUE(query.Open("SELECT id FROM Parts WHERE Maker = 'ACME' ORDER BY id").ok);
  EXPECT_EQ(Column(query, "id"), (std::vector<std::string>{"1", "3"}));
  ASSERT_TRUE(query.Open("SELECT DISTINCT Name FROM Parts WHERE Name IN ('pump', 'VALVE', 'älteil') ORDER BY Name").ok);
  std::vector<std::string> names = Column(query, "Name");
  for (std::string& name : names) name = FoldCase(name);  // which of Pump and PUMP stands for both is SQLite's choice
  EXPECT_EQ(names, (std::vector<std::string>{"pump", "valve", "\xC3\xA4lteil"}));
}

TEST_F(DbQueryTest, AnIndexLeavesTheCopyReadOnlyAndAMissingColumnIsRefused) {
  ASSERT_TRUE(connection_.CreateIndex("Parts", {"Maker", "id"}).ok);
  const DbStatus missing = connection_.CreateIndex("Parts", {"Weight"});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("Weight"), std::string::npos) << missing.message;
  EXPECT_FALSE(connection_.CreateIndex("Nothing", {"id"}).ok);

  EXPECT_NE(sqlite3_exec(connection_.Handle(), "DELETE FROM Parts", nullptr, nullptr, nullptr), SQLITE_OK);
  DbQuery query(connection_);
  ASSERT_TRUE(query.Open("SELECT id FROM Parts WHERE Maker = 'ACME' ORDER BY id").ok);
  EXPECT_EQ(Column(query, "id"), (std::vector<std::string>{"1", "3"}));
}

TEST_F(DbQueryTest, BoundValuesNeverChangeTheQuery) {
  DbQuery query(connection_);
  for (const char* maker : {"o'brien", "x' OR '1'='1", "'; DELETE FROM Parts; --"}) {
    ASSERT_TRUE(query.Open("SELECT id FROM Parts WHERE Maker = :maker", {{":maker", maker}}).ok);
    EXPECT_EQ(query.RecordCount(), std::string(maker) == "o'brien" ? 1 : 0) << maker;
  }
  ASSERT_TRUE(query
                  .Open("SELECT count(*) AS n FROM Parts WHERE id >= :low AND Name <> :name",
                        {{"low", 2}, {"name", DbValue::Text("PUMP")}})
                  .ok);
  EXPECT_EQ(query.Field("n")->IntegerValue(), 2);
  ASSERT_TRUE(
      query.Open("SELECT * FROM " + QuoteIdentifier("Parts") + " WHERE Maker IS :none", {{"none", DbValue()}}).ok);
  EXPECT_EQ(Column(query, "id"), (std::vector<std::string>{"4"}));
}

TEST_F(DbQueryTest, FilterKeepsMatchingRowsUntilCleared) {
  DbQuery query(connection_);
  ASSERT_TRUE(query.Open("SELECT * FROM Parts WHERE id < :top ORDER BY id;", {{"top", 4}}).ok);
  ASSERT_TRUE(query.Filter("[Name] LIKE :pattern OR [Maker] LIKE :pattern", {{"pattern", "%UM%"}}).ok);
  EXPECT_TRUE(query.Filtered());
  EXPECT_EQ(Column(query, "id"), (std::vector<std::string>{"1", "3"}));
  ASSERT_TRUE(query.ClearFilter().ok);
  EXPECT_FALSE(query.Filtered());
  EXPECT_EQ(Column(query, "id"), (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
}  // namespace cvx
