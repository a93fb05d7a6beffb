#include "dbtools/ConsumeAllQueries.h"

#include <initializer_list>

namespace cvx {

namespace {

struct Join {
  const char* table;
  const char* on;
};

const Join kAit{"[ApplicationInstance] AS AIT", "SPG.[ApplicationInstance_Id] = AIT.[id]"};
const Join kSpgm{"[ScheduledParameterGroupMembers] AS SPGM",
                 "SPG.[ConfiguredParameterGroup_id] = SPGM.[ConfiguredParameterGroup_id]"};
const Join kCpg{"[ConfiguredParameterGroup] AS CPG", "SPG.[ConfiguredParameterGroup_id] = CPG.[id]"};
const Join kSpct{"[ParameterClass] AS SPCT", "SPGM.[StatusParameter_id] = SPCT.[id]"};
const Join kPgc{"[ParameterGroupChunk] AS PGC", "SPG.[id] = PGC.[ScheduledParameterGroup_Id]"};
const Join kSch{"[Schedule] AS SCH", "SPG.[Schedule_id] = SCH.[id]"};
const Join kMessageAit{"[ApplicationInstance] AS AIT", "MSG.[ApplicationInstance_Id] = AIT.[id]"};
const Join kMhpgc{"[MessageHasParameterGroupChunk] AS MHPGC", "MSG.[id] = MHPGC.[Message_id]"};
const Join kChunkPgc{"[ParameterGroupChunk] AS PGC",
                     "MHPGC.[ScheduledParameterGroup_id] = PGC.[ScheduledParameterGroup_id] AND "
                     "MHPGC.[ChunkNumber] = PGC.[ChunkNumber]"};
const Join kMessageSch{"[Schedule] AS SCH", "MSG.[Schedule_id] = SCH.[id]"};
const Join kMifMsg{"[Message] AS MSG", "MIF.[Message_id] = MSG.[id]"};

constexpr const char* kApplicationColumns = "AIT.[Function_Id], AIT.[Instance], AIT.[Channel]";
constexpr const char* kConfigurationColumn = ", SCH.[Configuration_id]";
constexpr const char* kConfiguration = "(SCH.[Configuration_id] = :id)";

// "FROM ((root LEFT JOIN a ON ...) LEFT JOIN b ON ...)": one opening parenthesis per join before the root.
std::string NestedFrom(const char* root, std::initializer_list<Join> joins) {
  std::string from = " FROM " + std::string(joins.size(), '(') + root;
  for (const Join& join : joins) from += std::string(" LEFT JOIN ") + join.table + " ON " + join.on + ")";
  return from;
}

std::string Select(const std::string& columns) { return "SELECT DISTINCT " + columns + kConfigurationColumn; }

std::string MemberOrder() { return std::string(" ORDER BY ") + kApplicationColumns + ", SPGM.[FunctionParameterId]"; }

std::string MemberColumnList(MemberColumns columns) {
  std::string list = std::string(kApplicationColumns) +
                     ", CPG.[FunctionParameterId], SPGM.[FunctionParameterId], SPGM.[StartingBit], SPGM.[Size]";
  if (columns != MemberColumns::Sized) list += ", SPGM.[Offset]";
  if (columns == MemberColumns::WithOffsetAndScale) list += ", SPGM.[ScaleFactor]";
  return list + ", SPCT.[FunctionParameterId]";
}

std::string MemberQuery(MemberColumns columns, const std::string& datatypeCondition) {
  return Select(MemberColumnList(columns)) +
         NestedFrom("[ScheduledParameterGroup] AS SPG", {kAit, kSpgm, kCpg, kSpct, kSch}) + " WHERE (" +
         datatypeCondition + ") AND " + kConfiguration + MemberOrder();
}

std::string MessageOrder() {
  return std::string(" ORDER BY ") + kApplicationColumns + ", AIT.[FunctionApplicationId], MSG.[id]";
}

}  // namespace

std::string SourceTableSql() {
  return Select(std::string(kApplicationColumns) + ", AIT.[FunctionApplicationId]") +
         NestedFrom("[ScheduledParameterGroup] AS SPG", {kAit, kSch}) + " WHERE " + kConfiguration + " ORDER BY " +
         kApplicationColumns + ", AIT.[FunctionApplicationId]";
}

std::string RateTableSql() { return "SELECT DISTINCT * FROM [BusRate] ORDER BY [Index]"; }

std::string StatusParameterTableSql() {
  return Select(std::string(kApplicationColumns) +
                ", CPG.[FunctionParameterId], SPGM.[FunctionParameterId], SPGM.[StartingBit], SPGM.[Datatype]") +
         NestedFrom("[ScheduledParameterGroup] AS SPG", {kAit, kSpgm, kCpg, kSch}) + " WHERE " + kConfiguration +
         " AND (SPGM.[Datatype] IN ('flagStatus', 'discreteStatus', 'numericStatus'))" + MemberOrder();
}

std::string GroupTableSql() {
  return Select(std::string(kApplicationColumns) +
                ", CPG.[FunctionParameterId], CPG.[BusRate], CPG.[Size], CPG.[CheckType], "
                "CPG.[StatusFunctionParameterId]") +
         NestedFrom("[ScheduledParameterGroup] AS SPG", {kAit, kCpg, kSch}) + " WHERE " + kConfiguration +
         " ORDER BY " + kApplicationColumns + ", CPG.[FunctionParameterId]";
}

std::string TypedParameterTableSql(MemberColumns columns) {
  return MemberQuery(columns, "SPGM.[Datatype] = :datatype");
}

std::string EnumParameterTableSql() {
  return MemberQuery(MemberColumns::Sized,
                     "SPGM.[Datatype] NOT IN ('Float', 'Uint', 'Int', 'FlagStatus', 'NumericStatus', "
                     "'DiscreteStatus', 'Text', 'Bitfield', 'Binary')");
}

// A group scheduled twice for one application has chunk rows for each schedule: ordered by the scheduled
// group before the chunk number, each schedule's pieces run from the group's start.
std::string ParameterElementTableSql() {
  return Select(std::string(kApplicationColumns) +
                ", CPG.[FunctionParameterId], PGC.[ChunkNumber], PGC.[ScheduledParameterGroup_id], PGC.[Size]") +
         NestedFrom("[ScheduledParameterGroup] AS SPG", {kAit, kCpg, kPgc, kSch}) + " WHERE " + kConfiguration +
         " ORDER BY " + kApplicationColumns +
         ", CPG.[FunctionParameterId], PGC.[ScheduledParameterGroup_id], PGC.[ChunkNumber]";
}

// The starting word orders a message's chunks whatever order the engine returns them in.
std::string Message2ElementTableSql() {
  return Select(
             "MSG.[id], AIT.[Function_id], AIT.[Instance], AIT.[Channel], AIT.[FunctionApplicationId], "
             "MHPGC.[StartingWord], MHPGC.[ScheduledParameterGroup_id], MHPGC.[ChunkNumber], PGC.[Size]") +
         NestedFrom("[Message] AS MSG", {kMessageAit, kMhpgc, kChunkPgc, kMessageSch}) + " WHERE " + kConfiguration +
         MessageOrder() + ", MHPGC.[StartingWord]";
}

std::string MessageTableSql() {
  return Select("MSG.[id], AIT.[Function_id], AIT.[Instance], AIT.[Channel], AIT.[FunctionApplicationId]") +
         NestedFrom("[Message] AS MSG", {kMessageAit, kMessageSch}) + " WHERE " + kConfiguration + MessageOrder();
}

std::string Frame2MessageTableSql() {
  return Select("MIF.[Message_id], MIF.[StartingWord], MIF.[FrameNumber], SCH.[BusNumber]") +
         NestedFrom("[MessageInFrame] AS MIF", {kMifMsg, kMessageSch}) + " WHERE " + kConfiguration +
         " ORDER BY MIF.[FrameNumber] ASC, SCH.[BusNumber] DESC, MIF.[StartingWord] ASC";
}

std::string DbPropertiesSql() { return "SELECT DISTINCT * FROM [dbProperty];"; }

std::string ConfigurationSql() { return "SELECT DISTINCT * FROM [Configuration] WHERE [id] = :id;"; }

}  // namespace cvx
