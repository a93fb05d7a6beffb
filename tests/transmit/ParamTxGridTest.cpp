// The parameter grid without its widgets: empty rows hidden and shown again, the search and its wrap
// order, the column widths, what a row sends, and where the window sends it.
#include "transmit/ParamTxGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/adapter/AdapterTables.h"
#include "transmit/ParamTxDestination.h"

namespace cvx {
namespace {

// The grid with names on the rows of the channels given.
ParamTxGrid Named(const std::vector<std::pair<int, std::string>>& names) {
  ParamTxGrid grid;
  // Row 0 holds the titles, so channel n sits on row n + 1 while no rows are hidden.
  for (const auto& [channel, name] : names) grid.SetCell(channel + 1, kNameColumn, name);
  return grid;
}

TEST(ParamTxGridTest, ACleanGridHoldsTheTitlesAndOneEmptyRowPerChannel) {
  const ParamTxGrid grid;
  // 8193 is the title row plus one row for each of channels 0 to 8191.
  ASSERT_EQ(grid.RowCount(), 8193);
  EXPECT_EQ(grid.Cell(0, kChnColumn), "Chn");
  EXPECT_EQ(grid.Cell(0, kFixedColumn), "TBB Data");
  EXPECT_EQ(grid.Cell(1, kChnColumn), "0");
  EXPECT_EQ(grid.Cell(8192, kChnColumn), "8191");
  EXPECT_TRUE(grid.IsRowEmpty(8192));
  ParamTxGrid current;
  current.SetCell(5, kCurrentColumn, "1.000");
  EXPECT_FALSE(current.IsRowEmpty(5)) << "columns 1 to 8 all count";
}

TEST(ParamTxGridTest, HidingMovesTheRowsInUpAndShowingPutsThemBackOnTheirChannels) {
  ParamTxGrid grid = Named({{3, "three"}, {7, "seven"}});
  // Row 8 is channel 7, so this goes beside the name "seven" and has to travel with it when the
  // rows move.
  grid.SetCell(8, kTypeColumn, "Float");
  grid.HideEmptyRows();
  // The title row stays, and channels 3 and 7 move from rows 4 and 8 to rows 1 and 2.
  ASSERT_EQ(grid.RowCount(), 3);
  EXPECT_TRUE(grid.EmptyRowsHidden());
  EXPECT_EQ(grid.Cell(1, kChnColumn), "3");
  EXPECT_EQ(grid.Cell(2, kChnColumn), "7");
  EXPECT_EQ(grid.Cell(2, kTypeColumn), "Float");

  // An edit while hidden stays with its channel.
  grid.SetCell(1, kMinColumn, "-4");
  grid.ShowAllRows();
  ASSERT_EQ(grid.RowCount(), 8193);
  EXPECT_FALSE(grid.EmptyRowsHidden());
  EXPECT_EQ(grid.Cell(4, kNameColumn), "three");
  EXPECT_EQ(grid.Cell(4, kMinColumn), "-4");
  EXPECT_EQ(grid.Cell(8, kNameColumn), "seven");
  EXPECT_EQ(grid.Cell(8, kTypeColumn), "Float");
  // Showing must restore the channel numbers of the rows that were hidden as well, and must leave
  // no copy of a moved row behind: rows 1 and 2 have to be empty again.
  for (int row = 1; row < grid.RowCount(); ++row) {
    ASSERT_EQ(grid.Cell(row, kChnColumn), std::to_string(row - 1));
    if (row != 4 && row != 8) {
      ASSERT_TRUE(grid.IsRowEmpty(row)) << row;
    }
  }
}

TEST(ParamTxGridTest, HidingAGridWithNoRowInUseLeavesTheTitleRow) {
  ParamTxGrid grid;
  grid.HideEmptyRows();
  EXPECT_EQ(grid.RowCount(), 1);
  grid.ShowAllRows();
  EXPECT_EQ(grid.RowCount(), 8193);
  EXPECT_EQ(grid.Cell(8193 - 1, kChnColumn), "8191");

  // With a name on each channel there is nothing to hide, so the row count stays at 8193 although
  // hiding was asked for. Clearing then empties the rows and also ends the hidden state.
  ParamTxGrid full;
  for (int row = 1; row < full.RowCount(); ++row) full.SetCell(row, kNameColumn, "n");
  full.HideEmptyRows();
  EXPECT_EQ(full.RowCount(), 8193);
  full.ClearChannelGrid();
  EXPECT_TRUE(full.IsRowEmpty(100));
  EXPECT_FALSE(full.EmptyRowsHidden());
}

TEST(ParamTxGridTest, TheSearchMatchesWildcardsWithoutCaseFromBelowTheTopRowAndWraps) {
  // The names land on rows 2, 5, 10 and 21, which are the results expected below.
  const ParamTxGrid grid = Named({{1, "Pitch Angle"}, {4, "ROLL angle"}, {9, "Yaw"}, {20, "Pitch Rate"}});
  struct Case {
    int column;
    const char* text;
    int top;
    int row;
  };
  // A result of 0, the title row, means no match. "angle" is found inside a longer name: from top
  // row 2 the next is row 5, and from row 5 the search passes the end and comes back to row 2. In
  // the channel column the results are again one above the number, so "8?91" from row 100 first
  // meets channel 8091 on row 8092.
  const Case cases[] = {
      {kNameColumn, "angle", 0, 2},   {kNameColumn, "angle", 2, 5},    {kNameColumn, "angle", 5, 2},
      {kNameColumn, "p?tch", 2, 21},  {kNameColumn, "p*rate", 0, 21},  {kNameColumn, "yaw", 9, 10},
      {kNameColumn, "Heading", 0, 0}, {kChnColumn, "20", 0, 21},       {kChnColumn, "8?91", 100, 8092},
      {kChnColumn, "8191", 8191, 8192},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid.FindNextMatch(c.column, c.text, c.top), c.row) << c.text << " from top row " << c.top;
  }
  // The top row itself is where the last search left the grid: it is never the next match.
  EXPECT_EQ(grid.FindNextMatch(kNameColumn, "yaw", 10), 0);
}

TEST(ParamTxGridTest, OfTwoResultsTheFirstInWrapOrderWins) {
  struct Case {
    int top, first, second, chosen;
  };
  // Rows below the top row come first, then those from the start of the grid, and the top row
  // itself comes last. With top 10, row 30 beats row 3 in either argument order, while 7 and 3
  // both lie after the wrap, so 3 wins. A 0 is a search without a match and loses to a real row.
  const Case cases[] = {
      {10, 0, 0, 0}, {10, 15, 0, 15}, {10, 0, 3, 3},   {10, 30, 15, 15},
      {10, 30, 3, 30}, {10, 3, 30, 30}, {10, 7, 3, 3}, {10, 10, 12, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstInWrapOrder(c.top, c.first, c.second), c.chosen) << c.top << " " << c.first << " " << c.second;
  }
}

TEST(ParamTxGridTest, ClientWidthBeyond560IsHandedOutInRoundsMostlyToTheName) {
  using Widths = std::array<int, kParamTxColumns>;
  EXPECT_EQ(ParamTxColumnWidths(300), (Widths{40, 80, 50, 50, 60, 80, 65, 50, 75}));
  // Up to 560 the widths stay at their minimums, so a narrower client area such as 300 doesn't
  // shrink them.
  EXPECT_EQ(ParamTxColumnWidths(560), (Widths{40, 80, 50, 50, 60, 80, 65, 50, 75}));
  EXPECT_EQ(ParamTxColumnWidths(561), (Widths{40, 81, 50, 50, 60, 80, 65, 50, 75}));
  // A full round is 13 pixels: six for the name, one for each of the seven columns after it, and
  // none for the channel column.
  EXPECT_EQ(ParamTxColumnWidths(573), (Widths{40, 86, 51, 51, 61, 81, 66, 51, 76}));
  // The 40 extra pixels are three rounds of 13 and one left over. The name gets 3 * 6 + 1 = 19 and
  // the other seven columns 3 each.
  EXPECT_EQ(ParamTxColumnWidths(600), (Widths{40, 99, 53, 53, 63, 83, 68, 53, 78}));
}

TEST(ParamTxGridTest, ARowReadsWhenItsNumbersAndItsFixedWordAreSound) {
  ParamTxGrid grid;
  // Row 301 is channel 300, which the read has to report instead of the row.
  const int row = 301;
  grid.SetCell(row, kMinColumn, "-10");
  // Blanks around a number are allowed, and so is an exponent: this reads as 25.
  grid.SetCell(row, kMaxColumn, " 2.5e1 ");
  grid.SetCell(row, kStatusColumn, "Stale/Corrupt");
  grid.SetCell(row, kTypeColumn, "Float");
  grid.SetCell(row, kFixedColumn, "0xdeadBEEF");
  const ParamTxRowRead read = ReadChannelRow(grid, row);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.values.channel, 300u);
  EXPECT_EQ(read.values.minimum, -10);
  EXPECT_EQ(read.values.maximum, 25);
  EXPECT_EQ(read.values.changePerSecond, 0) << "empty reads 0";
  EXPECT_EQ(read.values.status, 12);
  EXPECT_EQ(read.values.type, "Float");
  EXPECT_EQ(read.values.fixed, 0xDEADBEEFu);

  struct Case {
    const char* fixed;
    std::uint32_t word;
  };
  // The fixed word is hexadecimal with or without a prefix in either case: "0X10" is 16, and
  // "ffffffff" fills the 32 bits.
  for (const Case c : {Case{"", 0}, Case{"1", 1}, Case{"ffffffff", 0xFFFFFFFF}, Case{"0X10", 16}}) {
    grid.SetCell(row, kFixedColumn, c.fixed);
    EXPECT_EQ(ReadChannelRow(grid, row).values.fixed, c.word) << c.fixed;
  }
  // A status text counts only when it matches in full and in case; an empty, differently cased or
  // partial one reads as 0.
  for (const char* status : {"", "fresh/corrupt", "Stale"}) {
    grid.SetCell(row, kStatusColumn, status);
    EXPECT_EQ(ReadChannelRow(grid, row).values.status, 0) << status;
  }
}

TEST(ParamTxGridTest, ACellThatIsNotANumberOrAWordNamesItsChannelTextAndColumn) {
  struct Case {
    int column;
    const char* text;
    const char* error;
  };
  // The refusals cover what a lenient number parser could let through: "nan", an exponent too
  // large for a double, a decimal comma, a nine-digit word that exceeds 32 bits, a prefix without
  // digits, a sign, and a blank between digits.
  const Case cases[] = {
      {kMinColumn, "abc", "Channel 42: 'abc' in Min Value is not valid"},
      {kMaxColumn, "nan", "Channel 42: 'nan' in Max Value is not valid"},
      {kChangeColumn, "1e999", "Channel 42: '1e999' in Change per Second is not valid"},
      {kMinColumn, "2,5", "Channel 42: '2,5' in Min Value is not valid"},
      {kFixedColumn, "0x123456789", "Channel 42: '0x123456789' in TBB Data is not valid"},
      {kFixedColumn, "0x", "Channel 42: '0x' in TBB Data is not valid"},
      {kFixedColumn, "-1", "Channel 42: '-1' in TBB Data is not valid"},
      {kFixedColumn, "12 34", "Channel 42: '12 34' in TBB Data is not valid"},
  };
  for (const Case& c : cases) {
    // A new grid for each case leaves one filled cell, so the error can only come from that cell.
    ParamTxGrid grid;
    grid.SetCell(43, c.column, c.text);
    EXPECT_EQ(ReadChannelRow(grid, 43).error, c.error);
  }
}

TEST(ParamTxDestinationTest, TheListHoldsThisMachineAndEachLiveAdapterWithAnAddress) {
  // AdapterLink is shared by the whole process, so it is reset before use and again once the list
  // is taken. The second reset also sets up the last check, where only this machine remains.
  AdapterLink.Reset();
  const std::vector<std::uint8_t> status(1796, 0);
  AdapterLink.StoreStatusDatagram(0x7F000011u, status);  // 127.0.0.17
  AdapterLink.StoreStatusDatagram(0x0A0000FEu, status);  // 10.0.0.254
  const std::vector<std::string> items = ParamTxDestinations(AdapterLink);
  AdapterLink.Reset();
  EXPECT_EQ(items, (std::vector<std::string>{"Corvexanth [127.0.0.1]", "Kestrel 017 [127.0.0.17]",
                                             "Kestrel 254 [10.0.0.254]"}));
  EXPECT_EQ(ParamTxDestinations(AdapterLink), std::vector<std::string>{"Corvexanth [127.0.0.1]"});
}

TEST(ParamTxDestinationTest, OnlyADottedAddressOtherThanZeroIsTaken) {
  struct Case {
    const char* text;
    // Index in the list, or -1 for text typed by hand. Item 0 gives the loopback address whatever
    // the text says; a later item needs its number and a bracketed address; typed text must be a
    // bare dotted address with no blank before it.
    int item;
    const char* address;  // nullptr: refused
  };
  const Case cases[] = {
      {"Corvexanth [127.0.0.1]", 0, "127.0.0.1"}, {"anything", 0, "127.0.0.1"},
      {"Kestrel 017 [127.0.0.17]", 1, "127.0.0.17"}, {"Kestrel 9 [10.1.2.3]", 2, "10.1.2.3"},
      {"Kestrel 017 127.0.0.17", 1, nullptr},       {"Kestrel [127.0.0.17]", 1, nullptr},
      {"Kestrel 017 [0.0.0.0]", 1, nullptr},        {"192.168.1.20", -1, "192.168.1.20"},
      {"host", -1, nullptr},                        {"0.0.0.0", -1, nullptr},
      {"192.168.1", -1, nullptr},                   {"192.168.100.1001", -1, nullptr},
      {" 10.0.0.1", -1, nullptr},                   {"", -1, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> address = ParamTxDestinationAddress(c.text, c.item);
    if (c.address) {
      // The fallback text turns an unexpected refusal into a readable mismatch.
      EXPECT_EQ(address.value_or("(refused)"), c.address) << c.text;
    } else {
      EXPECT_FALSE(address) << c.text;
    }
  }
}

TEST(ParamTxDestinationTest, TheBasePortIsAWholeNumberUpTo65534AndItsHighestBlockAPort) {
  struct Case {
    const char* text;
    std::uint16_t port;
  };
  // A port of 0 stands for refused text. Blanks around the number are dropped, but "511OO" ends in
  // two letters O and is refused as a whole, not read as 511.
  for (const Case c : {Case{"51100", 51100}, Case{" 51200 ", 51200}, Case{"65534", 65534}, Case{"", 0},
                       Case{"0", 0}, Case{"65535", 0}, Case{"-1", 0}, Case{"abc", 0}, Case{"511OO", 0},
                       Case{"99999999999", 0}}) {
    EXPECT_EQ(ParamTxBasePort(c.text), c.port) << c.text;
  }
  // Each set bit of the mask is a block sent to the base port plus the bit's position. From 65534,
  // block 1 reaches 65535, the last port, while block 2 would need 65536. In the same way 65504 +
  // 31 just fits and 65505 + 31 does not.
  EXPECT_TRUE(ParamTxPortsFit(65534, 0b011));
  EXPECT_FALSE(ParamTxPortsFit(65534, 0b100));
  EXPECT_TRUE(ParamTxPortsFit(65504, 1u << 31));
  EXPECT_FALSE(ParamTxPortsFit(65505, 1u << 31));
}

}  // namespace
}  // namespace cvx
