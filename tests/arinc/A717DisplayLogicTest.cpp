// The ARINC-717 display without its window: the hex texts, the column widths, and the grid a refresh
// writes from a receiver fed sub-frames here.
#include "arinc/A717DisplayLogic.h"

#include <gtest/gtest.h>

#include "tests/arinc/A717FedReceiver.h"

namespace cvx {
namespace {

TEST(A717HexText, TheDigitsFollowTheBitsAndTheNarrowOnesShowOnlyTheirBits) {
  struct Case {
    std::uint32_t raw;
    std::uint8_t bits;
    const char* text;
  };
  const Case cases[] = {
      {0xABC, 12, "0xABC"},       {0x1FF, 9, "0x1FF"},        {0xFFFFFABC, 12, "0xABC"},
      {0x1FF, 8, "0xFF"},         {0x5, 1, "0x05"},           {0x12345, 16, "0x2345"},
      {0x12345, 20, "0x12345"},   {0xABCDEF, 24, "0xABCDEF"}, {0xFFFFFFFF, 28, "0xFFFFFFF"},
      {0x12345678, 29, "0x12345678"}, {0x00000001, 32, "0x00000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(A717HexText(c.raw, c.bits), c.text) << c.bits << " bits";
}

TEST(A717ColumnWidths, TheSurplusOver770IsSharedByColumns1To9AndTheRestGoesToColumn1) {
  using Widths = std::array<int, kA717DisplayColumns>;
  EXPECT_EQ(A717ColumnWidths(500), (Widths{40, 150, 100, 100, 60, 50, 75, 75, 70, 40}));
  EXPECT_EQ(A717ColumnWidths(770), A717ColumnWidths(500));
  EXPECT_EQ(A717ColumnWidths(779), (Widths{40, 151, 101, 101, 61, 51, 76, 76, 71, 41}));
  EXPECT_EQ(A717ColumnWidths(775), (Widths{40, 155, 100, 100, 60, 50, 75, 75, 70, 40}));
  EXPECT_EQ(A717ColumnWidths(800), (Widths{40, 156, 103, 103, 63, 53, 78, 78, 73, 43}));
}

TEST(A717DisplayGrid, ThreeParametersGiveFourRowsWithTheirValuesAndWithoutAReceiverTheTextsStay) {
  A717DisplayGrid grid;
  ASSERT_EQ(grid.RowCount(), kA717DisplayFirstRows);
  EXPECT_EQ(grid.Cell(0, 7), "Hex");
  EXPECT_EQ(grid.Cell(1023, 0), "1022");
  EXPECT_EQ(grid.Cell(5, 1), "");

  testing::FedReceiver fed;
  fed.Add("TWELVE", 2, 12, "uint");
  fed.Add("NINE", 3, 9, "binary");
  fed.Add("WIDE", 4, 16, "uint", true);
  fed.Add("WIDE", 5, 16, "uint");
  fed.Feed(0x5B8, {{2, 0xABC}, {3, 0x1FF}, {4, 0x8000}, {5, 0x0001}});
  const A717Refresh refresh = grid.UpdateDisplay(&fed.receiver, 1, 20);
  EXPECT_TRUE(refresh.rowsReset);
  EXPECT_EQ(refresh.first, 1);
  EXPECT_EQ(refresh.last, 3);
  ASSERT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.SyncWord(), "2670");
  EXPECT_EQ(grid.FrameCount(), "1");
  using Row = std::array<std::string, kA717DisplayColumns>;
  const auto row = [&](int r) {
    Row cells;
    for (int c = 0; c < kA717DisplayColumns; ++c) cells[c] = grid.Cell(r, c);
    return cells;
  };
  EXPECT_EQ(row(1), (Row{"0", "TWELVE", "FDR", "GRP", "uint", "12", "2748", "0xABC", "u", "1"}));
  EXPECT_EQ(row(2), (Row{"1", "NINE", "FDR", "GRP", "binary", "9", "111111111", "0x1FF", "u", "1"}));
  EXPECT_EQ(row(3), (Row{"2", "WIDE", "FDR", "GRP", "uint", "32", "2147483649", "0x80000001", "u", "1"}));

  EXPECT_EQ(grid.UpdateDisplay(nullptr, 1, 20).last, 0);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(row(1)[6], "2748");
  EXPECT_EQ(grid.SyncWord(), "2670");

  // The same count on the next refresh: the rows are rewritten, not made anew.
  fed.Feed(0xA47, {{2, 0x001}});
  EXPECT_FALSE(grid.UpdateDisplay(&fed.receiver, 1, 20).rowsReset);
  EXPECT_EQ(row(1)[6], "1");
  EXPECT_EQ(row(1)[9], "2");
  EXPECT_EQ(grid.SyncWord(), "5107");
}

TEST(A717DisplayGrid, OnlyTheRowsFromAScreenAboveToTwoBelowTheVisibleOnesAreWritten) {
  testing::FedReceiver fed(8192);
  for (int p = 0; p < 200; ++p) fed.Add(("P" + std::to_string(p)).c_str(), p + 2, 8, "uint");
  fed.Feed(0x247, {});
  A717DisplayGrid grid;
  A717Refresh refresh = grid.UpdateDisplay(&fed.receiver, 50, 10);
  EXPECT_EQ(refresh.first, 40);
  EXPECT_EQ(refresh.last, 71);
  EXPECT_EQ(grid.Cell(39, 1), "");
  EXPECT_EQ(grid.Cell(39, 0), "38");
  EXPECT_EQ(grid.Cell(40, 1), "P39");
  EXPECT_EQ(grid.Cell(71, 1), "P70");
  EXPECT_EQ(grid.Cell(72, 1), "");

  // Near the top from row 1; near the end up to the last parameter.
  refresh = grid.UpdateDisplay(&fed.receiver, 8, 10);
  EXPECT_EQ(refresh.first, 1);
  EXPECT_EQ(refresh.last, 29);
  refresh = grid.UpdateDisplay(&fed.receiver, 195, 10);
  EXPECT_EQ(refresh.first, 185);
  EXPECT_EQ(refresh.last, 200);
}

}  // namespace
}  // namespace cvx
