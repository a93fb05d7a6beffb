/*
 * Checks the channel grid at three levels: a model over a stub source, a ChannelGridCopy that
 * reads the global channel map and display table, and the grid widget of a started main window.
 * The settings, the map, the display table and the run state are process-wide, so a test sets what
 * it relies on before it builds a copy or a model. Column flags take effect through
 * UpdateGridColumnNumbers. Map rows appear after a fixed order of calls: clear the map, initialize
 * the grid, append entries, build the grid.
 */
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

#include "engine/LastSettings.h"
#include "tests/ui/ProgramFixture.h"
#include "tests/ui/TextsShownWhole.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "ui/grid/ChannelGridModel.h"

namespace cvx::testing {
namespace {

// Puts the row and the column's title into the cell text, so that a wrong column shows up by name:
// row 7 under Value reads "7:Value".
class CountingSource final : public ChannelGridSource {
 public:
  int RowCount() const override { return 100; }
  std::string CellText(int row, GridColumn column) const override {
    ++reads;
    return std::to_string(row) + ":" + std::string(ChannelGridColumnTitle(column));
  }
  mutable int reads = 0;
};

std::vector<std::string> Titles(const ChannelGridModel& model) {
  std::vector<std::string> titles;
  for (int c = 0; c < model.columnCount(); ++c) {
    titles.push_back(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
  }
  return titles;
}

TEST(ChannelGridModel, ShowsTheColumnsTheSettingsAskForInTheirOrder) {
  // The channel column stays even with flags of 0, and the other columns keep the grid's own
  // order: Units comes before Group Status although the flags are written the other way round.
  const struct {
    std::uint32_t flags;
    std::vector<std::string> titles;
  } cases[] = {
      {0xFF, {"CHAN", "Parameter Name", "Data Type", "Units", "Value", "Status", "Group Status"}},
      {kColumnValue | kColumnParameterName, {"CHAN", "Parameter Name", "Value"}},
      {kColumnGroupStatus | kColumnUnits, {"CHAN", "Units", "Group Status"}},
      {0, {"CHAN"}},
  };
  CountingSource source;
  for (const auto& c : cases) {
    LastSettings.DisplayColumnFlags = c.flags;
    // Turns the flags into column numbers and the column count, so it has to run after the flags
    // are set and before the model is built.
    UpdateGridColumnNumbers();
    ChannelGridModel model(source);
    EXPECT_EQ(Titles(model), c.titles) << c.flags;
    EXPECT_EQ(model.columnCount(), LastSettings.GridColumnCount);
    // Asking for the last shown column checks the way back from a model column to the source's
    // column. With Parameter Name and Value chosen, model column 2 must give "7:Value", not the
    // text of the source's third column.
    const std::string last = model.data(model.index(7, model.columnCount() - 1), Qt::DisplayRole).toString().toStdString();
    EXPECT_EQ(last, "7:" + c.titles.back());
  }
}

TEST(ChannelGridModel, AnEmptyMapShowsEveryChannelNumberAndBlankCells) {
  LastSettings.DisplayColumnFlags = 0xFF;
  UpdateGridColumnNumbers();
  ClearChannelMap();
  ASSERT_TRUE(InitializeChannelGrid());
  ChannelGridCopy map;
  ChannelGridModel model(map);
  // Rows stand for channels 0 to 16383, so the row number is the channel number even when nothing
  // is mapped.
  ASSERT_EQ(model.rowCount(), 16384);
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("0"));
  EXPECT_EQ(model.data(model.index(16383, 0), Qt::DisplayRole).toString(), QStringLiteral("16383"));
  // With all seven columns shown, index 4 is Value. A free row gives one blank there, not an empty
  // string.
  EXPECT_EQ(model.data(model.index(16383, 4), Qt::DisplayRole).toString(), QStringLiteral(" "));
}

TEST(ChannelGridCopy, TheRepaintShowsTheDisplayTableOnlyWhileTheDisplayRuns) {
  ClearChannelMap();
  ASSERT_TRUE(InitializeChannelGrid());
  ChannelMapEntry entry{};
  SetFixedText(entry.Name, "OIL_TEMP");
  entry.SourceKind = 200;
  entry.ChannelNumber = 0;
  entry.SizeInWords = 1;
  ChannelMap.Append(entry, 0);
  BuildChannelGrid();
  ClearDisplayTable();
  // Row 1 of the display table belongs to row 0 of the copy: the grid's own rows count from 1, the
  // copy's from 0.
  SetFixedText(DisplayTable.Row(1).Value, "42.5");
  SetFixedText(DisplayTable.Row(1).Status, "Good");
  ChannelGridCopy grid;

  // While the display is stopped, Refresh returns false and the copy keeps its empty value,
  // although the table already holds "42.5".
  RunControl.DisplayStopped = 1;
  EXPECT_FALSE(grid.Refresh());
  EXPECT_EQ(grid.CellText(0, GridColumn::Value), "");
  RunControl.DisplayStopped = 0;
  ASSERT_TRUE(grid.Refresh());
  EXPECT_EQ(grid.CellText(0, GridColumn::Name), "OIL_TEMP");
  EXPECT_EQ(grid.CellText(0, GridColumn::Value), "42.5");
  EXPECT_EQ(grid.CellText(0, GridColumn::ParameterStatus), "Good");
  // Row 1 has no map entry, so its value is the single blank of a free row.
  EXPECT_EQ(grid.CellText(1, GridColumn::Value), " ");
  // RunControl is global, so the display is stopped again for whichever test runs next.
  RunControl.DisplayStopped = 1;
}

// The formatter is told the rows in view with a view's height above and below; a value asked for outside
// them is read from then on, and the next refresh repaints the view so that it says what it shows again.
TEST(ChannelGridModel, TellsTheFormatterTheRowsInViewAndReadsARowAskedOutsideThem) {
  LastSettings.DisplayColumnFlags = 0xFF;
  UpdateGridColumnNumbers();
  ClearChannelMap();
  ASSERT_TRUE(InitializeChannelGrid());
  // Three hundred entries leave room for rows in the view, rows in the margin around it, and row
  // 250 far outside both.
  for (std::uint32_t channel = 0; channel < 300; ++channel) {
    ChannelMapEntry entry{};
    entry.ChannelNumber = channel;
    entry.SizeInWords = 1;
    ChannelMap.Append(entry, 0);
  }
  BuildChannelGrid();
  ClearDisplayTable();
  RunControl.DisplayStopped = 0;
  // Model rows count from 0 and grid rows from 1, so model row 250 is looked up as grid row 251.
  const auto displayRow = [](int modelRow) { return DisplayRows{ChannelGrid.DisplayRowOfRow(modelRow + 1), 1}; };
  {
    ChannelGridCopy copy;
    copy.Refresh();  // its first look takes every row
    ChannelGridModel model(copy);
    EXPECT_TRUE(DisplayReaders.Now().Reads(displayRow(250)));
    model.RowsChanged(100, 124);
    // The view of rows 100 to 124 is 25 rows high, so the rows told run from 100 - 25 = 75 to 124
    // + 25 = 149. Rows 74 and 150 are the first ones left out on either side.
    const ReadDisplayRows told = DisplayReaders.Now();
    for (const int row : {75, 100, 124, 149}) EXPECT_TRUE(told.Reads(displayRow(row))) << row;
    for (const int row : {0, 74, 150, 250}) EXPECT_FALSE(told.Reads(displayRow(row))) << row;
    EXPECT_FALSE(copy.Refresh());

    // Row 110 is among the rows already read, so asking for it owes no repaint.
    copy.CellText(110, GridColumn::Value);
    EXPECT_FALSE(copy.Refresh());
    // The model wants a model column, which depends on the flags; ChannelGridColumnNumbers gives
    // it, indexed by the enumerator less one. Row 250 lies outside 75 to 149 and so has to be
    // added by this request.
    model.data(model.index(250, ChannelGridColumnNumbers[static_cast<std::size_t>(GridColumn::Value) - 1]),
               Qt::DisplayRole);
    EXPECT_TRUE(DisplayReaders.Now().Reads(displayRow(250)));
    EXPECT_TRUE(copy.Refresh());
    // The repaint is owed once; the second refresh has nothing new to report.
    EXPECT_FALSE(copy.Refresh());
  }
  // With the copy and the model gone, row 0 is read again, though it was left out while they
  // lived.
  EXPECT_TRUE(DisplayReaders.Now().Reads(displayRow(0)));
  RunControl.DisplayStopped = 1;
}

TEST_F(ProgramFixture, TheGridStartsEmptyInTheDefaultColumnsAndARepaintNamesOnlyTheRowsInView) {
  Start();
  QTableView& grid = *MainForm->ChannelGrid;
  ASSERT_EQ(grid.model()->rowCount(), 16384);
  ASSERT_EQ(grid.model()->columnCount(), 7);
  EXPECT_EQ(grid.horizontalHeader()->sectionSize(0), 50);
  int total = 0;
  for (int c = 0; c < 7; ++c) total += grid.horizontalHeader()->sectionSize(c);
  // The columns share 931 pixels or the viewport's width, whichever is larger, so a wide window
  // has no gap to the right of the last column.
  EXPECT_EQ(total, std::max(931, grid.viewport()->width()));

  grid.scrollTo(grid.model()->index(5000, 0), QAbstractItemView::PositionAtTop);
  // Lets the scrolling settle before the spy is attached, so that the spy counts just what the
  // repaint emits.
  QCoreApplication::processEvents();
  QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
  MainForm->RepaintVisibleGridRows();
  // One signal has to cover the whole view; its first two arguments are the top left and the
  // bottom right index.
  ASSERT_EQ(changed.count(), 1);
  const int first = changed[0][0].toModelIndex().row();
  const int last = changed[0][1].toModelIndex().row();
  EXPECT_EQ(first, grid.rowAt(0));
  EXPECT_GE(first, 4999);
  EXPECT_GT(last, first);
  // Fewer than 100 of the 16384 rows may be named, which fails if a repaint announces the whole
  // model. Column 6 is the last of the seven.
  EXPECT_LT(last - first, 100);
  EXPECT_EQ(changed[0][1].toModelIndex().column(), 6);
}

// Three entries' rows of texts wider than the columns are for the smaller fonts, then the free rows.
class WideTextSource final : public ChannelGridSource {
 public:
  int RowCount() const override { return kChannelGridRowCount - 1; }
  int RowsInUse() const override { return 3; }
  // The channel number is answered before the check for free rows, since free rows have a number
  // too. Their other cells are a single blank.
  std::string CellText(int row, GridColumn column) const override {
    if (column == GridColumn::Channel) return std::to_string(row);
    if (row >= RowsInUse()) return " ";
    switch (column) {
      case GridColumn::Name: return "1, ENGINE_OIL_PRESSURE_LEFT_ENGINE_NUMBER_ONE";
      case GridColumn::DataType: return "|-- EXP of CHN: 16383";
      case GridColumn::Units: return "percent of full scale";
      case GridColumn::Value: return value;
      case GridColumn::ParameterStatus: return "0x 0000  Status Not Valid";
      default: return "0x 02  Unknown Group State";
    }
  }
  // Changed by the test while the window is already reading this source.
  std::string value = "0x 02  Unknown State";
};

TEST_F(ProgramFixture, EveryFontSizeShowsTheGridsTextsAndTheTreesRootLabelsWholeAndAWiderValueWidensItsColumn) {
  Start();
  WideTextSource source;
  MainForm->SetChannelGridSource(source);
  QTableView& grid = *MainForm->ChannelGrid;
  for (const int points : {10, 12, 14}) {
    MainForm->SetDisplayFontSize(points);
    ExpectGridShowsItsTextsWhole(grid, "font " + std::to_string(points));
    ExpectTreeShowsItsRootLabelsWhole(*MainForm->DataSourceTree, "font " + std::to_string(points));
  }
  // Neither the font nor the source changes here, so the repaint alone has to notice the wider
  // text.
  source.value = "0x 02  Unknown State of the Left Engine";
  MainForm->RepaintVisibleGridRows();
  ExpectGridShowsItsTextsWhole(grid, "a wider value");
  // The last free row's channel number fits too.
  grid.scrollToBottom();
  ExpectGridShowsItsTextsWhole(grid, "at the last row");
  // The windows go while the source they read lives.
  windows_.reset();
}

}  // namespace
}  // namespace cvx::testing
