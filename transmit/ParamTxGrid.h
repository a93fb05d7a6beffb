// The parameter transmit window's channel grid without its widgets: a title row and one row of nine
// texts per channel, the empty rows hidden or shown, the search, the column widths and what a row sends.
//
// Texts are 8-bit Windows-1252, as the parameter files, the ZEB and the MAP files hold them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cvx {

inline constexpr int kParamTxColumns = 9;
// The title row and one row per channel 0..8,191.
inline constexpr int kParamTxGridRows = 8193;

enum ParamTxColumn : int {
  kChnColumn = 0,
  kNameColumn = 1,
  kMinColumn = 2,
  kMaxColumn = 3,
  kCurrentColumn = 4,  // written by the display refresh, never edited
  kChangeColumn = 5,
  kStatusColumn = 6,
  kTypeColumn = 7,
  kFixedColumn = 8,  // "TBB Data"
};

extern const std::array<std::string_view, kParamTxColumns> kParamTxColumnTitles;
// The status texts in the order of their bytes 0, 4, 8, 12.
extern const std::array<std::string_view, 4> kParamTxStatusTexts;
extern const std::array<std::string_view, 8> kParamTxTypeTexts;
inline constexpr std::string_view kFreshValid = "Fresh/Valid";

using ParamTxRow = std::array<std::string, kParamTxColumns>;

class ParamTxGrid {
 public:
  // Every row present and cleared.
  ParamTxGrid();

  // Rows present, the title row included: fewer than 8,193 while the empty rows are hidden.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::string& Cell(int row, int column) const { return rows_[row][column]; }
  void SetCell(int row, int column, std::string text) { rows_[row][column] = std::move(text); }

  // Columns 1 to 8 all empty.
  bool IsRowEmpty(int row) const;
  // Every row back, row r holding channel r - 1 and nothing else.
  void ClearChannelGrid();

  // Moves the rows in use up, in their order, and cuts the grid behind the last of them (to the title
  // row alone when none is used).
  void HideEmptyRows();
  // All 8,193 rows again, every row in use back on the row of its channel.
  void ShowAllRows();
  bool EmptyRowsHidden() const { return hidden_; }

  // The first row whose cell of the column is not empty and matches "*" + text + "*" (WildcardMatch),
  // looking from the row below the top row to the last, then from row 1 to the row above the top row; 0
  // when none does.
  int FindNextMatch(int column, std::string_view text, int topRow) const;

 private:
  std::vector<ParamTxRow> rows_;
  bool hidden_ = false;
};

// Of two search results (0: none), the one that comes first from the row below the top row on, wrapping
// to row 1.
int FirstInWrapOrder(int topRow, int first, int second);

// Widths of the nine columns for the grid's client width: 40, 80, 50, 50, 60, 80, 65, 50, 75, and what a
// client width beyond 560 leaves handed out in rounds of 13 (one to each column but the first and five
// more to column 1), the last pixels to column 1.
std::array<int, kParamTxColumns> ParamTxColumnWidths(int clientWidth);

// What a row sends.
struct ParamTxRowValues {
  std::uint32_t channel = 0;
  double minimum = 0;
  double maximum = 0;
  double changePerSecond = 0;
  std::uint8_t status = 0;
  std::uint32_t fixed = 0;
  std::string type;
};

struct ParamTxRowRead {
  ParamTxRowValues values;
  // Empty when the row reads; else "Channel <n>: '<text>' in <column title> is not valid".
  std::string error;
};

// Min, Max and Change per Second empty (0) or a finite decimal number; Status one of its texts (any other
// text 0); TBB Data empty (0) or 1 to 8 hexadecimal digits after an optional "0x".
[[nodiscard]] ParamTxRowRead ReadChannelRow(const ParamTxGrid& grid, int row);

// The status byte of a Status text: 0, 4, 8, 12 in the order of kParamTxStatusTexts, 0 for any other.
std::uint8_t ParamTxStatusByte(std::string_view text);

}  // namespace cvx
