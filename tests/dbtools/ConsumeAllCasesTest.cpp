// Consume-All runs over databases of the fixture builder (tests/fixtures/escape_db.py): each case its
// boxes in order, or the records it writes; a failure writes nothing and one run-log line that names the
// table, the row and the cause.
//
// Configuration 1 of the builder's demo: applications 1 (ADS 10.1.1, bus 1), 2 (ADS 10.2.1, bus 2) and
// 3 (EMS 34.1.2, bus 2); groups 0 and 1 ADS_PRIMARY, group 2 EMS_ENGINE_DATA; scheduled groups, chunks and
// messages 1, 2 and 3; Status records 1 to 6: ADS_MODE, ADS_PRIMARY_VALID (twice), ENG_DATA_VALID,
// ENG_OIL_PRESS_STATUS; Float records 4 and 5: N1_SPEED and ENG_OIL_PRESS.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/dbtools/ConsumeAllFixture.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using Registry = std::vector<std::uint8_t>;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct Case {
  const char* name;
  const char* description;
  std::vector<std::string> messages;  // empty: the registry is written
  const char* logLine = "";           // a failure's run-log line holds this
  std::function<void(const Registry&)> check = nullptr;
  std::int32_t configuration = 1;
  std::uint16_t bus2Base = testing::kEascbBus2Base;
  std::uint16_t displacement = testing::kEascbDisplacement;
};

std::string Frame(const FrameSlotRecord& f) {
  return std::to_string(f.ReceiveCount) + "," + std::to_string(f.ReceiveFirst) + "," + std::to_string(f.TransmitCount) +
         "," + std::to_string(f.TransmitFirst);
}

// Frames that carry nothing hold {0, 0xFFFFFFFF, 0, 0xFFFFFFFF}, frame 0 {0, 0, 0, 0xFFFFFFFF}.
void ExpectFrames(const PddTableDirectory& tables, const std::vector<std::pair<std::uint32_t, FrameSlotRecord>>& carrying) {
  for (std::uint32_t slot = 0; slot < kRegistryFrameSlots; ++slot) {
    FrameSlotRecord expected{0, slot == 0 ? 0u : kNone, 0, kNone};
    for (const auto& [frame, record] : carrying) {
      if (frame == slot) expected = record;
    }
    EXPECT_EQ(Frame(tables.frames[slot]), Frame(expected)) << "frame " << slot;
  }
}

std::string Field(const char* field, std::size_t size) { return std::string(field, size); }
std::string Padded(const std::string& text, std::size_t size) { return text + std::string(size - text.size(), '\0'); }

std::vector<std::string> Pieces(const PddTableDirectory& tables, std::uint32_t group) {
  std::vector<std::string> pieces;
  for (std::uint32_t i = 0; i < tables.pieces.count; ++i) {
    const ParameterElementRecord piece = tables.pieces[i];
    if (piece.GroupIndex == group) pieces.push_back(std::to_string(piece.Length) + "@" + std::to_string(piece.GroupOffset));
  }
  return pieces;
}

const char kNoSchedule[] = R"({"tables": {"ScheduledParameterGroup": [], "ParameterGroupChunk": [], "Message": [],
  "MessageHasParameterGroupChunk": [], "MessageInFrame": []}})";
const char kChunks324[] = R"({"update": {
  "ConfiguredParameterGroup": [{"where": {"id": 2}, "set": {"Size": 9}}],
  "ParameterGroupChunk": [{"where": {"ScheduledParameterGroup_id": 3, "ChunkNumber": 1}, "set": {"Size": 3}}]},
 "append": {
  "ParameterGroupChunk": [{"ScheduledParameterGroup_id": 3, "ChunkNumber": 2, "Size": 2},
                          {"ScheduledParameterGroup_id": 3, "ChunkNumber": 3, "Size": 4}],
  "MessageHasParameterGroupChunk": [{"Message_id": 3, "ScheduledParameterGroup_id": 3, "ChunkNumber": 3, "StartingWord": 5},
                                    {"Message_id": 3, "ScheduledParameterGroup_id": 3, "ChunkNumber": 2, "StartingWord": 3}]}})";
const char kWordTen[] = R"({"tables": {"MessageInFrame": [{"Message_id": 1, "FrameNumber": 0, "StartingWord": 10},
  {"Message_id": 2, "FrameNumber": 0, "StartingWord": 10}]}})";
const char kConfiguration7[] = R"({"update": {
  "Configuration": [{"where": {"id": 1}, "set": {"id": 7, "LastRegGenId": 42, "Name": "Ümlaut Config"}}],
  "Schedule": [{"where": {"Configuration_id": 1}, "set": {"Configuration_id": 7}}],
  "ConfiguredParameterGroup": [{"where": {"Configuration_id": 1}, "set": {"Configuration_id": 7}}]}})";

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"no scheduled group", kNoSchedule, {}, "",
       [](const Registry& r) {
         ASSERT_EQ(r.size(), 1724u + 12 * 5 + 4);
         EXPECT_EQ(testing::HeaderOf(r).ByteLength, 1724u + 12 * 5);
         const PddTableDirectory t = testing::RegistryTables(r);
         ASSERT_EQ(t.sources.count, 1u);
         EXPECT_EQ(t.sources[0].SourceKey, 0x00FFFFFFu);
         ASSERT_EQ(t.statuses.count, 1u);
         EXPECT_EQ(t.statuses[0].ParameterKey | t.statuses[0].ApplicationKey | t.statuses[0].Kind, 0u);
         EXPECT_EQ(t.groups.count + t.floats.count + t.pieces.count + t.messages.count + t.frameMessages.count, 0u);
         ExpectFrames(t, {});
       }},
      {"a group at 12.5 ms takes the 12,500 us Rate row",
       R"({"update": {"ConfiguredParameterGroup": [{"where": {"id": 1}, "set": {"BusRate": 12.5}}]}})", {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         EXPECT_EQ(t.groups[0].RateRow, 0u);
         EXPECT_EQ(t.groups[2].RateRow, 2u);
       }},
      {"no Rate row matches exactly",
       R"({"update": {"ConfiguredParameterGroup": [{"where": {"id": 1}, "set": {"BusRate": 12.4}}]}})",
       {"Error creating Group Table"},
       "Group Table, row Function_Id 10, Instance 1, Channel 1, FunctionParameterId 100, StatusFunctionParameterId 1006: "
       "no Rate row of exactly 12.4 ms"},
      {"starting bit 37, size 8",
       R"({"update": {"ScheduledParameterGroupMembers": [
         {"where": {"Name": "EXCEEDANCE_COUNT"}, "set": {"StartingBit": 37}},
         {"where": {"Name": "ENG_FAULT_BITS"}, "set": {"StartingBit": 37, "Size": 8}}]}})",
       {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         EXPECT_EQ(t.ints[0].ByteOffset, 4u);
         EXPECT_EQ(t.ints[0].Shift, 5u);
         EXPECT_EQ(t.ints[0].Mask, 0x00001FE0u);
         EXPECT_EQ(t.bitfields[0].ByteOffset, 4u);
         EXPECT_EQ(t.bitfields[0].Size, 8u);
       }},
      {"size 32 masks the whole word whatever its shift",
       R"({"update": {"ScheduledParameterGroupMembers": [{"where": {"Name": "N1_SPEED"}, "set": {"Size": 32, "StartingBit": 4}}]}})",
       {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         EXPECT_EQ(t.floats[4].Mask, 0xFFFFFFFFu);
         EXPECT_EQ(t.floats[4].Shift, 4u);
       }},
      {"status data types compare without case",
       R"({"update": {"ScheduledParameterGroupMembers": [{"where": {"Name": "ADS_PRIMARY_VALID"}, "set": {"Datatype": "FLAGSTATUS"}}]}})",
       {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         std::vector<std::uint32_t> kinds;
         for (std::uint32_t i = 1; i < t.statuses.count; ++i) kinds.push_back(t.statuses[i].Kind);
         EXPECT_EQ(kinds, (std::vector<std::uint32_t>{3, 1, 3, 1, 1, 2}));
         EXPECT_EQ(t.statuses[2].GroupIndex, 0u);
         EXPECT_EQ(t.statuses[4].GroupIndex, 1u);
         EXPECT_EQ(t.statuses[6].GroupIndex, 2u);
       }},
      {"a parameter names a status parameter the Status table lacks",
       R"({"update": {"ParameterClass": [{"where": {"FunctionParameterId": 3010}, "set": {"FunctionParameterId": 3999}}]}})",
       {"Error creating Float Parameter Table"},
       "Float Parameter Table, row Function_Id 34, Instance 1, Channel 2, SPGM.FunctionParameterId 3004, "
       "CPG.FunctionParameterId 300, SPCT.FunctionParameterId 3999: no Status Parameter record of status parameter 3999"},
      {"a NULL Int Offset",
       R"({"update": {"ScheduledParameterGroupMembers": [{"where": {"Name": "EXCEEDANCE_COUNT"}, "set": {"Offset": null}}]}})",
       {"Error creating Integer Parameter Table"}, "Int Parameter Table, row Function_Id 34, Instance 1, Channel 2, "
       "SPGM.FunctionParameterId 3008, CPG.FunctionParameterId 300: field Offset is NULL, missing or not a number"},
      {"a fractional Int or Uint Offset rounds half to even",
       R"({"update": {"ScheduledParameterGroupMembers": [{"where": {"Name": "EXCEEDANCE_COUNT"}, "set": {"Offset": 2.5}},
         {"where": {"Name": "ENG_FUEL_FLOW"}, "set": {"Offset": 3.5}}]}})",
       {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         EXPECT_EQ(t.ints[0].Offset, 2);
         EXPECT_EQ(t.uints[0].Offset, 4);
       }},
      {"a NULL SPCT id means no status parameter",
       R"({"update": {"ParameterClass": [{"where": {"FunctionParameterId": 3010}, "set": {"FunctionParameterId": null}}]}})",
       {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         EXPECT_EQ(t.floats[5].StatusIndex, 0u);
         EXPECT_EQ(t.floats[4].StatusIndex, 5u);
       }},
      {"a missing table", R"({"drop": ["MessageInFrame"]})",
       {"Error running query.", "Error creating Frame2Message Table"}, "Frame2Message Table: Query on"},
      {"frames 3 and 5 only",
       R"({"tables": {"MessageInFrame": [{"Message_id": 1, "FrameNumber": 3, "StartingWord": 0},
         {"Message_id": 2, "FrameNumber": 3, "StartingWord": 16}, {"Message_id": 3, "FrameNumber": 5, "StartingWord": 32}]}})",
       {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         EXPECT_EQ(t.frameMessages.count, 3u);
         ExpectFrames(t, {{3, {2, 0, 0, kNone}}, {5, {1, 2, 0, kNone}}});
       }},
      {"no MessageInFrame row", R"({"tables": {"MessageInFrame": []}})", {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         EXPECT_EQ(t.frameMessages.count, 0u);
         ExpectFrames(t, {});
       }},
      {"frame 80", R"({"append": {"MessageInFrame": [{"Message_id": 1, "FrameNumber": 80, "StartingWord": 0}]}})",
       {"Error creating Frame Table"}, "Frame Table, row Frame2Message record 100: FrameNumber 80 is outside 0..79"},
      {"chunks of 3, 2 and 4 words, the last message's count to the table's end", kChunks324, {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         EXPECT_EQ(Pieces(t, 2), (std::vector<std::string>{"12@0", "8@12", "16@20"}));
         ASSERT_EQ(t.messages.count, 3u);
         EXPECT_EQ(t.messages[2].ElementCount, 3u);
         EXPECT_EQ(t.messages[2].FirstElement, 2u);
         ASSERT_EQ(t.messageElements.count, 5u);
         const std::uint32_t positions[] = {0, 12, 20};
         for (std::uint32_t e = 2; e < 5; ++e) {
           EXPECT_EQ(t.messageElements[e].Position, positions[e - 2]);
           EXPECT_EQ(t.messageElements[e].PieceIndex, e);
           EXPECT_EQ(t.messageElements[e].Unused, kNone);
         }
       }},
      {"bus 2 and bus 1 at word 10, eASCB", kWordTen, {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         ASSERT_EQ(t.frameMessages.count, 2u);
         EXPECT_EQ(t.frameMessages[0].FrameOffset, 0x3028u);
         EXPECT_EQ(t.frameMessages[0].MessageIndex, 1u);
         EXPECT_EQ(t.frameMessages[1].FrameOffset, 0x6028u);
         EXPECT_EQ(t.frameMessages[1].MessageIndex, 0u);
       }},
      {"bus 2 and bus 1 at word 10, eASCB-MAX", kWordTen, {}, "",
       [](const Registry& r) {
         const PddTableDirectory t = testing::RegistryTables(r);
         EXPECT_EQ(t.frameMessages[0].FrameOffset, 0x1828u);
         EXPECT_EQ(t.frameMessages[1].FrameOffset, 0x5428u);
       },
       1, testing::kMaxBus2Base, testing::kMaxDisplacement},
      {"a message without chunks",
       R"({"append": {"Message": [{"id": 9, "Schedule_id": 1, "Function_id": 10, "ApplicationInstance_Id": 1,
         "ApplicationInstance_Instance": 1, "ApplicationInstance_Channel": 1, "Application_Name": "AIR_DATA_1"}]}})",
       {"Error creating Message2Element Table"},
       "Message2Element Table, row id 9: field StartingWord is NULL, missing or not a number"},
      {"a group scheduled twice for one application",
       R"({"append": {"ScheduledParameterGroup": [{"id": 50, "ConfiguredParameterGroup_id": 1, "ApplicationInstance_id": 1, "Schedule_id": 2}],
         "ParameterGroupChunk": [{"ScheduledParameterGroup_id": 50, "ChunkNumber": 1, "Size": 8}]}})",
       {}, "", [](const Registry& r) { EXPECT_EQ(Pieces(testing::RegistryTables(r), 0), (std::vector<std::string>{"32@0", "32@0"})); }},
      {"seven rates",
       R"({"append": {"BusRate": [{"Index": 5, "PeriodMicroseconds": 400000, "Harmonic": 32},
         {"Index": 6, "PeriodMicroseconds": 800000, "Harmonic": 64}]}})",
       {"Escape Registry tables are invalid", "Error writing Registry to file"},
       "Registry file: the registry fails its check with code -8"},
      {"a Channel out of its field",
       R"({"update": {"ApplicationInstance": [{"where": {"id": 3}, "set": {"Channel": 256}}]}})",
       {"Error creating Source Table"}, "Source Table, row Function_Id 34, Instance 1, Channel 256: Channel 256 is outside 0..255"},
      {"an Instance out of its field",
       R"({"update": {"ApplicationInstance": [{"where": {"id": 2}, "set": {"Instance": -1}}]}})",
       {"Error creating Source Table"}, "Source Table, row Function_Id 10, Instance -1: Instance -1 is outside 0..65535"},
      {"an application id out of its field",
       R"({"update": {"ApplicationInstance": [{"where": {"id": 1}, "set": {"FunctionApplicationId": 16777216}}]}})",
       {"Error creating Source Table"}, "FunctionApplicationId 16777216 is outside 0..16777215"},
      {"a group id out of its field",
       R"({"update": {"ConfiguredParameterGroup": [{"where": {"id": 2}, "set": {"FunctionParameterId": 16777516}}]}})",
       {"Error creating Status Parameter Table"}, "CPG.FunctionParameterId 16777516 is outside 0..16777215"},
      {"an application before the leading Source record",
       R"({"update": {"ApplicationInstance": [{"where": {"id": 1}, "set": {"Function_Id": 0, "Instance": 0}}]}})",
       {"Error creating Source Table"},
       "Source Table, row Function_Id 0, Instance 0, Channel 1, FunctionApplicationId 1: its keys do not rise above"},
      {"two status parameters with one key",
       R"({"update": {"ScheduledParameterGroupMembers": [{"where": {"Name": "ADS_MODE"}, "set": {"FunctionParameterId": 1006}}]}})",
       {"Error creating Status Parameter Table"}, "SPGM.FunctionParameterId 1006, CPG.FunctionParameterId 100: its keys do not rise"},
      {"two groups with one key",
       R"({"append": {"ConfiguredParameterGroup": [{"id": 9, "Configuration_id": 1, "Function_id": 10,
         "FunctionParameterId": 100, "Group_Parameter_id": 1, "Group_Parameter_Name": "ADS_PRIMARY", "BusRate": 25,
         "Size": 10, "CheckType": 2, "StatusFunctionParameterId": 1006}],
         "ScheduledParameterGroup": [{"id": 60, "ConfiguredParameterGroup_id": 9, "ApplicationInstance_id": 1, "Schedule_id": 1}]}})",
       {"Error creating Group Table"},
       "Group Table, row Function_Id 10, Instance 1, Channel 1, FunctionParameterId 100, StatusFunctionParameterId 1006: "
       "its keys do not rise"},
      {"versions 3.1.x.9, 2.10 and 300.1",
       R"({"tables": {"dbProperty": [{"id": 1, "Name": "ASCBVersion", "Value": "3.1.x.9"},
         {"id": 2, "Name": "DataVersion", "Value": "2.10"}, {"id": 3, "Name": "ToolDataVersion", "Value": "300.1"},
         {"id": 4, "Name": "project", "Value": "lower-case names are passed over"}, {"id": 5, "Name": "Project", "Value": null}]}})",
       {}, "",
       [](const Registry& r) {
         const RegistryHeader h = testing::HeaderOf(r);
         EXPECT_EQ(h.ASCBVersion, 0x03010000u);
         EXPECT_EQ(h.DataVersion, 0x020A0000u);
         EXPECT_EQ(h.ToolDataVersion, 0x2C010000u);
         EXPECT_EQ(Field(h.Project, 32), std::string(32, '\0'));
       }},
      {"a project of 40 characters fills its field without a zero",
       R"({"update": {"dbProperty": [{"where": {"Name": "Project"}, "set": {"Value": "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"}}]}})",
       {}, "",
       [](const Registry& r) {
         const RegistryHeader h = testing::HeaderOf(r);
         EXPECT_EQ(Field(h.Project, 32), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
         EXPECT_EQ(Field(h.Name, 32), Padded("Demo Baseline", 32));
       }},
      {"configuration 7 with LastRegGenId 0x2A", kConfiguration7, {}, "",
       [](const Registry& r) {
         const RegistryHeader h = testing::HeaderOf(r);
         EXPECT_EQ(Field(h.Identifier, 32), Padded("7-0-0-0000002A", 32));
         EXPECT_EQ(h.LastRegGenId, 42u);
         EXPECT_EQ(Field(h.Name, 32), Padded("\xDC" "mlaut Config", 32));
       },
       7},
      {"no Configuration row", R"({"delete": {"Configuration": [{"id": 1}]}})",
       {"Configuration Not Found.", "Error creating Registry Header"}, "Registry Header, row Configuration 1: 0 rows"},
      {"two Configuration rows with one id",
       R"({"append": {"Configuration": [{"id": 1, "Name": "Another", "LastRegGenId": 5}]}})",
       {"Multiple Configurations Found with same ID.", "Error creating Registry Header"},
       "Registry Header, row Configuration 1: 2 rows"},
      {"a NULL LastRegGenId",
       R"({"update": {"Configuration": [{"where": {"id": 1}, "set": {"LastRegGenId": null}}]}})",
       {"Error creating Registry Header"}, "Registry Header, row Configuration 1: its LastRegGenId is NULL"},
      {"a dbProperty without a name", R"({"append": {"dbProperty": [{"id": 9, "Name": "  ", "Value": "x"}]}})",
       {"Error creating Registry Header"}, "Registry Header, row dbProperty: a Name is NULL or empty"},
      {"no dbProperty table", R"({"drop": ["dbProperty"]})",
       {"Error running dbProperties query.", "Error creating Registry Header"}, "Registry Header: Query on"},
      {"no Configuration table", R"({"drop": ["Configuration"]})",
       {"Error running Configuration query.", "Error creating Registry Header"}, "Registry Header: Query on"},
  };
  return cases;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ConsumeAllCasesTest, EachDatabaseGivesItsBoxesOrItsRecords) {
  testing::TempBaseFolder folder;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string description = folder.Root() + "/case.json";
    const std::string database = folder.Root() + "/case.db";
    const std::string registry = folder.Root() + "/case.le_reg";
    std::remove(registry.c_str());
    testing::WriteFileText(description, c.description);
    ASSERT_TRUE(testing::BuildEscapeDatabase(database, description));
    const std::size_t logLines = CountOf(testing::RunLogText(), "Consume All:");
    const testing::ConsumeAllRun run =
        testing::RunConsumeAll(database, c.configuration, registry, c.bus2Base, c.displacement);
    EXPECT_EQ(run.messages, c.messages);
    const std::string log = testing::RunLogText();
    if (c.messages.empty()) {
      EXPECT_EQ(run.result, 0);
      EXPECT_EQ(CountOf(log, "Consume All:"), logLines);
      if (run.result == 0 && c.check) c.check(run.bytes);
    } else {
      EXPECT_EQ(run.result, -1);
      EXPECT_TRUE(run.bytes.empty()) << "a failed run wrote a registry";
      EXPECT_EQ(CountOf(log, "Consume All:"), logLines + 1);
      EXPECT_NE(log.rfind(c.logLine), std::string::npos) << log.substr(log.rfind("Consume All:"));
    }
  }
}

}  // namespace
}  // namespace cvx
