// The ESCAPE configuration database queries, as the tree, the verifier and the Consume-All generator
// write them (Access SQL: nested joins, bracketed names, mixed-case names, :name parameters, text
// compared without case), on the real Access demo database and on the SQLite database of the builder.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/db/DbQuery.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using testing::SharedFixture;

// The lines of a query as the platform's string list holds them.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string sql;
  for (const char* line : lines) sql += std::string(line) + "\r\n";
  return sql;
}

std::string Text(const DbQuery& query, const std::string& field) { return testing::FieldText(query, field); }

// The generator's FROM clause: the root, then each join nested in one more parenthesis.
std::string GeneratorFrom(const std::vector<std::pair<const char*, const char*>>& joins) {
  std::string from = "FROM " + std::string(joins.size(), '(') + "[ScheduledParameterGroup] AS SPG";
  for (const auto& [table, on] : joins) from += std::string(" LEFT JOIN ") + table + " ON " + on + ")";
  return from;
}

const std::pair<const char*, const char*> kAit{"[ApplicationInstance] AS AIT",
                                               "SPG.[ApplicationInstance_Id] = AIT.[id]"};
const std::pair<const char*, const char*> kSpgm{
    "[ScheduledParameterGroupMembers] AS SPGM",
    "SPG.[ConfiguredParameterGroup_id] = SPGM.[ConfiguredParameterGroup_id]"};
const std::pair<const char*, const char*> kCpg{"[ConfiguredParameterGroup] AS CPG",
                                               "SPG.[ConfiguredParameterGroup_id] = CPG.[id]"};
const std::pair<const char*, const char*> kSpct{"[ParameterClass] AS SPCT", "SPGM.[StatusParameter_id] = SPCT.[id]"};
const std::pair<const char*, const char*> kSch{"[Schedule] AS SCH", "SPG.[Schedule_id] = SCH.[id]"};

const std::string kTypedColumns =
    "SELECT DISTINCT AIT.[Function_Id], AIT.[Instance], AIT.[Channel], CPG.[FunctionParameterId], "
    "SPGM.[FunctionParameterId], SPGM.[StartingBit], SPGM.[Size], SPCT.[FunctionParameterId], SCH.[Configuration_id] ";
const std::string kTypedOrder =
    " ORDER BY AIT.[Function_Id], AIT.[Instance], AIT.[Channel], SPGM.[FunctionParameterId]";

std::string TypedQuery(const std::string& datatypeCondition) {
  return kTypedColumns + GeneratorFrom({kAit, kSpgm, kCpg, kSpct, kSch}) + " WHERE (" + datatypeCondition +
         ") AND (SCH.[Configuration_id] = 1)" + kTypedOrder;
}

const std::string kConfigurationList =
    Lines({"SELECT DISTINCT ", "Schedule.Configuration_id, ", "Configuration.Name, ", "Schedule.Timestamp ",
           "FROM Configuration ", "INNER JOIN Schedule ", "ON Configuration.id = Schedule.Configuration_id ",
           "ORDER BY Schedule.Configuration_id;"});
const std::string kParameters =
    Lines({"SELECT * ", "FROM ConfiguredParameterGroup ", "INNER JOIN ScheduledParameterGroupMembers ",
           "ON ConfiguredParameterGroup.id = ScheduledParameterGroupMembers.ConfiguredParameterGroup_id ",
           "WHERE (ConfiguredParameterGroup.Configuration_id=:cfg_id) ",
           "AND (ConfiguredParameterGroup.Group_Parameter_id=:param_grp_id) ",
           "ORDER BY ScheduledParameterGroupMembers.Name;"});
const std::string kVerifier =
    "SELECT DISTINCT * FROM ApplicationInstance INNER JOIN ((ConfiguredParameterGroup "
    "INNER JOIN ScheduledParameterGroup "
    "ON ConfiguredParameterGroup.id = ScheduledParameterGroup.ConfiguredParameterGroup_id) "
    "INNER JOIN ScheduledParameterGroupMembers "
    "ON ConfiguredParameterGroup.id = ScheduledParameterGroupMembers.ConfiguredParameterGroup_id) "
    "ON ApplicationInstance.id = ScheduledParameterGroup.ApplicationInstance_id "
    "WHERE ConfiguredParameterGroup.Configuration_id = ";
const std::string kStatus =
    "SELECT DISTINCT AIT.[Function_Id], AIT.[Instance], AIT.[Channel], CPG.[FunctionParameterId], "
    "SPGM.[FunctionParameterId], SPGM.[StartingBit], SPGM.[Datatype], SCH.[Configuration_id] " +
    GeneratorFrom({kAit, kSpgm, kCpg, kSch}) +
    " WHERE (SCH.[Configuration_id] = 1) AND (SPGM.Datatype IN ('flagStatus', 'discreteStatus', 'numericStatus'))" +
    " ORDER BY AIT.[Function_Id], AIT.[Instance], AIT.[Channel], SPGM.[FunctionParameterId]";
const std::string kFrames =
    "SELECT DISTINCT MIF.[Message_id], MIF.[StartingWord], MIF.[FrameNumber], SCH.[BusNumber], SCH.[Configuration_id] "
    "FROM (([MessageInFrame] AS MIF LEFT JOIN [Message] AS MSG ON MIF.[Message_id] = MSG.[id]) "
    "LEFT JOIN [Schedule] AS SCH ON MSG.[Schedule_id] = SCH.[id]) WHERE SCH.[Configuration_id] = 1 "
    "ORDER BY MIF.[FrameNumber] ASC, SCH.[BusNumber] DESC, MIF.[StartingWord] ASC";

class EscapeDemoDatabaseTest : public ::testing::Test, protected testing::DbFileFixture {
 protected:
  void SetUp() override { OpenFile(SharedFixture("access/escape-demo.mdb")); }
};

TEST_F(EscapeDemoDatabaseTest, TreeQueriesListConfigurationsAndParameters) {
  Query(kConfigurationList);
  ASSERT_EQ(query_.RecordCount(), 2);
  EXPECT_EQ(Text(query_, "Configuration_id") + " " + Text(query_, "Name") + " " + Text(query_, "Timestamp"),
            "1 Demo Baseline 2024-03-11 08:15:00");

  Query(kParameters, {{"cfg_id", 1}, {"param_grp_id", 1}});
  ASSERT_EQ(query_.RecordCount(), 8);
  EXPECT_EQ(Text(query_, "Name"), "ADS_PRIMARY_VALID");
  EXPECT_EQ(Text(query_, "ScheduledParameterGroupMembers.FunctionParameterId"), "1006");
  EXPECT_EQ(Text(query_, "ScheduledParameterGroupMembers.Size"), "2");
  EXPECT_EQ(Text(query_, "Datatype") + "|" + Text(query_, "Units") + "|" + Text(query_, "BusRate"),
            "FlagStatus|<null>|25");
  EXPECT_EQ(Text(query_, "Size"), "<field \"Size\": more than one table has it: name it Table.Field>");
  query_.Last();
  EXPECT_EQ(Text(query_, "Name") + " " + Text(query_, "Offset") + " " + Text(query_, "Resolution"),
            "VERT_SPEED -32768 1");

  Query(Lines({"SELECT DISTINCT Application_Name", "FROM Message ", "WHERE (ApplicationInstance_Instance=:ai_id) AND ",
               " (Function_id=:f_id); "}),
        {{"ai_id", 1}, {"f_id", 10}});
  EXPECT_EQ(Text(query_, "Application_Name"), "AIR_DATA_1");
  Query(Lines({"SELECT ModuleClass.Type FROM",
               "(ModuleClass INNER JOIN ModuleInstance ON ModuleClass.id = ModuleInstance.ModuleClass_id)",
               "INNER JOIN ApplicationInstance ON ModuleInstance.id = ApplicationInstance.ModuleInstance_id",
               "WHERE ApplicationInstance.id = :papp_id"}),
        {{"papp_id", 4}});
  EXPECT_EQ(Text(query_, "Type"), "NIC");
}

TEST_F(EscapeDemoDatabaseTest, QueriesOfTheVerifierAndTheGeneratorGiveTheirRowCounts) {
  const std::map<std::string, int> expected = {
      {kVerifier + "1 ORDER BY ScheduledParameterGroupMembers.Name;", 62},
      {kVerifier + "2 ORDER BY ScheduledParameterGroupMembers.Name;", 69},
      {kStatus, 12},
      {"SELECT DISTINCT * FROM [BusRate] ORDER BY [Index]", 5},
      {TypedQuery("SPGM.Datatype = 'float'"), 26},
      {TypedQuery("SPGM.Datatype = 'Int'"), 6},
      {TypedQuery("SPGM.Datatype NOT IN ('Float', 'Uint', 'Int', 'FlagStatus', 'NumericStatus', 'DiscreteStatus', "
                  "'Text', 'Bitfield', 'Binary')"),
       4},
      {kFrames, 220},
      {"SELECT * FROM EnumState ORDER BY EnumSet_id;", 17},
  };
  for (const auto& [sql, rows] : expected) {
    Query(sql);
    EXPECT_EQ(query_.RecordCount(), rows) << sql;
  }
}

TEST_F(EscapeDemoDatabaseTest, JoinedFieldsAreNamedByTheirAliasWhenTwoTablesHaveThem) {
  Query(kStatus);
  EXPECT_EQ(Text(query_, "Function_Id") + " " + Text(query_, "instance") + " " + Text(query_, "CHANNEL"), "10 1 1");
  EXPECT_EQ(Text(query_, "CPG.FunctionParameterId") + " " + Text(query_, "SPGM.FunctionParameterId"), "100 1006");
  EXPECT_EQ(Text(query_, "ScheduledParameterGroupMembers.FunctionParameterId"), "1006");
  EXPECT_EQ(query_.FieldName(3), "CPG.FunctionParameterId");
  EXPECT_EQ(Text(query_, "Datatype"), "FlagStatus");

  Query(kVerifier + "1 ORDER BY ScheduledParameterGroupMembers.Name;");
  EXPECT_EQ(Text(query_, "ConfiguredParameterGroup.Function_id") + " " + Text(query_, "Name"), "21 ACCEL_LAT");
  Query("SELECT DISTINCT * FROM [BusRate] ORDER BY [Index]");
  query_.Last();
  EXPECT_EQ(Text(query_, "index") + " " + Text(query_, "PeriodMicroseconds") + " " + Text(query_, "Harmonic"),
            "4 200000 16");
}

// The builder's database has every table and column the queries name.
TEST(EscapeBuilderDatabaseTest, CarriesTheSchemaTheQueriesRead) {
  testing::TempBaseFolder folder;
  const std::string path = folder.Root() + "/escape.db";
  ASSERT_TRUE(testing::BuildEscapeDatabase(path));
  DbConnection connection;
  const DbStatus opened = connection.Open(path);
  ASSERT_TRUE(opened.ok) << opened.message;
  DbQuery query(connection);
  const std::map<std::string, int> expected = {
      {kConfigurationList, 2},
      {kVerifier + "1 ORDER BY ScheduledParameterGroupMembers.Name;", 22},
      {kStatus, 6},
      {TypedQuery("SPGM.Datatype = 'FLOAT'"), 7},
      {kFrames, 100},
  };
  for (const auto& [sql, rows] : expected) {
    const DbStatus status = query.Open(sql);
    ASSERT_TRUE(status.ok) << status.message;
    EXPECT_EQ(query.RecordCount(), rows) << sql;
  }
  ASSERT_TRUE(query.Open(kParameters, {{"cfg_id", 2}, {"param_grp_id", 3}}).ok);
  ASSERT_EQ(query.RecordCount(), 3);
  EXPECT_EQ(Text(query, "Name") + " " + Text(query, "ScheduledParameterGroupMembers.FunctionParameterId"),
            "FUEL_DATA_VALID 4003");
}

}  // namespace
}  // namespace cvx
