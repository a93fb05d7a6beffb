// The ESCAPE database browser on the real Access demo database: the configuration list, both
// configurations' trees, the leaves' records, the enumeration tables and the two look-ups, as the
// fixture's README lists them.

#include <cstring>

#include "platform/ByteRecord.h"
#include "tests/ui/EscapeTreeFixture.h"
#include "ui/tree/AscbdParameterDetails.h"

namespace cvx::testing {
namespace {

// Checks the ESCAPE browser against the demo Access database by building its trees and comparing
// them with fixed expectations. SetUp opens the database; a tree test then calls
// AddAscbdFunctionNodes with a configuration id, which has to come first because it fills the
// function level. The lower levels appear as the fixture's Expanded and Leaf walk down a path of
// names to a node or its record. The enumeration and look-up tests need just the open database.
// The tree and the settings are globals, which the base fixture prepares and puts back around a
// test.
class EscapeDemoTreeTest : public EscapeTreeTest {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so nothing runs against a database
  // that did not open. The base constructor has already built the roots and installed the
  // enumeration lists.
  void SetUp() override { ASSERT_TRUE(OpenEscapeDatabase(DemoMdb())); }
};

// An entry is the group's path, a colon and its number of parameter leaves, in tree order. The
// AHRS pair stands twice because AHRS_NAV is in the tree twice, so dropping the repeats would
// break the comparison.
const std::vector<std::string> kConfigurationOneOutline = {
    "ADS\\AIR_DATA_1\\ADS_PRIMARY:8",       "ADS\\AIR_DATA_1\\ADS_SECONDARY:8",  "ADS\\AIR_DATA_2\\ADS_PRIMARY:8",
    "ADS\\AIR_DATA_2\\ADS_SECONDARY:8",     "AHRS\\AHRS_NAV\\AHRS_ATTITUDE:8",   "AHRS\\AHRS_NAV\\AHRS_SENSORS:7",
    "AHRS\\AHRS_NAV\\AHRS_ATTITUDE:8",      "AHRS\\AHRS_NAV\\AHRS_SENSORS:7",    "EMS\\ENGINE_MON\\EMS_COUNTERS:5",
    "EMS\\ENGINE_MON\\EMS_ENGINE_DATA:10",
};

TEST_F(EscapeDemoTreeTest, ListsBothConfigurationsAndBuildsEachTreeInQueryOrder) {
  ASSERT_EQ(LastSettings.ConfigurationCount, 2);
  EXPECT_EQ(LastSettings.Configurations[0].ConfigurationId, 1);
  EXPECT_EQ(FixedText(LastSettings.Configurations[0].Name), "Demo Baseline");
  EXPECT_EQ(LastSettings.Configurations[1].ConfigurationId, 2);
  EXPECT_EQ(FixedText(LastSettings.Configurations[1].Name), "Demo Block 2");

  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  EXPECT_EQ(CurrentConfigurationId, 1);
  EXPECT_EQ(Texts(AscbdRoot()), (std::vector<std::string>{"ADS", "AHRS", "EMS"}));
  EXPECT_EQ(AscbdOutline(), kConfigurationOneOutline);

  // Loading a second configuration must replace the first tree. If the old nodes stayed, the
  // outline would hold their lines twice instead of gaining just the FQMS line.
  ASSERT_TRUE(AddAscbdFunctionNodes(2));
  std::vector<std::string> two = kConfigurationOneOutline;
  two.push_back("FQMS\\FUEL_QTY\\FQMS_QUANTITY:7");
  EXPECT_EQ(AscbdOutline(), two);
  // The details test shows 50.00 ms and 20.0 Hz for this parameter under configuration 1, so 25
  // here shows that the record comes from the configuration loaded last.
  EXPECT_EQ(Leaf({"EMS", "ENGINE_MON", "EMS_ENGINE_DATA", "ENG_OIL_PRESS"})->BusRate, 25);
  // Equal counts mean that no database read left the hourglass showing.
  EXPECT_EQ(cursor_.shown, cursor_.restored);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(EscapeDemoTreeTest, NodesCarryTheirIdsAndLeavesTheirRecordsWithWordCounts) {
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  const NodeHandle ems = ChildNamed(AscbdRoot(), "EMS");
  EXPECT_EQ(NodeDataOf<FunctionNodeData>(DataSourceNodes, ems)->FunctionId, 34);
  // Expanded opens the EMS node and returns its child without opening that child, so
  // ExpandedFunctionId below is the result of this single expansion.
  const NodeHandle engineMon = Expanded(ems, {"ENGINE_MON"});
  EXPECT_EQ(ExpandedFunctionId, 34);
  const auto* application = NodeDataOf<DataSourceApplication>(DataSourceNodes, engineMon);
  EXPECT_EQ(application->ApplicationInstance_Id, 4);
  EXPECT_EQ(application->Instance, 1);
  EXPECT_EQ(application->Channel, 2);
  const NodeHandle engineData = Expanded(engineMon, {"EMS_ENGINE_DATA"});
  EXPECT_EQ(NodeDataOf<GroupNodeData>(DataSourceNodes, engineData)->GroupParameterId, 36);
  const NodeHandle ahrs = ChildNamed(AscbdRoot(), "AHRS");
  ASSERT_TRUE(DataSourceTreeExpanding(ahrs));
  EXPECT_EQ(Texts(ahrs), (std::vector<std::string>{"AHRS_NAV", "AHRS_NAV"})) << "scheduled on both buses";

  // The word counts of the Binary and Text rows fit sizes in bytes, four to a word and rounded up:
  // 6 gives 2, 8 gives 2, 12 gives 3. The remaining rows take one word, even at size 32. A
  // parameter without units is expected to read as two blanks, not as an empty string.
  const struct {
    std::vector<std::string> path;
    std::int32_t id, size, words;
    const char* datatype;
    const char* units;
    double offset, minScale, busRate;
  } leaves[] = {
      {{"ADS", "AIR_DATA_1", "ADS_SECONDARY", "ADS_CONFIG_STRAPS"}, 1108, 6, 2, "Binary", "  ", 0, 0, 100},
      {{"ADS", "AIR_DATA_1", "ADS_SECONDARY", "ADS_SW_PART_NO"}, 1106, 8, 2, "Text", "  ", 0, 0, 100},
      {{"ADS", "AIR_DATA_1", "ADS_SECONDARY", "ADS_FAULT_BITS"}, 1107, 4, 1, "Bitfield", "  ", 0, 0, 100},
      {{"ADS", "AIR_DATA_1", "ADS_PRIMARY", "ALTITUDE_BARO"}, 1001, 18, 1, "Float", "ft", -2000, -2000, 25},
      {{"ADS", "AIR_DATA_1", "ADS_PRIMARY", "MACH_NUMBER"}, 1003, 16, 1, "Float", "  ", 0, 0, 25},
      {{"EMS", "ENGINE_MON", "EMS_COUNTERS", "ENGINE_SERIAL_NO"}, 3105, 12, 3, "Text", "  ", 0, 0, 100},
      {{"EMS", "ENGINE_MON", "EMS_COUNTERS", "ENGINE_CYCLES"}, 3101, 32, 1, "Uint", "cycles", 0, 0, 100},
      {{"AHRS", "AHRS_NAV", "AHRS_SENSORS", "AHRS_BIT_RESULT"}, 2106, 2, 1, "Bitfield", "  ", 0, 0, 50},
  };
  for (const auto& c : leaves) {
    SCOPED_TRACE(c.path.back());
    const DataSourceParameter* leaf = Leaf(c.path);
    // Must be fatal, because the checks below read through the pointer.
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(FixedText(leaf->Name), c.path.back());
    EXPECT_EQ(leaf->FunctionParameterId, c.id);
    EXPECT_EQ(leaf->Size, c.size);
    EXPECT_EQ(leaf->Words, c.words);
    EXPECT_EQ(FixedText(leaf->Datatype), c.datatype);
    EXPECT_EQ(FixedText(leaf->Units), c.units);
    EXPECT_EQ(leaf->Offset, c.offset);
    EXPECT_EQ(leaf->MinScale, c.minScale);
    EXPECT_EQ(leaf->BusRate, c.busRate);
  }
}

TEST_F(EscapeDemoTreeTest, EnumerationTablesGiveEachLinkedParameterItsStateTexts) {
  EXPECT_EQ(EnumStates.Data().SetCount(), 5u);
  // Four links can reach at most four of the five sets, so a set that no parameter uses is still
  // loaded.
  EXPECT_EQ(EnumStates.Data().LinkCount(), 4u);
  // Finds the parameter's reference once, then reads the texts of values 0 to count - 1. A count
  // beyond the last defined state therefore also tests the fallback text.
  const auto states = [](std::int32_t function, std::int32_t parameter, int count) {
    std::vector<std::string> texts;
    const std::int32_t reference = FindEnumStateTexts(function, parameter);
    for (int v = 0; v < count; ++v) texts.emplace_back(EnumStates.StateText(reference, static_cast<std::uint8_t>(v)));
    return texts;
  };
  // Values 0 and 1 are defined; value 2 lies past the end and falls back to "Unknown State".
  EXPECT_EQ(states(10, 1103, 3), (std::vector<std::string>{"INHG", "HPA", "Unknown State"}));
  EXPECT_EQ(states(21, 2006, 5), (std::vector<std::string>{"ALIGN", "NORMAL", "BASIC", "DG", "FAIL"}));
  // State values may have gaps: 4 to 6 are undefined while 7 is FAULT, so texts must be matched by
  // value and not by their position in the list.
  EXPECT_EQ(states(34, 3007, 8), (std::vector<std::string>{"OFF", "START", "RUN", "SHUTDOWN", "Unknown State",
                                                           "Unknown State", "Unknown State", "FAULT"}));
  EXPECT_EQ(states(45, 4005, 3), (std::vector<std::string>{"AUTO", "MANUAL", "OFF"}));
  EXPECT_EQ(EnumStates.StateText(FindEnumStateTexts(34, 3007), 255), "Unknown State");
  EXPECT_EQ(FindEnumStateTexts(34, 3004), 0) << "a parameter that is no Enum";
  // Reference 0 stands for no enumeration and gives an empty text, unlike an undefined value of a
  // linked set, which gives "Unknown State".
  EXPECT_EQ(EnumStates.StateText(0, 1), "");
}

TEST_F(EscapeDemoTreeTest, SourceTextsAndGroupDisplayNamesComeFromTheDatabase) {
  const std::vector<std::string> sources = {"MAU1:3", "MAU2:3", "MAU1:5", "MAU1:0", "MAU2:0", "[??]"};
  for (std::int32_t id = 1; id <= 6; ++id) {
    std::string text;
    ASSERT_TRUE(GetParameterSourceText(id, text));
    EXPECT_EQ(text, sources[static_cast<std::size_t>(id - 1)]) << id;
  }
  const struct {
    std::int32_t function, parameter, instance;
    const char* name;
  } groups[] = {
      {10, 100, 1, "AIR_DATA_1\\ADS_PRIMARY"},    {10, 101, 1, "AIR_DATA_1\\ADS_SECONDARY"},
      {10, 100, 2, "AIR_DATA_2\\ADS_PRIMARY"},    {10, 101, 2, "AIR_DATA_2\\ADS_SECONDARY"},
      {21, 200, 1, "AHRS_NAV\\AHRS_ATTITUDE"},    {21, 201, 1, "AHRS_NAV\\AHRS_SENSORS"},
      {34, 301, 1, "ENGINE_MON\\EMS_COUNTERS"},   {34, 300, 1, "ENGINE_MON\\EMS_ENGINE_DATA"},
      {45, 400, 1, "FUEL_QTY\\FQMS_QUANTITY"},    {45, 400, 9, "??FQMS_QUANTITY"},
      {99, 1, 1, "??"},
  };
  for (const auto& g : groups) {
    std::string text;
    ASSERT_TRUE(GetGroupDisplayName(g.function, g.parameter, g.instance, text));
    EXPECT_EQ(text, g.name);
  }
}

TEST_F(EscapeDemoTreeTest, TheDetailsOfEngineOilPressureAreThoseOfTheReadme) {
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  const NodeHandle leaf = Expanded(AscbdRoot(), {"EMS", "ENGINE_MON", "EMS_ENGINE_DATA", "ENG_OIL_PRESS"});
  // Selecting a leaf also sets the Selected globals and ExpandedAppInstanceId checked below, from
  // the nodes above the leaf as well as from its own record.
  const std::optional<AscbdSelection> selection = SelectAscbdLeaf(leaf);
  ASSERT_TRUE(selection);
  EXPECT_EQ(SelectedFunctionId, 34);
  EXPECT_EQ(SelectedChannel, 2);
  EXPECT_EQ(SelectedInstance, 1);
  EXPECT_EQ(ExpandedAppInstanceId, 4);
  EXPECT_EQ(FixedText(SelectedParameter.Name), "ENG_OIL_PRESS");
  std::string source;
  // The selection carries application instance 4, which the source look-up turns into "MAU1:0",
  // the fourth entry of the source test above.
  ASSERT_TRUE(GetParameterSourceText(selection->application.ApplicationInstance_Id, source));
  const AscbdParameterDetails details = DescribeAscbdParameter(*selection, source);
  // The strings are in the order of the details array. The numbers agree with one another: 10 bits
  // give 1023 steps, 1023 * 0.2 = 204.6 as the upper end, and a period of 50 ms is 20 Hz.
  const std::vector<std::string> expected = {
      "ENG_OIL_PRESS", "Engine oil pressure", "Float", "psi", "0.000000", "204.600000", "10-Bits", "0.200000",
      " 50.00 ms   20.0 Hz", "34", "1", "3004", "2", "MAU1:0", "EMS\\ENGINE_MON\\EMS_ENGINE_DATA\\ENG_OIL_PRESS"};
  EXPECT_EQ(std::vector<std::string>(details.begin(), details.end()), expected);
}

}  // namespace
}  // namespace cvx::testing
