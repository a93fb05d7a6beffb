// The data-source tree's additions on the Access demo database, an FDR workbook and an A/B/C definition:
// a leaf's entry, Add Entire of a group, an application and a function with the byte-count prompt, the
// full display, roots told by identity, the pop-up captions and the drag's cursors.

#include "ui/tree/TreeAdds.h"

#include "engine/abc/AbcDefinition.h"
#include "tests/arinc/FdrWorkbookFixture.h"
#include "tests/support/MutexHeldElsewhere.h"
#include "tests/ui/BoxProbeDialogs.h"
#include "tests/ui/EscapeTreeFixture.h"
#include "tests/ui/MapEditFixture.h"
#include "ui/MainFormAccess.h"
#include "ui/tree/Arinc717TreeNodes.h"

namespace cvx::testing {
namespace {

class ScriptedBytes final : public ByteCountPrompt {
 public:
  std::optional<std::string> AskBytesToCopy(const std::string& name, std::int32_t bytes) override {
    asked.emplace_back(name, bytes);
    mutexFreeAtAsk.push_back(MutexFreeForOthers("MappedParametersMutex"));
    return answer;
  }
  std::optional<std::string> answer;
  std::vector<std::pair<std::string, std::int32_t>> asked;
  std::vector<bool> mutexFreeAtAsk;
};

class TreeAddsTest : public EscapeTreeTest {
 protected:
  TreeAddsTest() {
    MapEditing = MapEditingState{};
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    ChannelMapPeers.byteCount = &bytes_;
  }
  ~TreeAddsTest() override {
    WindowCommands = CrossWindowCommands{};
    ChannelMapPeers.byteCount = nullptr;
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
  }
  void SetUp() override {
    ASSERT_TRUE(OpenEscapeDatabase(DemoMdb()));
    ASSERT_TRUE(AddAscbdFunctionNodes(1));
  }

  // The entries' names in table order.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) names.emplace_back(FixedText(ChannelMap.Entry(i).Name));
    return names;
  }
  // The node at the path below the ASCB-D root, the nodes above it filled, itself not yet.
  static NodeHandle Node(const std::vector<std::string>& path) { return Expanded(AscbdRoot(), path); }

  RecordingMapEditView view_;
  ScriptedBytes bytes_;
};

TEST_F(TreeAddsTest, ADoubleClickedLeafBecomesAnEntryAtTheFirstFreeRow) {
  const NodeHandle n1 = Node({"EMS", "ENGINE_MON", "EMS_ENGINE_DATA", "N1_SPEED"});
  EXPECT_EQ(ParameterSelected(n1, true, view_), AddResult::Added);
  const ChannelMapEntry& entry = ChannelMap.Entry(0);
  EXPECT_EQ(FixedText(entry.Name), "1, N1_SPEED");
  EXPECT_EQ(FixedText(entry.DataType), "Float");
  EXPECT_EQ(FixedText(entry.Units), "%");
  EXPECT_EQ(FixedText(entry.Group), "MAU1:0");
  EXPECT_EQ(FixedText(entry.FullName), "EMS\\ENGINE_MON\\EMS_ENGINE_DATA\\N1_SPEED");
  EXPECT_EQ(FixedText(entry.Description), "Fan speed N1");
  EXPECT_EQ((std::vector<std::int32_t>(entry.Key, entry.Key + 4)), (std::vector<std::int32_t>{34, 1, 2, 3001}));
  EXPECT_EQ(entry.ChannelNumber, 0u);
  EXPECT_EQ(entry.SizeInWords, 1);
  EXPECT_EQ(entry.Rate, 50);
  EXPECT_EQ(entry.Maximum, 163.83);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_EQ(view_.selectedPaths, std::vector<std::string>{"EMS\\ENGINE_MON\\EMS_ENGINE_DATA\\N1_SPEED"});
  EXPECT_EQ(view_.shown, 1);

  view_.visibleRows = 1;
  ASSERT_EQ(ParameterSelected(Node({"ADS", "AIR_DATA_2", "ADS_PRIMARY", "ALTITUDE_BARO"}), true, view_),
            AddResult::Added);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1, N1_SPEED", "2, ALTITUDE_BARO"}));
  EXPECT_EQ(FixedText(ChannelMap.Entry(1).Group), "MAU2:3");
  EXPECT_EQ(ChannelGrid.CellText(2, GridColumn::Name), "2, ALTITUDE_BARO");
  EXPECT_EQ(view_.topRows, (std::vector<int>{1, 2})) << "the second row scrolls into a one-row grid";
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(TreeAddsTest, AddEntireGroupFillsACollapsedGroupAndAddsEveryParameterInNameOrder) {
  const NodeHandle group = Node({"EMS", "ENGINE_MON", "EMS_ENGINE_DATA"});
  ASSERT_TRUE(DataSourceNodes.HasOnlyTempChild(group));
  AddEntireClick(group, view_);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1, ENG_CHIP_DETECT", "1, ENG_DATA_VALID", "1, ENG_FUEL_FLOW",
                                               "1, ENG_ITT", "1, ENG_OIL_PRESS", "1, ENG_OIL_PRESS_STATUS",
                                               "1, ENG_OIL_TEMP", "1, ENG_STATE", "1, N1_SPEED", "1, N2_SPEED"}));
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(ChannelMap.Entry(i).ChannelNumber, static_cast<std::uint32_t>(i));
  EXPECT_EQ(ChannelGrid.CellText(10, GridColumn::Name), "1, N2_SPEED");
  EXPECT_EQ(view_.shown, 1) << "one rebuild at the end";
  EXPECT_EQ(cursor_.shown, cursor_.restored);
}

TEST_F(TreeAddsTest, AddEntireFunctionAsksTheByteCountOfAThreeWordTextAndGoesOnWhenItIsClosed) {
  bytes_.answer = "8";
  AddEntireClick(Node({"EMS"}), view_);
  ASSERT_EQ(bytes_.asked.size(), 1u);
  EXPECT_EQ(bytes_.asked[0], std::make_pair(std::string("ENGINE_SERIAL_NO"), 12));
  ASSERT_EQ(ChannelMap.Count(), 15);
  EXPECT_EQ(Names().front(), "1, ENGINE_CYCLES") << "the groups in name order: EMS_COUNTERS first";
  EXPECT_EQ(FixedText(ChannelMap.Entry(2).Name), "1, ENGINE_SERIAL_NO");
  EXPECT_EQ(ChannelMap.Entry(2).SizeInWords, 2);
  EXPECT_EQ(ChannelMap.Entry(3).ChannelNumber, 4u);
  EXPECT_EQ(ChannelGrid.CellText(4, GridColumn::Name), "| multi-word");

  ClearChannelMap();
  BuildChannelGrid();
  bytes_.answer.reset();
  AddEntireClick(Node({"EMS", "ENGINE_MON"}), view_);
  EXPECT_EQ(ChannelMap.Count(), 14) << "the closed prompt skips that parameter only";

  ClearChannelMap();
  BuildChannelGrid();
  AddEntireClick(Node({"ADS", "AIR_DATA_1"}), view_);
  ASSERT_EQ(ChannelMap.Count(), 16);
  EXPECT_EQ(FixedText(ChannelMap.Entry(8).Name), "1, ADS_CONFIG_STRAPS");
  EXPECT_EQ(ChannelMap.Entry(8).SizeInWords, 2) << "two words ask nothing";
  EXPECT_EQ(bytes_.asked.size(), 2u);
}

TEST_F(TreeAddsTest, AddEntireStopsAtTheFirstFullDisplay) {
  AppendOneWordEntries(16382);
  AddEntireClick(Node({"EMS", "ENGINE_MON", "EMS_ENGINE_DATA"}), view_);
  EXPECT_EQ(ChannelMap.Count(), 16384);
  EXPECT_EQ(FixedText(ChannelMap.Entry(16383).Name), "1, ENG_DATA_VALID");
  const auto messages = dialogs_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Parameter display is full");
  EXPECT_EQ(messages[0].caption, "Corvexanth ASCB");
  EXPECT_EQ(messages[0].icon, DialogIcon::None);
}

// Add Entire keeps the map's mutex from one parameter to the next; the formatter must never wait on the
// operator behind it.
TEST_F(TreeAddsTest, AddEntireAsksTheByteCountAndShowsTheFullDisplayWithTheMutexFree) {
  bytes_.answer = "8";
  AddEntireClick(Node({"EMS"}), view_);
  EXPECT_EQ(bytes_.mutexFreeAtAsk, std::vector<bool>{true});
  EXPECT_TRUE(MutexFreeForOthers("MappedParametersMutex")) << "let go at the end";

  ClearChannelMap();
  AppendOneWordEntries(16382);
  std::vector<bool> freeAtBox;
  BoxProbeDialogs probe(dialogs_, [&freeAtBox] { freeAtBox.push_back(MutexFreeForOthers("MappedParametersMutex")); });
  AddEntireClick(Node({"EMS", "ENGINE_MON", "EMS_ENGINE_DATA"}), view_);
  EXPECT_EQ(ChannelMap.Count(), 16384);
  EXPECT_EQ(freeAtBox, std::vector<bool>{true});
}

TEST_F(TreeAddsTest, RootsAreToldByIdentityNotByText) {
  static std::vector<std::string> opened;
  opened.clear();
  const auto root = [](DataSourceRoot r) { return DataSourceNodes.Root(r); };
  EXPECT_EQ(ParameterSelected(root(DataSourceRoot::Arinc429), true, view_), AddResult::NotAdded);
  EXPECT_TRUE(opened.empty()) << "no add window yet";
  WindowCommands.showAddArinc429Parameter = [] { opened.emplace_back("ARINC-429"); };
  WindowCommands.showAddAnalogForm = [] { opened.emplace_back("ANALOG INPUT"); };
  ParameterSelected(root(DataSourceRoot::Arinc429), true, view_);
  ParameterSelected(root(DataSourceRoot::Analog), true, view_);
  ParameterSelected(root(DataSourceRoot::Arinc717), true, view_);
  // An ASCB-D function and a leaf-level node named like the roots.
  const NodeHandle named = DataSourceNodes.AddChild(AscbdRoot(), "ARINC-429", 1, FunctionNodeData{99});
  ParameterSelected(named, true, view_);
  ParameterSelected(DataSourceNodes.AddChild(Node({"EMS", "ENGINE_MON", "EMS_ENGINE_DATA"}), "ANALOG INPUT", 4, {}),
                    true, view_);
  ParameterSelected(Node({"EMS", "ENGINE_MON", "EMS_ENGINE_DATA"}), true, view_);
  EXPECT_EQ(opened, (std::vector<std::string>{"ARINC-429", "ANALOG INPUT"}));
  EXPECT_EQ(ChannelMap.Count(), 0);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(TreeAddsTest, ThePopUpCaptionsAndTheDragCursorsFollowRootAndLevel) {
  const NodeHandle leaf = Node({"EMS", "ENGINE_MON", "EMS_ENGINE_DATA", "N1_SPEED"});
  const struct {
    const char* what;
    NodeHandle node;
    std::optional<std::string_view> caption;
    DragCursor cursor;
  } cases[] = {
      {"ASCB-D root", AscbdRoot(), "Search ...", DragCursor::Refused},
      {"function", Node({"EMS"}), "Add Entire Function", DragCursor::MultiItem},
      {"application", Node({"EMS", "ENGINE_MON"}), "Add Entire Applicaton", DragCursor::MultiItem},
      {"group", Node({"EMS", "ENGINE_MON", "EMS_ENGINE_DATA"}), "Add Entire Group", DragCursor::MultiItem},
      {"leaf", leaf, std::nullopt, DragCursor::SingleItem},
      {"ARINC-717 root", DataSourceNodes.Root(DataSourceRoot::Arinc717), std::nullopt, DragCursor::Refused},
      {"A/B/C side", DataSourceNodes.Child(DataSourceNodes.Root(DataSourceRoot::Abc), 0), std::nullopt,
       DragCursor::Refused},
      {"ARINC-429 root", DataSourceNodes.Root(DataSourceRoot::Arinc429), std::nullopt, DragCursor::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AddEntireCaption(c.node), c.caption);
    EXPECT_EQ(AddEntireEnabled(c.node), c.caption && c.node != AscbdRoot());
    EXPECT_EQ(ChannelGridDragOver(c.node), c.cursor);
  }
  WindowCommands.showAscbSearchForm = [] {};
  EXPECT_TRUE(AddEntireEnabled(AscbdRoot())) << "once the search window is there";

  // A dropped root adds nothing, a leaf itself, any other node everything below it.
  ChannelGridDragDrop(AscbdRoot(), view_);
  EXPECT_EQ(ChannelMap.Count(), 0);
  ChannelGridDragDrop(leaf, view_);
  EXPECT_EQ(Names(), std::vector<std::string>{"1, N1_SPEED"});
  ChannelGridDragDrop(Node({"AHRS", "AHRS_NAV", "AHRS_SENSORS"}), view_);
  EXPECT_EQ(ChannelMap.Count(), 8);
  EXPECT_EQ(view_.shown, 2);
}

TEST_F(TreeAddsTest, Arinc717AndAbcLeavesGoInThroughTheirOwnAdditions) {
  class Sheet final : public Arinc717SetupSheet {
   public:
    const DbConnection* OpenConnection() override {
      return connection.IsOpen() || connection.Open(path) ? &connection : nullptr;
    }
    std::string ChosenSheet() const override { return "FDR$"; }
    std::string path;
    DbConnection connection;
  } sheet;
  sheet.path = folder_.Root() + "/fdr.xlsx";
  ASSERT_TRUE(BuildFdrWorkbook(R"({"sheets": [{"name": "FDR", "rows": [
      {"Word": 1, "FQLApplicationName": "FDAU", "GroupName": "ENGINE", "FQLParameterName": "N1_LEFT",
       "Resolution": 0.05, "PDDDataType": "BNR", "Units": "%RPM"},
      {"Word": 2, "FQLApplicationName": "FDAU", "GroupName": "FLIGHT", "FQLParameterName": "ALTITUDE",
       "Resolution": 4, "PDDDataType": "BCD", "Units": "ft"}]}]})",
                               sheet.path));
  SetArinc717SetupSheet(&sheet);
  const NodeHandle arinc717 = DataSourceNodes.Root(DataSourceRoot::Arinc717);
  ASSERT_TRUE(DataSourceTreeExpanding(arinc717));
  AddEntireClick(ChildNamed(arinc717, "FDAU"), view_);
  SetArinc717SetupSheet(nullptr);
  ASSERT_EQ(Names(), (std::vector<std::string>{" A717: N1_LEFT", " A717: ALTITUDE"}));
  EXPECT_EQ(FixedText(ChannelMap.Entry(0).FullName), "FDAU\\ENGINE\\N1_LEFT");
  EXPECT_EQ(FixedText(ChannelMap.Entry(1).Units), "ft");

  AbcDefinitions.Install(ReadAbcDefinitionText("BUS,LEFT SIDE,0\nMESSAGE,ADC1,,,20,,,,,8\n"
                                               "VAR,ALT,,ADC1,FT,1,4,12,BNR,0,2.5,0\n",
                                               "test.csv")
                             .definition);
  const NodeHandle left = DataSourceNodes.Child(DataSourceNodes.Root(DataSourceRoot::Abc), 0);
  ASSERT_TRUE(DataSourceTreeExpanding(left));
  const NodeHandle adc = ChildNamed(left, "ADC1");
  ASSERT_TRUE(DataSourceTreeExpanding(adc));
  EXPECT_EQ(ParameterSelected(ChildNamed(adc, "ALT"), true, view_), AddResult::Added);
  AbcDefinitions.Clear();
  EXPECT_EQ(Names().back(), "LEFT SIDE\\ADC1\\ALT");
  EXPECT_EQ(view_.topRows.back(), 1);
}

}  // namespace
}  // namespace cvx::testing
