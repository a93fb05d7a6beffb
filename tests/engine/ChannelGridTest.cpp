/*
 * These tests add entries to the global channel map and read back what the grid shows for them:
 * cell texts, the entry behind a row, display rows and the count of rows used. Row 0 holds the
 * headings, so the first entry row is row 1. Where a test edits an entry directly, it rebuilds the
 * grid before it looks at the rows. Two tests take a snapshot of the rows, rebuild and compare, so
 * that rows kept up step by step are held to the rebuilt ones. The last test checks the column
 * width calculation by itself.
 */
#include "engine/channels/ChannelGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LastSettings.h"
#include "tests/engine/ChannelMapFixture.h"

namespace cvx {
namespace {

using testing::AddAscbd;
using testing::AscbdParameter;
using testing::ChannelMapTest;

// Reads the columns in the numeric order of GridColumn, so a position in the result is the
// column's enum value.
std::vector<std::string> RowTexts(int row) {
  std::vector<std::string> texts;
  for (int c = 0; c < kGridColumnKinds; ++c) texts.push_back(ChannelGrid.CellText(row, static_cast<GridColumn>(c)));
  return texts;
}

// Everything a view or the formatter can ask of the rows.
struct RowsSnapshot {
  std::vector<std::vector<std::string>> texts;
  std::vector<int> entries, displayRows;
  int rowsUsed = 0;
  bool operator==(const RowsSnapshot&) const = default;
};

// Two snapshots are equal only if the texts, the entry numbers, the display rows and the used-row
// count all match, since the defaulted comparison goes through every member.
RowsSnapshot Snapshot() {
  RowsSnapshot s;
  for (int row = 0; row < ChannelGrid.RowCount(); ++row) {
    s.texts.push_back(RowTexts(row));
    s.entries.push_back(ChannelGrid.EntryOfRow(row));
    s.displayRows.push_back(ChannelGrid.DisplayRowOfRow(row));
  }
  s.rowsUsed = ChannelGrid.ChannelGridRowsUsed();
  return s;
}

TEST_F(ChannelMapTest, AMultiWordEntryFillsContinuationRowsAndTheNextRowCountsOn) {
  // Ten one-word entries take rows 1 to 10 and channels 0 to 9, which puts BLOCK on row 11 with
  // channel 10.
  for (int i = 0; i < 10; ++i) AddAscbd(AscbdParameter("P" + std::to_string(i), "Float", i));
  ASSERT_EQ(AddAscbd(AscbdParameter("BLOCK", "Binary", 50, 3)), 11);
  EXPECT_EQ(ChannelMap.Entry(10).ChannelNumber, 10u);
  EXPECT_EQ(RowTexts(11), (std::vector<std::string>{"10", "1, BLOCK", "Binary", "", " ", " ", " "}));
  EXPECT_EQ(RowTexts(12), (std::vector<std::string>{"11", "| multi-word", "|-- EXP of CHN: 10", " ", " ", " ", " "}));
  EXPECT_EQ(RowTexts(13), (std::vector<std::string>{"12", "| multi-word", "|-- EXP of CHN: 10", " ", " ", " ", " "}));
  EXPECT_EQ(RowTexts(14), (std::vector<std::string>{"13", " ", " ", " ", " ", " ", " "}));
  EXPECT_EQ(ChannelGrid.EntryOfRow(13), 10);
  EXPECT_TRUE(ChannelGrid.IsFirstRowOfEntry(11));
  EXPECT_FALSE(ChannelGrid.IsFirstRowOfEntry(12));
  EXPECT_EQ(ChannelGrid.EntryOfRow(14), -1);
  // One heading row, ten single rows and three rows for BLOCK make 14.
  EXPECT_EQ(ChannelGrid.ChannelGridRowsUsed(), 14);
  EXPECT_EQ(ChannelGrid.EntryDisplayRows(10).first, 11);
  EXPECT_EQ(ChannelGrid.EntryDisplayRows(10).count, 3);
  EXPECT_EQ(RowTexts(0)[6], "Group Status");
}

TEST_F(ChannelMapTest, BlankRowsShowEveryChannelAtItsOwnRow) {
  LastSettings.MiscFlags |= kMiscInsertBlankRows;
  AddAscbd(AscbdParameter("FIVE", "Float", 1));
  // The channel is edited behind the grid's back, so the rebuild below is what moves FIVE to its
  // new row.
  ChannelMap.EditEntry(0).ChannelNumber = 5;
  BuildChannelGrid();
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(RowTexts(row), (std::vector<std::string>{std::to_string(row - 1), " ", " ", " ", " ", " ", " "}));
    EXPECT_EQ(ChannelGrid.EntryOfRow(row), -1);
  }
  // Channel 5 sits on row 6 because of the heading row. The five blank rows before it are not
  // counted: its display row is 1 and the rows used are 2, the heading and FIVE.
  EXPECT_EQ(ChannelGrid.CellText(6, GridColumn::Name), "1, FIVE");
  EXPECT_EQ(ChannelGrid.DisplayRowOfRow(6), 1);
  EXPECT_EQ(ChannelGrid.ChannelGridRowsUsed(), 2);
  // The first free row is a blank one, at its own channel.
  ASSERT_TRUE(AddAnalogChannelToMap(AnalogChannelToAdd{}));
  // The new entry takes channel 0 and sorts ahead of FIVE, which becomes entry 1 but stays on row
  // 6.
  EXPECT_EQ(ChannelMap.Entry(0).ChannelNumber, 0u);
  EXPECT_EQ(ChannelGrid.EntryOfRow(1), 0);
  EXPECT_EQ(ChannelGrid.EntryOfRow(6), 1);
}

TEST_F(ChannelMapTest, RowsStayInsideTheGridWhateverTheEntriesSay) {
  LastSettings.MiscFlags |= kMiscInsertBlankRows;
  AddAscbd(AscbdParameter("LOST", "Float", 1));
  AddAscbd(AscbdParameter("WIDE", "Binary", 2));
  ChannelMap.EditEntry(0).ChannelNumber = kUnassignedChannel;
  ChannelMap.EditEntry(1).SizeInWords = 1 << 30;
  // The sort puts the unassigned LOST last, so WIDE becomes entry 0. WIDE has channel 1 and
  // therefore starts at row 2, and its huge word count is cut to the rows from there to the end of
  // the grid.
  SortChannelMap();
  BuildChannelGrid();
  EXPECT_EQ(ChannelGrid.FirstRowOfEntry(0), 2);
  EXPECT_EQ(ChannelGrid.EntryDisplayRows(0).count, kChannelGridRowCount - 2);
  EXPECT_EQ(ChannelGrid.FirstRowOfEntry(1), 0) << "no room left for it";
  EXPECT_EQ(ChannelGrid.ChannelGridRowsUsed(), kChannelGridRowCount - 1);
}

TEST_F(ChannelMapTest, NameColumnFollowsTheNameDisplayFormat) {
  AddAscbd(AscbdParameter("ALT", "Float", 1));
  // Odd formats show the full path instead of the short name, and formats 2 and 3 put the group in
  // brackets before it. No rebuild follows a change of format, so the cell text has to follow the
  // setting when it is read.
  const char* expected[] = {"1, ALT", "FMS\\ADC1\\AirData\\ALT", "[AirData] 1, ALT", "[AirData] FMS\\ADC1\\AirData\\ALT"};
  for (int format = 0; format < 4; ++format) {
    LastSettings.NameDisplayFormat = format;
    EXPECT_EQ(ChannelGrid.CellText(1, GridColumn::Name), expected[format]) << format;
  }
}

// A long run of additions updates the rows as it goes; they must be exactly what a rebuild makes.
TEST_F(ChannelMapTest, RowsKeptUpByAdditionsEqualARebuild) {
  for (const bool blankRows : {false, true}) {
    SCOPED_TRACE(blankRows);
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    LastSettings.MiscFlags = blankRows ? kMiscInsertBlankRows : 0;
    for (int i = 0; i < 40; ++i) {
      // Word counts run 1, 2, 3 and over again, so the rows hold single entries and entries with
      // continuation rows side by side.
      AddAscbdParameterToMap(AscbdParameter("P" + std::to_string(i), "Binary", i, 1 + i % 3), 1 + i % 3);
      SortChannelMap();
      RefreshChannelNameColumn();
      if (i == 20) {
        // A deleted entry leaves a gap that the next addition fills.
        DeleteMapEntry(5);
      }
    }
    // The snapshot has to come before the rebuild, which replaces the rows under test.
    const RowsSnapshot kept = Snapshot();
    BuildChannelGrid();
    EXPECT_TRUE(kept == Snapshot());
  }
}

// A grid cleared, or rebuilt for a shorter map, keeps nothing of the longer map before it.
TEST_F(ChannelMapTest, AGridClearedOrRebuiltShorterShowsNoRowOfTheMapBefore) {
  for (const bool rebuilt : {false, true}) {
    SCOPED_TRACE(rebuilt);
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    for (int i = 0; i < 30; ++i) AddAscbd(AscbdParameter("OLD" + std::to_string(i), "Binary", i, 2));
    ClearChannelMap();
    // In the first pass the grid is reset before the new entries arrive. In the second it still
    // holds the 60 rows of the old map during the additions, and the rebuild alone has to get rid
    // of them.
    if (!rebuilt) ChannelGrid.Reset(ChannelMap);
    for (int i = 0; i < 3; ++i) AddAscbdParameterToMap(AscbdParameter("NEW" + std::to_string(i), "Float", i), 1);
    if (rebuilt) BuildChannelGrid();
    const RowsSnapshot shown = Snapshot();
    BuildChannelGrid();
    EXPECT_TRUE(shown == Snapshot());
    for (std::int32_t entry = 3; entry < 30; ++entry) {
      EXPECT_EQ(ChannelGrid.FirstRowOfEntry(entry), 0) << entry;
      EXPECT_EQ(ChannelGrid.EntryDisplayRows(entry).count, 0) << entry;
    }
    EXPECT_EQ(ChannelGrid.EntryOfRow(4), -1);
  }
}

TEST_F(ChannelMapTest, ColumnWidthsShareOutTheGridUpToTheirLimits) {
  struct Case {
    std::uint32_t flags;
    int gridWidth;
    // The first width is the channel column, 50 in each case; the other six belong to flag bits 0
    // to 5 in that order, and a column whose bit is clear gets 0.
    ChannelGridColumnWidths expected;
  };
  // Scroll range 1260: the name column gets 931 less the other shown columns.
  const Case cases[] = {
      {0x3F, 931, {50, 281, 145, 80, 175, 75, 125}},
      {0x3F, 937, {50, 282, 146, 81, 176, 76, 126}},
      {0x3F, 2000, {50, 1100, 195, 130, 225, 125, 175}},
      {0x05, 940, {50, 806, 0, 84, 0, 0, 0}},
      {0x02, 400, {50, 0, 195, 0, 0, 0, 0}},
  };
  // At 937 the six spare pixels go one to each column. With flags 0x05 the name starts at 931 - 50
  // - 80 = 801, and the 9 spare pixels split 5 and 4 into 806 and 84. The columns other than the
  // name grow by 50 at most: 145 stops at 195, even when that leaves part of a 400 wide grid
  // unused.
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeChannelGridColumnWidths(c.flags, 1260, c.gridWidth), c.expected) << c.flags << " " << c.gridWidth;
  }
}

}  // namespace
}  // namespace cvx
