// Steps 2 to 13 of a Consume-All run: the Source, Rate, Status Parameter and Group tables and the typed
// parameter tables.
#include <cstdio>
#include <string>

#include "dbtools/ConsumeAllGenerator.h"
#include "dbtools/ConsumeAllQueries.h"
#include "dbtools/ConsumeAllRows.h"

namespace cvx {

namespace {

constexpr std::string_view kSourceTable = "Source Table";
constexpr std::string_view kRateTable = "Rate Table";
constexpr std::string_view kStatusTable = "Status Parameter Table";
constexpr std::string_view kGroupTable = "Group Table";

// The look-ups by key rely on each keyed table rising strictly by (application key, own key).
template <typename Record>
bool Follows(const std::vector<Record>& table, const Record& record) {
  return table.empty() || KeyPair(table.back()) < KeyPair(record);
}
constexpr std::string_view kOutOfOrder = "its keys do not rise above the previous record's";

std::uint32_t StatusKind(std::string_view lowerDatatype) {
  if (lowerDatatype == "flagstatus") return kStatusKindFlag;
  if (lowerDatatype == "numericstatus") return kStatusKindNumeric;
  if (lowerDatatype == "discretestatus") return kStatusKindDiscrete;
  return kStatusKindOther;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", value);
  return text;
}

// The columns every typed parameter table reads, and where its record points.
struct MemberRow {
  ApplicationFields application;
  std::uint32_t parameterId = 0;
  std::uint32_t groupId = 0;
  std::int32_t startingBit = 0;
  std::int32_t size = 0;
  std::uint32_t statusId = 0;  // 0: no status parameter
  std::int32_t integerOffset = 0;
  double offset = 0;
  double scaleFactor = 0;
};

// Int and Uint read a whole Offset, Float an Offset and a ScaleFactor.
MemberRow ReadMemberRow(RowReader& row, MemberColumns columns) {
  MemberRow member;
  member.application = row.Application();
  member.parameterId = row.Identifier("SPGM.FunctionParameterId");
  member.groupId = row.Identifier("CPG.FunctionParameterId");
  member.startingBit = row.Int("StartingBit");
  member.size = row.Int("Size");
  if (columns == MemberColumns::WithOffset) member.integerOffset = row.Int("Offset");
  if (columns == MemberColumns::WithOffsetAndScale) {
    member.offset = row.Double("Offset");
    member.scaleFactor = row.Double("ScaleFactor");
  }
  member.statusId = row.IdentifierOrNone("SPCT.FunctionParameterId");
  return member;
}

// The group and status records a member points to; an empty cause when both were found.
struct MemberLinks {
  std::uint32_t group = 0;
  std::uint32_t status = 0;
  std::string cause;
};

MemberLinks LinkMember(const MemberRow& member, const ConsumeAllTables& tables) {
  MemberLinks links;
  const std::int32_t group =
      FindRecordByKey(tables.groups, member.application.OwnKey(member.groupId), member.application.ApplicationKey());
  if (group < 0) {
    links.cause = "no Group record of group " + std::to_string(member.groupId);
    return links;
  }
  links.group = static_cast<std::uint32_t>(group);
  if (member.statusId == 0) return links;
  const std::int32_t status =
      FindRecordByKey(tables.statuses, member.application.OwnKey(member.statusId), member.application.ApplicationKey());
  if (status < 0) {
    links.cause = "no Status Parameter record of status parameter " + std::to_string(member.statusId);
    return links;
  }
  links.status = static_cast<std::uint32_t>(status);
  return links;
}

// Walks the rows of an open member query into records made by make(member, links).
template <typename Record, typename Make>
int FillMemberTable(DbQuery& query, const ConsumeAllTables& tables, std::string_view table, MemberColumns columns,
                    std::vector<Record>& records, Make make) {
  records.clear();
  for (; !query.Eof(); query.Next()) {
    RowReader row(query);
    const MemberRow member = ReadMemberRow(row, columns);
    if (row.Failed()) return RefuseTable(table, row.Keys(), row.Cause());
    const MemberLinks links = LinkMember(member, tables);
    if (!links.cause.empty()) return RefuseTable(table, row.Keys(), links.cause);
    records.push_back(make(member, links));
  }
  return 0;
}

}  // namespace

int TGenConsumeAllForm1::CreateSourceTable(std::int32_t configurationId) {
  if (!OpenQuery(kSourceTable, SourceTableSql(), {{"id", configurationId}})) return -1;
  tables_.sources.assign(1, kLeadingSourceRecord);
  for (; !query1_.Eof(); query1_.Next()) {
    RowReader row(query1_);
    const ApplicationFields application = row.Application();
    const std::uint32_t applicationId = row.Identifier("FunctionApplicationId");
    if (row.Failed()) return RefuseTable(kSourceTable, row.Keys(), row.Cause());
    const SourceRecord record{application.OwnKey(applicationId), application.ApplicationKey(), 0};
    if (!Follows(tables_.sources, record)) return RefuseTable(kSourceTable, row.Keys(), kOutOfOrder);
    tables_.sources.push_back(record);
  }
  return 0;
}

int TGenConsumeAllForm1::CreateRateTable() {
  if (!OpenQuery(kRateTable, RateTableSql(), {})) return -1;
  tables_.rates.clear();
  for (; !query1_.Eof(); query1_.Next()) {
    RowReader row(query1_);
    const RateRecord record{static_cast<std::uint32_t>(row.Key("index")),
                            static_cast<std::uint32_t>(row.Int("PeriodMicroseconds")),
                            static_cast<std::uint32_t>(row.Int("Harmonic"))};
    if (row.Failed()) return RefuseTable(kRateTable, row.Keys(), row.Cause());
    tables_.rates.push_back(record);
  }
  return 0;
}

int TGenConsumeAllForm1::CreateStatusParameterTable(std::int32_t configurationId) {
  if (!OpenQuery(kStatusTable, StatusParameterTableSql(), {{"id", configurationId}})) return -1;
  tables_.statuses.assign(1, StatusParameterRecord{});
  for (; !query1_.Eof(); query1_.Next()) {
    RowReader row(query1_);
    const ApplicationFields application = row.Application();
    const std::uint32_t parameterId = row.Identifier("SPGM.FunctionParameterId");
    const std::uint32_t groupId = row.Identifier("CPG.FunctionParameterId");
    const std::int32_t startingBit = row.Int("StartingBit");
    const std::string datatype = row.LowerText("Datatype");
    if (row.Failed()) return RefuseTable(kStatusTable, row.Keys(), row.Cause());
    // A status parameter is two bits wide.
    const BitPlacement bits = PlaceBits(startingBit, 2);
    // The group word holds the group's id until AssignGroupsToStatusTable finds its record.
    const StatusParameterRecord record{application.OwnKey(parameterId),
                                       application.ApplicationKey(),
                                       bits.byteOffset,
                                       bits.mask,
                                       bits.shift,
                                       StatusKind(datatype),
                                       0,
                                       groupId};
    if (!Follows(tables_.statuses, record)) return RefuseTable(kStatusTable, row.Keys(), kOutOfOrder);
    tables_.statuses.push_back(record);
  }
  return 0;
}

int TGenConsumeAllForm1::CreateGroupTable(std::int32_t configurationId) {
  if (!OpenQuery(kGroupTable, GroupTableSql(), {{"id", configurationId}})) return -1;
  tables_.groups.clear();
  for (; !query1_.Eof(); query1_.Next()) {
    RowReader row(query1_);
    const ApplicationFields application = row.Application();
    const std::uint32_t groupId = row.Identifier("FunctionParameterId");
    const double busRate = row.Double("BusRate");
    const std::int32_t size = row.Int("Size");
    const std::int32_t checkType = row.Int("CheckType");
    const std::uint32_t statusId = row.IdentifierOrNone("StatusFunctionParameterId");
    if (row.Failed()) return RefuseTable(kGroupTable, row.Keys(), row.Cause());
    std::size_t rate = 0;
    while (rate < tables_.rates.size() && tables_.rates[rate].PeriodMicroseconds / 1000.0 != busRate) ++rate;
    if (rate == tables_.rates.size()) {
      char cause[64];
      std::snprintf(cause, sizeof(cause), "no Rate row of exactly %.15g ms", busRate);
      return RefuseTable(kGroupTable, row.Keys(), cause);
    }
    const std::uint32_t applicationKey = application.ApplicationKey();
    std::int32_t status = 0;
    if (statusId != 0) {
      status = FindRecordByKey(tables_.statuses, application.OwnKey(statusId), applicationKey);
      if (status < 0) {
        return RefuseTable(kGroupTable, row.Keys(),
                           "no Status Parameter record of status parameter " + std::to_string(statusId));
      }
    }
    const GroupRecord record{.GroupKey = application.OwnKey(groupId),
                             .ApplicationKey = applicationKey,
                             .Size = static_cast<std::uint32_t>(size) * 4u,
                             .CheckType = static_cast<std::uint32_t>(checkType),
                             .RateRow = static_cast<std::uint32_t>(rate),
                             .StatusIndex = static_cast<std::uint32_t>(status)};
    if (!Follows(tables_.groups, record)) return RefuseTable(kGroupTable, row.Keys(), kOutOfOrder);
    tables_.groups.push_back(record);
  }
  return 0;
}

int TGenConsumeAllForm1::AssignGroupsToStatusTable() {
  for (std::size_t i = 1; i < tables_.statuses.size(); ++i) {
    StatusParameterRecord& status = tables_.statuses[i];
    const std::uint32_t groupKey = (status.ParameterKey & 0xFF000000u) | status.GroupIndex;
    const std::int32_t group = FindRecordByKey(tables_.groups, groupKey, status.ApplicationKey);
    if (group < 0) {
      return RefuseTable(kStatusTable,
                         "ParameterKey " + Hex(status.ParameterKey) + ", ApplicationKey " + Hex(status.ApplicationKey),
                         "no Group record of group " + std::to_string(status.GroupIndex));
    }
    status.GroupIndex = static_cast<std::uint32_t>(group);
  }
  return 0;
}

int TGenConsumeAllForm1::CreateByteParameterTable(std::int32_t configurationId, std::string_view datatype,
                                                  std::vector<SizedParameterRecord>& table) {
  const std::string name = std::string(datatype) + " Parameter Table";
  if (!OpenQuery(name, TypedParameterTableSql(MemberColumns::Sized),
                 {{"id", configurationId}, {"datatype", std::string(datatype)}})) {
    return -1;
  }
  return FillMemberTable(query1_, tables_, name, MemberColumns::Sized, table,
                         [](const MemberRow& m, const MemberLinks& links) {
                           return SizedParameterRecord{m.application.OwnKey(m.parameterId),
                                                       m.application.ApplicationKey(),
                                                       static_cast<std::uint32_t>(m.startingBit >> 3),
                                                       static_cast<std::uint32_t>(m.size),
                                                       links.status,
                                                       links.group};
                         });
}

int TGenConsumeAllForm1::CreateIntegerParameterTable(std::int32_t configurationId, std::string_view datatype,
                                                     std::vector<IntegerParameterRecord>& table) {
  const std::string name = std::string(datatype) + " Parameter Table";
  if (!OpenQuery(name, TypedParameterTableSql(MemberColumns::WithOffset),
                 {{"id", configurationId}, {"datatype", std::string(datatype)}})) {
    return -1;
  }
  return FillMemberTable(query1_, tables_, name, MemberColumns::WithOffset, table,
                         [](const MemberRow& m, const MemberLinks& links) {
                           const BitPlacement bits = PlaceBits(m.startingBit, m.size);
                           return IntegerParameterRecord{m.application.OwnKey(m.parameterId),
                                                         m.application.ApplicationKey(),
                                                         bits.byteOffset,
                                                         bits.mask,
                                                         bits.shift,
                                                         m.integerOffset,
                                                         links.status,
                                                         links.group};
                         });
}

int TGenConsumeAllForm1::CreateFloatParameterTable(std::int32_t configurationId) {
  constexpr std::string_view kName = "Float Parameter Table";
  if (!OpenQuery(kName, TypedParameterTableSql(MemberColumns::WithOffsetAndScale),
                 {{"id", configurationId}, {"datatype", "Float"}})) {
    return -1;
  }
  return FillMemberTable(query1_, tables_, kName, MemberColumns::WithOffsetAndScale, tables_.floats,
                         [](const MemberRow& m, const MemberLinks& links) {
                           const BitPlacement bits = PlaceBits(m.startingBit, m.size);
                           return FloatParameterRecord{m.application.OwnKey(m.parameterId),
                                                       m.application.ApplicationKey(),
                                                       bits.byteOffset,
                                                       bits.mask,
                                                       bits.shift,
                                                       static_cast<float>(m.offset),
                                                       static_cast<float>(m.scaleFactor),
                                                       links.status,
                                                       links.group};
                         });
}

int TGenConsumeAllForm1::CreateEnumParameterTable(std::int32_t configurationId) {
  constexpr std::string_view kName = "Enum Parameter Table";
  if (!OpenQuery(kName, EnumParameterTableSql(), {{"id", configurationId}})) return -1;
  return FillMemberTable(query1_, tables_, kName, MemberColumns::Sized, tables_.enums,
                         [](const MemberRow& m, const MemberLinks& links) {
                           const BitPlacement bits = PlaceBits(m.startingBit, m.size);
                           return EnumParameterRecord{m.application.OwnKey(m.parameterId),
                                                      m.application.ApplicationKey(),
                                                      bits.byteOffset,
                                                      bits.mask,
                                                      bits.shift,
                                                      links.status,
                                                      links.group};
                         });
}

}  // namespace cvx
