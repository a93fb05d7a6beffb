// Parameter files: the lines written for a grid, what saving and loading again gives back, the lines a
// load leaves out, and failures that leave the file or the grid as they were.
#include "transmit/ParamTxFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

// Columns 1, 2, 3, 5, 6, 7, 8 of a row, in file order.
struct Fields {
  int channel;
  std::vector<std::string> cells;
};
constexpr int kFileCells[] = {kNameColumn, kMinColumn, kMaxColumn, kChangeColumn, kStatusColumn, kTypeColumn, kFixedColumn};

void Fill(ParamTxGrid& grid, const Fields& fields) {
  for (std::size_t i = 0; i < fields.cells.size(); ++i) grid.SetCell(fields.channel + 1, kFileCells[i], fields.cells[i]);
}

std::vector<std::string> CellsOf(const ParamTxGrid& grid, int channel) {
  std::vector<std::string> cells;
  for (const int column : kFileCells) cells.push_back(grid.Cell(channel + 1, column));
  return cells;
}

TEST(ParamTxFileTest, EachRowInUseIsOneLineOfEightFields) {
  ParamTxGrid grid;
  Fill(grid, {12, {"Pitch", "-10", "10", "2", "Fresh/Valid", "Float", ""}});
  Fill(grid, {5, {"Name"}});
  grid.SetCell(14, kCurrentColumn, "9.000");  // never written, but the row counts as in use
  grid.SetCell(8192, kFixedColumn, "0x1");
  EXPECT_EQ(ParamTxFileText(grid),
            "5; Name; ; ; ; ; ; \r\n"
            "12; Pitch; -10; 10; 2; Fresh/Valid; Float; \r\n"
            "13; ; ; ; ; ; ; \r\n"
            "8191; ; ; ; ; ; ; 0x1\r\n");
}

TEST(ParamTxFileTest, SavedRowsLoadBackAsTheyWereWithCellsOfAtMost255Characters) {
  const std::string long400(400, 'L');
  const std::vector<Fields> rows = {
      {0, {"Only a name"}},
      {1, {"", "", "", "", "", "", "0xFF"}},
      {12, {"Pitch", "-10", "10", "2", "Fresh/Valid", "Float", ""}},
      {300, {"All eight", "-1.5", "1e3", "80", "Stale/Corrupt", "Unsigned", "0x0000ABCD"}},
      {400, {"A;name;with;semicolons", "1", "2", "3", "Stale/Valid", "Enum", "7"}},
      {500, {long400, long400, "", "", "", "", long400}},
      {8191, {"Last", "0", "1", "1", "Fresh/Corrupt", "Integer", "1"}},
  };
  ParamTxGrid grid;
  for (const Fields& row : rows) Fill(grid, row);
  const testing::TempBaseFolder folder(false);
  const std::string path = folder.Root() + "/rows.prm";
  ASSERT_TRUE(SaveParameterFile(path, grid).ok);

  ParamTxGrid loaded;
  loaded.SetCell(51, kNameColumn, "replaced");
  const ParamTxFileResult result = LoadParameterFile(path, loaded);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(loaded.IsRowEmpty(51));
  for (const Fields& row : rows) {
    std::vector<std::string> expected = row.cells;
    expected.resize(std::size(kFileCells));
    for (std::string& cell : expected) cell = cell.substr(0, 255);
    EXPECT_EQ(CellsOf(loaded, row.channel), expected) << "channel " << row.channel;
  }
  int used = 0;
  for (int r = 1; r < loaded.RowCount(); ++r) used += loaded.IsRowEmpty(r) ? 0 : 1;
  EXPECT_EQ(used, static_cast<int>(rows.size())) << "no tail of a long line became a row of its own";
}

TEST(ParamTxFileTest, ALoadSkipsLinesWithoutAChannelAndFillsOnlyTheFieldsThatEndInASemicolon) {
  const std::string text =
      "8192; Past the last; 1; 2; 3; Fresh/Valid; Float; 1\r\n"
      "-1; Negative; 1; 2; 3; Fresh/Valid; Float; 1\n"
      "x; Not a number; 1; 2; 3; Fresh/Valid; Float; 1\n"
      "2.5; Not whole; 1; 2; 3; Fresh/Valid; Float; 1\n"
      "no separator at all\n"
      "\n"
      "   7 ;  Padded ;-1; 1 \t\r\n"
      "9; Nine; 1; 2; 3; Fresh/Valid\n"
      "10; Ten\n"
      "11;\n"
      "20; A; b; c; d; e; f; g; h\r\n"
      "30; Tail; 1; 2; 3; Fresh/Valid; Float; 0x5";  // no line end at the end of the file
  // A cell cut at 255 characters loses the blanks the cut leaves at its end, as a reload would.
  const std::string cutAtABlank = "40; " + std::string(254, 'N') + "   and more; 1\n";
  const ParamTxGrid grid = ParseParamTxFile(cutAtABlank + text);
  using Cells = std::vector<std::string>;
  EXPECT_EQ(CellsOf(grid, 7), (Cells{"Padded", "-1", "", "", "", "", ""}));
  EXPECT_EQ(CellsOf(grid, 9), (Cells{"Nine", "1", "2", "3", "", "", ""}));
  EXPECT_EQ(CellsOf(grid, 10), (Cells{"", "", "", "", "", "", ""}));
  EXPECT_EQ(CellsOf(grid, 20), (Cells{"A; b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_EQ(CellsOf(grid, 30), (Cells{"Tail", "1", "2", "3", "Fresh/Valid", "Float", "0x5"}));
  EXPECT_EQ(grid.Cell(41, kNameColumn), std::string(254, 'N'));
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (row != 8 && row != 10 && row != 21 && row != 31 && row != 41) {
      EXPECT_TRUE(grid.IsRowEmpty(row)) << "row " << row;
    }
  }
}

TEST(ParamTxFileTest, ALineBreakInACellIsSavedAsABlank) {
  ParamTxGrid grid;
  grid.SetCell(2, kNameColumn, "two\r\nlines");
  EXPECT_EQ(ParamTxFileText(grid), "1; two  lines; ; ; ; ; ; \r\n");
}

TEST(ParamTxFileTest, AFileLargerThanTheGridHoldsIsRefusedBeforeAnyOfItIsRead) {
  const testing::TempBaseFolder folder(false);
  const std::string path = folder.Root() + "/huge.prm";
  testing::WriteFileText(path, "3; a row before the zeros; 1\r\n");
  ParamTxGrid loaded;
  loaded.SetCell(2, kNameColumn, "kept");
  // Sparse: the gibibytes of zero bytes cost no disk, and would cost that much memory if they were read.
  for (const off_t size : {off_t{2} << 30, off_t{kLargestParamTxFile} + 1}) {
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    const ParamTxFileResult result = LoadParameterFile(path, loaded);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Unable to open parameter file " + path + ": larger than 16 MiB, more than the grid's "
                            "8192 rows hold");
    EXPECT_EQ(loaded.Cell(2, kNameColumn), "kept");
  }
  ASSERT_EQ(::truncate(path.c_str(), off_t{kLargestParamTxFile}), 0);
  EXPECT_TRUE(LoadParameterFile(path, loaded).ok);
  EXPECT_EQ(loaded.Cell(4, kNameColumn), "a row before the zeros");
}

TEST(ParamTxFileTest, FailuresNameThePathAndChangeNothing) {
  const testing::TempBaseFolder folder(false);
  const std::string path = folder.Root() + "/kept.prm";
  testing::WriteFileText(path, "3; old\r\n");
  ParamTxGrid grid;
  grid.SetCell(2, kNameColumn, "one");

  const std::string missing = folder.Root() + "/no such folder/new.prm";
  const ParamTxFileResult saved = SaveParameterFile(missing, grid);
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.error, "Unable to save parameter file " + missing + ": No such file or directory");

  ParamTxGrid loaded;
  loaded.SetCell(2, kNameColumn, "kept");
  for (const std::string& bad : {folder.Root() + "/missing.prm", folder.Root()}) {
    const ParamTxFileResult result = LoadParameterFile(bad, loaded);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Unable to open parameter file " + bad);
    EXPECT_EQ(loaded.Cell(2, kNameColumn), "kept");
  }
  EXPECT_EQ(testing::ReadFileText(path), "3; old\r\n");
}

}  // namespace
}  // namespace cvx
