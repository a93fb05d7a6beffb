// The ESCAPE database browser on the builder's databases: the configuration list's limit, enumeration
// rows at the edges, empty groups and applications, nulls in a leaf, and databases that fail.

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <thread>

#include "engine/ascbd/PddParameters.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/Channelmap.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/ui/EscapeTreeFixture.h"
#include "ui/tree/AscbdParameterDetails.h"

namespace cvx::testing {
namespace {

// Appends configurations from id 3 on, since 1 and 2 are already in the builder's demo. With last
// = 31 that is 29 more, 31 in all. Each gets one schedule, whose id is 100 more than the
// configuration's. The comma goes before each element except id 3, because JSON takes none after
// the last.
std::string ConfigurationsUpTo(int last) {
  std::string configurations;
  std::string schedules;
  for (int id = 3; id <= last; ++id) {
    configurations += (id > 3 ? "," : "") + std::string("{\"id\": ") + std::to_string(id) + ", \"Name\": \"Config " +
                      std::to_string(id) + "\"}";
    schedules += (id > 3 ? "," : "") + std::string("{\"id\": ") + std::to_string(100 + id) +
                 ", \"Configuration_id\": " + std::to_string(id) + ", \"BusNumber\": 1}";
  }
  return "{\"append\": {\"Configuration\": [" + configurations + "], \"Schedule\": [" + schedules + "]}}";
}

TEST_F(EscapeTreeTest, ThirtyOneConfigurationsListTheFirstThirtyAndLeaveTheOtherSettings) {
  const std::string path = Builder("configurations", ConfigurationsUpTo(31));
  SetFixedText(LastSettings.DatabasePath, "/data/escape.mdb");
  LastSettings.ConfigurationIndex = 4;
  // The last slot gets a value that no configuration has, so finding 30 there later proves that
  // the slot was written.
  LastSettings.Configurations[29].ConfigurationId = -5;
  // A copy of the whole record, against which the reopened settings are compared byte by byte.
  const LastSettingsRecord before = LastSettings;

  ASSERT_TRUE(OpenEscapeDatabase(path));
  ASSERT_EQ(LastSettings.ConfigurationCount, 30);
  EXPECT_EQ(LastSettings.Configurations[0].ConfigurationId, 1);
  EXPECT_EQ(LastSettings.Configurations[29].ConfigurationId, 30);
  EXPECT_EQ(FixedText(LastSettings.Configurations[29].Name), "Config 30");
  // Comparing bytes also covers the fields this test does not name. Two places are left out
  // because opening a database writes them: the count and the list.
  const auto* a = reinterpret_cast<const unsigned char*>(&before);
  const auto* b = reinterpret_cast<const unsigned char*>(&LastSettings);
  const std::size_t count = offsetof(LastSettingsRecord, ConfigurationCount);
  const std::size_t list = offsetof(LastSettingsRecord, Configurations);
  const std::size_t afterList = offsetof(LastSettingsRecord, MapFilePath);
  EXPECT_EQ(std::memcmp(a, b, count), 0);
  // Starts 4 bytes further on, past the count itself, and ends where the list begins. The selected
  // index of 4 lies in this span.
  EXPECT_EQ(std::memcmp(a + count + 4, b + count + 4, list - count - 4), 0) << "the selected index";
  // The rest is taken to begin at MapFilePath, so a field put between the list and it would go
  // unchecked.
  EXPECT_EQ(std::memcmp(a + afterList, b + afterList, sizeof before - afterList), 0);
}

TEST_F(EscapeTreeTest, EnumerationRowsOutsideTheTableOrWithoutTextAreSkipped) {
  // Longer than a state's text may be: 99 of the 120 characters are kept.
  const std::string longText(120, 'L');
  // A set has places for the values 0 to 255, so 256 and -1 fall just outside and 255 is the last
  // that counts. Rows with a null set, value or text are skipped. The three links try a set with
  // rows, a set without rows and a null function.
  const std::string path = Builder("enums", R"({"append": {
      "EnumState": [
        {"id": 100, "EnumSet_id": null, "Value": 3, "Text": "NO SET"},
        {"id": 101, "EnumSet_id": 10, "Value": 0, "Text": null},
        {"id": 102, "EnumSet_id": 10, "Value": 1, "Text": "ONE"},
        {"id": 103, "EnumSet_id": 10, "Value": 256, "Text": "TOO BIG"},
        {"id": 104, "EnumSet_id": 10, "Value": -1, "Text": "NEGATIVE"},
        {"id": 105, "EnumSet_id": 10, "Value": 2, "Text": ")" + longText + R"("},
        {"id": 106, "EnumSet_id": 10, "Value": null, "Text": "NO VALUE"},
        {"id": 107, "EnumSet_id": 10, "Value": 255, "Text": "Zustand \u00dc"}],
      "ParameterClass": [
        {"id": 500, "Function_id": 70, "FunctionParameterId": 7001, "EnumSet_id": 10},
        {"id": 501, "Function_id": 70, "FunctionParameterId": 7002, "EnumSet_id": 99},
        {"id": 502, "Function_id": null, "FunctionParameterId": 7003, "EnumSet_id": 10}]}})");
  ASSERT_TRUE(OpenEscapeDatabase(path));
  EXPECT_EQ(EnumStates.Data().SetCount(), 5u) << "the demo's four and set 10";
  // Goes from function and parameter to the set through the ParameterClass rows; 0 means that
  // there are no texts.
  const std::int32_t set10 = FindEnumStateTexts(70, 7001);
  ASSERT_NE(set10, 0);
  // A place without text reads "Unknown State", whether its row was skipped, as for 0, or no row
  // names it, as for 3.
  EXPECT_EQ(EnumStates.StateText(set10, 0), "Unknown State");
  EXPECT_EQ(EnumStates.StateText(set10, 1), "ONE");
  EXPECT_EQ(EnumStates.StateText(set10, 2), std::string(99, 'L'));
  EXPECT_EQ(EnumStates.StateText(set10, 3), "Unknown State");
  // The database's text is turned into Windows-1252, where the letter is the single byte DC.
  EXPECT_EQ(EnumStates.StateText(set10, 255), "Zustand \xDC");
  EXPECT_EQ(FindEnumStateTexts(70, 7002), 0) << "a link to a set that has no rows";
  // The link with a null function must not be filed under function 0.
  EXPECT_EQ(FindEnumStateTexts(0, 7003), 0);
  // The demo's own sets are still found beside the appended one.
  EXPECT_EQ(EnumStates.StateText(FindEnumStateTexts(34, 3007), 7), "FAULT");
}

// EMPTY_GROUP is scheduled but has no members. NULL_GROUP has one member that gives little more
// than its name and a size, so its remaining fields are null. IDLE_APP appears in a message alone,
// under an application instance that neither of these groups uses.
const char* const kEmptyAndNullRows = R"({"append": {
    "ConfiguredParameterGroup": [
      {"id": 100, "Configuration_id": 1, "Function_id": 34, "FunctionParameterId": 390,
       "Group_Parameter_id": 900, "Group_Parameter_Name": "EMPTY_GROUP", "BusRate": 0},
      {"id": 101, "Configuration_id": 1, "Function_id": 34, "FunctionParameterId": 391,
       "Group_Parameter_id": 901, "Group_Parameter_Name": "NULL_GROUP", "BusRate": 0}],
    "ScheduledParameterGroup": [
      {"id": 100, "ConfiguredParameterGroup_id": 100, "ApplicationInstance_id": 3, "Schedule_id": 2},
      {"id": 101, "ConfiguredParameterGroup_id": 101, "ApplicationInstance_id": 3, "Schedule_id": 2}],
    "ScheduledParameterGroupMembers": [
      {"id": 900, "ConfiguredParameterGroup_id": 101, "FunctionParameterId": 3999, "Name": "NULL_LEAF",
       "Size": 40}],
    "Message": [
      {"id": 900, "Schedule_id": 1, "Function_id": 34, "ApplicationInstance_Id": 50,
       "ApplicationInstance_Instance": 5, "ApplicationInstance_Channel": 1, "Application_Name": "IDLE_APP"}]}})";

TEST_F(EscapeTreeTest, EmptyGroupsAndApplicationsAreNoLeavesAndNullFieldsTakeTheirDefaults) {
  ASSERT_TRUE(OpenEscapeDatabase(Builder("empty", kEmptyAndNullRows)));
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  const NodeHandle ems = ChildNamed(AscbdRoot(), "EMS");
  const NodeHandle idle = Expanded(ems, {"IDLE_APP"});
  const NodeHandle empty = Expanded(ems, {"ENGINE_MON", "EMPTY_GROUP"});
  for (const NodeHandle node : {idle, empty}) {
    ASSERT_NE(node, 0u);
    // Expanding succeeds with nothing to add, and the placeholder goes. Having no children must
    // still not make the node a leaf, or a right click would describe a parameter that does not
    // exist.
    EXPECT_TRUE(DataSourceTreeExpanding(node));
    EXPECT_EQ(DataSourceNodes.ChildCount(node), 0);
    EXPECT_FALSE(DataSourceNodes.IsParameterLeaf(node));
    EXPECT_FALSE(SelectAscbdLeaf(node));
  }
  const NodeHandle leaf = Expanded(ems, {"ENGINE_MON", "NULL_GROUP", "NULL_LEAF"});
  const auto* record = NodeDataOf<DataSourceParameter>(DataSourceNodes, leaf);
  ASSERT_NE(record, nullptr);
  // Null texts turn into blanks, not empty strings: three for the description and the datatype,
  // two for the units.
  EXPECT_STREQ(record->Description, "   ");
  EXPECT_STREQ(record->Datatype, "   ");
  EXPECT_STREQ(record->Units, "  ");
  EXPECT_EQ(record->Offset, 0);
  EXPECT_EQ(record->MinScale, 0);
  EXPECT_EQ(record->Resolution, 0);
  EXPECT_EQ(record->BusRate, 0);
  // The size is counted in words of 32 bits and rounded up: 40 bits need 2.
  EXPECT_EQ(record->Words, 2) << "40 bits";
  const std::optional<AscbdSelection> selection = SelectAscbdLeaf(leaf);
  ASSERT_TRUE(selection);
  const AscbdParameterDetails details = DescribeAscbdParameter(*selection, "[??]");
  // A bus rate of 0 has no frequency to divide out, so both numbers are printed as zero.
  EXPECT_EQ(details[static_cast<std::size_t>(AscbdDetailsField::BusRate)], "  0.00 ms   0.0 Hz");
  EXPECT_EQ(details[static_cast<std::size_t>(AscbdDetailsField::Size)], "40-Bits");
  EXPECT_EQ(details[static_cast<std::size_t>(AscbdDetailsField::Description)], "   ");
}

TEST_F(EscapeTreeTest, ADatabaseThatDoesNotOpenOrAQueryThatFailsChangesNothingAndRefuses) {
  ASSERT_TRUE(OpenEscapeDatabase(Builder("demo")));
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  const LastSettingsRecord before = LastSettings;
  // Kept to check that a failed open leaves this same connection in use.
  const auto inUse = EscapeDatabaseConnection();

  // This file opens but has no Schedule table, so it fails at a query, whereas missing.mdb fails
  // at the open itself.
  const std::string noSchedule = folder_.Root() + "/no-schedule.db";
  ASSERT_TRUE(MakeSqliteFile(noSchedule, "CREATE TABLE Configuration (id INTEGER, Name TEXT);"));
  for (const std::string& path : {folder_.Root() + "/missing.mdb", noSchedule}) {
    const std::size_t shown = dialogs_.Messages().size();
    EXPECT_FALSE(OpenEscapeDatabase(path));
    ASSERT_EQ(dialogs_.Messages().size(), shown + 1);
    EXPECT_EQ(dialogs_.Messages().back().caption, "Corvexanth");
    // The box has to name the file, which is searched for without its folder.
    EXPECT_NE(dialogs_.Messages().back().text.find(path.substr(path.rfind('/') + 1)), std::string::npos)
        << dialogs_.Messages().back().text;
    // The record must be the same to the last byte, so a list of configurations read halfway must
    // not reach it.
    EXPECT_EQ(std::memcmp(&before, &LastSettings, sizeof before), 0);
    EXPECT_EQ(EscapeDatabaseConnection(), inUse);
  }
  EXPECT_EQ(Texts(AscbdRoot()), (std::vector<std::string>{"ADS", "EMS"}));

  // Opens (it has configurations) but holds no functions, messages nor enumerations.
  const std::string bare = folder_.Root() + "/bare.db";
  ASSERT_TRUE(MakeSqliteFile(bare,
                             "CREATE TABLE Configuration (id INTEGER, Name TEXT);"
                             "CREATE TABLE Schedule (id INTEGER, Configuration_id INTEGER, Timestamp TEXT);"
                             "INSERT INTO Configuration VALUES (1, 'Bare');"
                             "INSERT INTO Schedule VALUES (1, 1, '2024-01-01');"));
  const std::size_t shown = dialogs_.Messages().size();
  // Unreadable enumerations do not stop the database from being taken into use. The box gives the
  // reason, and the sets of the database before it are dropped, not kept beside foreign
  // parameters.
  EXPECT_TRUE(OpenEscapeDatabase(bare));
  EXPECT_EQ(dialogs_.Messages().size(), shown + 1) << "the enumeration query's reason";
  EXPECT_EQ(EnumStates.Data().SetCount(), 0u);
  EXPECT_EQ(LastSettings.ConfigurationCount, 1);

  // The functions cannot be queried, so configuration 1 stays the current one and the nodes
  // already in the tree remain.
  EXPECT_FALSE(AddAscbdFunctionNodes(2));
  EXPECT_EQ(CurrentConfigurationId, 1);
  EXPECT_EQ(Texts(AscbdRoot()), (std::vector<std::string>{"ADS", "EMS"}));
  const NodeHandle ads = ChildNamed(AscbdRoot(), "ADS");
  EXPECT_FALSE(DataSourceTreeExpanding(ads));
  EXPECT_TRUE(DataSourceNodes.HasOnlyTempChild(ads)) << "a refused node can be expanded again";
  // Three boxes since the reopen: one for the enumerations, one for the functions and one for the
  // expansion.
  EXPECT_EQ(dialogs_.Messages().size(), shown + 3);
  EXPECT_GT(cursor_.shown, 0);
  EXPECT_EQ(cursor_.shown, cursor_.restored);
}

TEST_F(EscapeTreeTest, TablesThatCannotBeAllocatedLeaveTheListsEmptyAndTheProgramGoingOn) {
  ASSERT_TRUE(OpenEscapeDatabase(Builder("demo")));
  ASSERT_GT(EnumStates.Data().SetCount(), 0u);
  std::byte buffer[2048];
  // With null_memory_resource behind it, the buffer is all there is: once the 2048 bytes are used
  // up, the next request throws std::bad_alloc instead of going to the heap.
  std::pmr::monotonic_buffer_resource tooSmall(buffer, sizeof buffer, std::pmr::null_memory_resource());
  const std::size_t shown = dialogs_.Messages().size();
  // The failed load reports -1 and leaves no sets at all, neither the earlier ones nor a part of
  // the new.
  EXPECT_EQ(LoadEnumStateLists(*EscapeDatabaseConnection(), &tooSmall), -1);
  EXPECT_EQ(EnumStates.Data().SetCount(), 0u);
  EXPECT_EQ(FindEnumStateTexts(34, 3007), 0);
  // The failure goes to the run log and not to a box.
  EXPECT_EQ(dialogs_.Messages().size(), shown);
  EXPECT_NE(RunLogText().find("Enumeration tables could not be allocated"), std::string::npos);
  // The same connection loads again with the default memory, so the failure leaves nothing behind
  // that blocks a later try.
  EXPECT_EQ(LoadEnumStateLists(*EscapeDatabaseConnection()), 0);
  EXPECT_NE(FindEnumStateTexts(34, 3007), 0);
}

// The formatter reads an Enum entry's texts under the mutex on every pass; a reopen renews the entry's
// reference under the same mutex, so no pass ever reads a freed or foreign table.
TEST_F(EscapeTreeTest, AReopenRenewsTheEnumReferencesOfTheMapWhileTheFormatterReads) {
  ClearChannelMap();
  ChannelMapEntry entry = DefaultChannelMapEntry();
  // Function 34 and parameter 3007 are the pair whose state 7 reads FAULT in both databases used
  // below.
  entry.SourceKind = 2;
  entry.Key[0] = 34;
  entry.Key[3] = 3007;
  ASSERT_EQ(ChannelMap.Append(entry, static_cast<std::int32_t>(kPddTypeEnum)), 0);
  const std::string builder = Builder("demo");
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread formatter([&] {
    while (!stop) {
      // The lock covers both reading the reference and using it. Released in between, a reopen
      // could replace the table and leave the reference pointing at the wrong set.
      MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(1000));
      const std::int32_t reference = ChannelMap.Entry(0).EnumReference;
      // A reference of 0 means that there are no texts at the moment, which is allowed. Mismatches
      // are counted here and checked after the join.
      if (reference != 0 && EnumStates.StateText(reference, 7) != "FAULT") ++wrong;
    }
  });
  // The two databases number the same set differently, 3 and 2, so a reference not renewed at a
  // reopen would lead to another set's texts.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(OpenEscapeDatabase(DemoMdb()));
    EXPECT_EQ(ChannelMap.Entry(0).EnumReference, 3) << "set 3 of the Access demo";
    ASSERT_TRUE(OpenEscapeDatabase(builder));
    EXPECT_EQ(ChannelMap.Entry(0).EnumReference, 2) << "set 2 of the builder's demo";
  }
  FreeEnumStateLists();
  // Freeing the lists also resets the map's reference, while the formatter is still reading.
  EXPECT_EQ(ChannelMap.Entry(0).EnumReference, 0);
  stop = true;
  // The thread reads the map, so it has to end before the map is cleared; after the join the count
  // is final.
  formatter.join();
  EXPECT_EQ(wrong, 0);
  ClearChannelMap();
}

}  // namespace
}  // namespace cvx::testing
