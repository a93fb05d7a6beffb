// The ASCB parameter search without its window: the demo database's searches with their paths and
// handles, the grid's rows across searches, the walk that fills the tree and what it refuses to walk,
// the additions of Add All, the double click and the pop-up, and the pattern and column rules.

#include "ui/search/AscbParameterSearch.h"

#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "tests/ui/EscapeTreeFixture.h"
#include "tests/ui/MapEditFixture.h"

namespace cvx::testing {
namespace {

// The base supplies the database, the dialogs and the cursor counts. What the fixture itself must
// manage is the map-editing state, the channel map and the grid: these are globals shared with the
// other tests, so the constructor empties them before each test and the destructor empties map and
// grid again.
class AscbParameterSearchTest : public EscapeTreeTest {
 protected:
  AscbParameterSearchTest() {
    MapEditing = MapEditingState{};
    // The map is emptied before the grid, because the grid takes its rows from the map it is reset
    // with.
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
  }
  ~AscbParameterSearchTest() override {
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
  }
  // A failed ASSERT in here returns from this helper and not from the test, which then goes on
  // with a missing or empty tree; the first failure reported is the one to look at.
  void OpenDemo() {
    ASSERT_TRUE(OpenEscapeDatabase(DemoMdb()));
    ASSERT_TRUE(AddAscbdFunctionNodes(1));
  }

  // "path (handle)" of every row that holds a result.
  std::vector<std::string> Hits() const {
    std::vector<std::string> hits;
    // Row 0 is the header, so results start at row 1 and RowCount() is one more than the last
    // result row.
    for (int row = 1; row < search_.RowCount(); ++row) {
      const SearchResultRow& r = search_.Row(row);
      // Node 0 marks a blank row. The test is needed because a search without a hit blanks the
      // rows but keeps their count.
      if (r.node != 0) hits.push_back(r.path + " (" + r.handle + ")");
    }
    return hits;
  }
  static std::vector<std::string> EntryNames() {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) names.emplace_back(FixedText(ChannelMap.Entry(i).Name));
    return names;
  }

  AscbParameterSearch search_;
  RecordingMapEditView view_;
};

TEST_F(AscbParameterSearchTest, TheDemoDatabasesSearchesFindTheirParametersWithHandles) {
  OpenDemo();
  const std::string ems = "EMS\\ENGINE_MON\\EMS_ENGINE_DATA\\";
  const std::string attitude = "AHRS\\AHRS_NAV\\AHRS_ATTITUDE\\";
  const std::string secondary = "ADS\\AIR_DATA_1\\ADS_SECONDARY\\";
  // count is the full number of hits, while first holds just the leading ones: the "valid" case
  // names 4 of its 7. The cases also show what is matched: "ads_secondary" hits ADS_MODE through
  // its group, so the whole path counts and letter case does not, and the ? in "N?_SPEED" stands
  // for the 1 and the 2.
  const struct {
    const char* typed;
    std::size_t count;
    std::vector<std::string> first;
  } cases[] = {
      {"oil", 3,
       {ems + "ENG_OIL_PRESS (34.1.2.3004)", ems + "ENG_OIL_PRESS_STATUS (34.1.2.3010)",
        ems + "ENG_OIL_TEMP (34.1.2.3005)"}},
      {"N?_SPEED", 2, {ems + "N1_SPEED (34.1.2.3001)", ems + "N2_SPEED (34.1.2.3002)"}},
      // The application scheduled on both buses gives its parameters twice.
      {"PITCH", 2, {attitude + "PITCH_ANGLE (21.1.1.2001)", attitude + "PITCH_ANGLE (21.1.1.2001)"}},
      {"  valid ", 7,
       {"ADS\\AIR_DATA_1\\ADS_PRIMARY\\ADS_PRIMARY_VALID (10.1.1.1006)",
        "ADS\\AIR_DATA_2\\ADS_PRIMARY\\ADS_PRIMARY_VALID (10.2.1.1006)", attitude + "ATTITUDE_VALID (21.1.1.2005)",
        attitude + "HEADING_VALID (21.1.1.2008)"}},
      {"ads_secondary", 16,
       {secondary + "ADS_CONFIG_STRAPS (10.1.1.1108)", secondary + "ADS_FAULT_BITS (10.1.1.1107)",
        secondary + "ADS_MODE (10.1.1.1104)", secondary + "ADS_SW_PART_NO (10.1.1.1106)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(search_.GoButtonClick(c.typed));
    const std::vector<std::string> hits = Hits();
    // This has to be an ASSERT, since the next line steps first.size() elements into hits and
    // would run past the end of a shorter result.
    ASSERT_EQ(hits.size(), c.count);
    EXPECT_EQ(std::vector<std::string>(hits.begin(), hits.begin() + static_cast<long>(c.first.size())), c.first);
    EXPECT_EQ(search_.RowCount(), static_cast<int>(c.count) + 1) << "the grid ends at the last hit";
    EXPECT_TRUE(search_.AddAllEnabled());
  }
  // The walk filled the whole tree as expansions would: 77 leaves, AHRS's twice.
  EXPECT_EQ(AscbdOutline().size(), 10u);
  // Each hourglass shown has to be taken down again, however many fills the walk needed.
  EXPECT_EQ(cursor_.shown, cursor_.restored);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

// The three searches build on one another: the grid goes from its starting size up to 1101 rows,
// down to 6, and then stays at 6 without results, so their order matters.
TEST_F(AscbParameterSearchTest, RowsGrowPastTheFirstThousandShrinkToTheHitsAndAreClearedWhenNothingMatches) {
  ASSERT_TRUE(OpenEscapeDatabase(Builder("generated", R"({"base": "generated", "generate": {"parameters": 1100}})")));
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  EXPECT_EQ(search_.RowCount(), kSearchGridRows);
  EXPECT_FALSE(search_.AddAllEnabled());
  EXPECT_EQ(search_.Row(1023).node, 0u);

  ASSERT_TRUE(search_.GoButtonClick("p"));
  EXPECT_EQ(search_.RowCount(), 1101);
  // Names are ordered as text and not as numbers, so P9_9 comes after a name such as P9_23 and
  // ends the list.
  EXPECT_EQ(search_.Row(1100).path, "F101\\A1\\G9\\P9_9") << "groups and parameters in name order";
  EXPECT_NE(search_.Row(1100).node, 0u);

  // Enter runs the same search as the button. The typed text may sit anywhere in the path, so P3_2
  // also finds P3_20 to P3_23.
  ASSERT_TRUE(search_.SearchStringEditEnter("P3_2"));
  EXPECT_EQ(Hits(), (std::vector<std::string>{"F101\\A1\\G3\\P3_2 (101.1.1.3002)", "F101\\A1\\G3\\P3_20 (101.1.1.3020)",
                                              "F101\\A1\\G3\\P3_21 (101.1.1.3021)", "F101\\A1\\G3\\P3_22 (101.1.1.3022)",
                                              "F101\\A1\\G3\\P3_23 (101.1.1.3023)"}));
  EXPECT_EQ(search_.RowCount(), 6);

  // The return value says that a search ran, not that it found something; it is true here with no
  // hit at all.
  ASSERT_TRUE(search_.GoButtonClick("no such parameter"));
  EXPECT_EQ(search_.RowCount(), 6) << "no hit keeps the row count";
  for (int row = 1; row < 6; ++row) {
    EXPECT_EQ(search_.Row(row).node, 0u);
    EXPECT_EQ(search_.Row(row).path, "");
    EXPECT_EQ(search_.Row(row).handle, "");
  }
  EXPECT_FALSE(search_.AddAllEnabled());
}

// Button and Enter differ for an empty text: both return false, but the button alone shows a box.
// The second half shows that the missing root is checked before the text.
TEST_F(AscbParameterSearchTest, AnEmptyTextAsksForOneOnlyFromTheButtonAndATreeWithoutRootIsNotSearched) {
  OpenDemo();
  EXPECT_FALSE(search_.SearchStringEditEnter(""));
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_FALSE(search_.GoButtonClick(""));
  const auto messages = dialogs_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "No search string entered.");
  EXPECT_EQ(messages[0].caption, "Corvexanth");
  EXPECT_EQ(messages[0].icon, DialogIcon::Error);

  DataSourceNodes.Clear();
  const int hourglasses = cursor_.shown;
  // With a root this call would bring a second box. The root is tested first, so the message count
  // below stays at 1.
  EXPECT_FALSE(search_.GoButtonClick(""));
  EXPECT_FALSE(search_.GoButtonClick("oil"));
  EXPECT_EQ(dialogs_.Messages().size(), 1u);
  // The refusal comes before the hourglass, so a search that is not run leaves the cursor alone.
  EXPECT_EQ(cursor_.shown, hourglasses);
}

// Counting hourglasses tells a walk that queried from one that did not: the search shows one of
// its own, and a fill adds another.
TEST_F(AscbParameterSearchTest, PlaceholdersAreNotWalkedAndAFailedFillEndsTheWalkWithOneBox) {
  ASSERT_TRUE(OpenEscapeDatabase(DemoMdb()));
  // No configuration chosen: the root holds only its placeholder.
  const int hourglasses = cursor_.shown;
  ASSERT_TRUE(search_.GoButtonClick("oil"));
  EXPECT_EQ(cursor_.shown - hourglasses, 1) << "the search's own hourglass, no query";
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_FALSE(search_.AddAllEnabled());

  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  // ADS is filled while the database is still open, so the later walk gets through this level
  // without a query and first needs one at an application below it.
  ASSERT_TRUE(DataSourceTreeExpanding(ChildNamed(AscbdRoot(), "ADS")));
  CloseEscapeDatabase();
  const int before = cursor_.shown;
  // The search still returns true although its walk broke off; the failure is reported by the box
  // and by the empty result.
  ASSERT_TRUE(search_.GoButtonClick("a"));
  ASSERT_EQ(dialogs_.Messages().size(), 1u) << "the first application left unfilled ends the walk";
  EXPECT_EQ(dialogs_.Messages()[0].text, "No ESCAPE database is open.");
  EXPECT_TRUE(Hits().empty());
  // One hourglass belongs to the search and one to the single fill that failed. A walk that went
  // on to the next application would show more.
  EXPECT_EQ(cursor_.shown - before, 2);
  EXPECT_EQ(cursor_.shown, cursor_.restored);
}

TEST_F(AscbParameterSearchTest, AddAllAddsEveryHitInRowOrderDuplicatesTooThenRebuildsTheGridOnce) {
  OpenDemo();
  ASSERT_TRUE(search_.GoButtonClick("PITCH"));
  search_.AddAllButtonClick(view_);
  EXPECT_EQ(EntryNames(), (std::vector<std::string>{"1, PITCH_ANGLE", "1, PITCH_ANGLE"}));
  ASSERT_TRUE(search_.GoButtonClick("oil"));
  search_.AddAllButtonClick(view_);
  // The second Add All appends behind the first: 2 entries for PITCH and 3 for oil make 5, so
  // entry 2 is the first oil hit and entry 4 the last.
  ASSERT_EQ(ChannelMap.Count(), 5);
  EXPECT_EQ(FixedText(ChannelMap.Entry(2).FullName), "EMS\\ENGINE_MON\\EMS_ENGINE_DATA\\ENG_OIL_PRESS");
  // The key holds the four numbers of the handle, here 34.1.2.3005.
  EXPECT_EQ((std::vector<std::int32_t>(ChannelMap.Entry(4).Key, ChannelMap.Entry(4).Key + 4)),
            (std::vector<std::int32_t>{34, 1, 2, 3005}));
  EXPECT_EQ(ChannelGrid.CellText(5, GridColumn::Name), "1, ENG_OIL_TEMP");
  EXPECT_EQ(ChannelGrid.CellText(5, GridColumn::DataType), "Float") << "rebuilt, not only the names";
  EXPECT_EQ(view_.shown, 2) << "one rebuild for each Add All";
  // One path is recorded for each added entry, over both calls, whereas the rebuilds counted above
  // come once for each call.
  EXPECT_EQ(view_.selectedPaths.size(), 5u);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
}

TEST_F(AscbParameterSearchTest, TheDoubleClickAddsOneSelectedRowAndThePopUpTheSelectionEachRebuildingTheGrid) {
  OpenDemo();
  ASSERT_TRUE(search_.GoButtonClick("valid"));
  // Row 3 of the "valid" results is ATTITUDE_VALID. The double click acts on the selection it is
  // given, and top and bottom must be the same row.
  search_.ChannelGridDblClick({3, 3}, view_);
  EXPECT_EQ(EntryNames(), std::vector<std::string>{"1, ATTITUDE_VALID"});
  search_.ChannelGridDblClick({3, 4}, view_);
  EXPECT_EQ(ChannelMap.Count(), 1) << "a range is no double-clicked row";
  EXPECT_EQ(view_.shown, 2) << "rebuilt also when nothing was added";

  // Rows 5 to 7 add three entries to the one already there, which makes 4; the last of them comes
  // from row 7.
  search_.AddtoMainDisplay1Click({5, 7}, view_);
  ASSERT_EQ(ChannelMap.Count(), 4);
  EXPECT_EQ(ChannelGrid.CellText(4, GridColumn::Name), "1, ENG_DATA_VALID");
  EXPECT_EQ(ChannelGrid.CellText(4, GridColumn::DataType), "FlagStatus") << "the pop-up's additions are rebuilt too";
  EXPECT_EQ(view_.shown, 3);
  // A default selection means that no row is selected, so nothing is added.
  search_.AddtoMainDisplay1Click({}, view_);
  EXPECT_EQ(ChannelMap.Count(), 4);
}

// The function returns whether the pop-up may open and changes the selection through its
// reference, so each case checks both.
TEST_F(AscbParameterSearchTest, TheRightButtonSelectsARowOutsideTheSelectionAndOpensThePopUpOnResultsOnly) {
  OpenDemo();
  // The 16 hits fill rows 1 to 16, which makes row 17 the first one below the grid.
  ASSERT_TRUE(search_.GoButtonClick("ads_secondary"));
  const struct {
    const char* what;
    int row;
    GridSelection before, after;
    bool popup;
  } cases[] = {
      {"inside the selection", 3, {2, 5}, {2, 5}, true},
      {"outside it", 7, {2, 5}, {7, 7}, true},
      {"without a selection", 1, {}, {1, 1}, true},
      {"the header", 0, {2, 5}, {2, 5}, false},
      {"below the rows", 17, {2, 5}, {2, 5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because the call writes to its argument and the table is const.
    GridSelection selection = c.before;
    EXPECT_EQ(search_.ChannelGridMouseDown(c.row, selection), c.popup);
    EXPECT_EQ(selection.top, c.after.top);
    EXPECT_EQ(selection.bottom, c.after.bottom);
  }
  ASSERT_TRUE(search_.GoButtonClick("no such parameter"));
  GridSelection selection{1, 2};
  EXPECT_FALSE(search_.ChannelGridMouseDown(4, selection)) << "rows without results";
  // The blank row is selected even though the pop-up is refused: the selection follows a click on
  // an existing row, the pop-up needs a result in it.
  EXPECT_EQ(selection.top, 4);
}

TEST_F(AscbParameterSearchTest, AddAllStopsAtTheFirstFullDisplay) {
  OpenDemo();
  // This leaves room for two of the seven hits: 16382 + 2 = 16384. The third meets the full
  // display, and a loop that did not stop there would show five boxes instead of one.
  AppendOneWordEntries(16382);
  ASSERT_TRUE(search_.GoButtonClick("valid"));
  search_.AddAllButtonClick(view_);
  EXPECT_EQ(ChannelMap.Count(), 16384);
  const auto messages = dialogs_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Parameter display is full");
}

// These two functions need neither tree nor database, so the test uses no fixture.
TEST(AscbSearchRulesTest, ThePatternIsTheTrimmedTextBetweenStarsInEightBitsAndTheColumnsFillTheWidth) {
  EXPECT_EQ(SearchPattern(" \toil  "), "*oil*");
  EXPECT_EQ(SearchPattern("   "), "**");
  EXPECT_EQ(SearchPattern("\xC3\x9C"), "*\xDC*") << "U+00DC in Windows-1252";
  // Two stars around 200 characters make 202, more than the limit. The cut is made at the end, so
  // the opening star survives.
  const std::string pattern = SearchPattern(std::string(200, 'x'));
  EXPECT_EQ(pattern.size(), kSearchPatternLength);
  EXPECT_EQ(pattern.front(), '*');
  EXPECT_EQ(pattern.back(), 'x') << "the closing star is cut with the rest";

  EXPECT_EQ(SearchColumnWidths(300), (std::array<int, 3>{50, 250, 125})) << "never below the first widths";
  // The first widths add up to 50 + 250 + 125 = 425, leaving 9 pixels: one each for name and
  // handle, and the other 7 for the name.
  EXPECT_EQ(SearchColumnWidths(434), (std::array<int, 3>{50, 258, 126})) << "a pixel pair, then seven to the name";
  // 425 is the exact sum of the first widths, and 426 and 427 leave one and two pixels over, where
  // a rounding slip would show as a gap or an overrun.
  for (const int width : {425, 426, 427, 800, 1333}) {
    SCOPED_TRACE(width);
    const std::array<int, 3> widths = SearchColumnWidths(width);
    EXPECT_EQ(widths[0], 50);
    EXPECT_EQ(widths[0] + widths[1] + widths[2], width);
  }
}

}  // namespace
}  // namespace cvx::testing
