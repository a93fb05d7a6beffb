// What the "ARINC-717 Display" shows, apart from its widgets: the grid of the receiver's parameters with
// their live values, the sub-frame counter and sync word, the refresh of the rows near the visible ones,
// and the column widths.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arinc/ARINC717Class.h"

namespace cvx {

inline constexpr int kA717DisplayColumns = 10;
// Grid rows, the titles' row included, before a receiver gives the parameter count.
inline constexpr int kA717DisplayFirstRows = 1024;
inline constexpr std::array<std::string_view, kA717DisplayColumns> kA717DisplayTitles = {
    "Index", "Parameter Name", "Application Name", "Group Name", "Data Type",
    "Bit Width", "Value", "Hex", "Units", "Rx Cnt"};

// The latched raw value in hexadecimal, as many digits as the parameter's bits take (the low 8, 12 or
// 28 bits of it where those digits hold fewer).
std::string A717HexText(std::uint32_t latchedRaw, std::uint8_t totalBits);

// The columns' widths for the grid's client width: the titles' widths (760 in all), and beyond 770 the
// surplus shared a pixel at a time over columns 1 to 9, what is left going to column 1.
std::array<int, kA717DisplayColumns> A717ColumnWidths(int clientWidth);

// What one refresh changed: the grid rows written (first..last, none when last < first) and whether the
// rows were made anew.
struct A717Refresh {
  bool rowsReset = false;
  int first = 1;
  int last = 0;
};

// The grid as the window shows it: row 0 the titles, then one row per parameter. It keeps its texts when
// no receiver runs. User-interface thread, which alone creates and destroys the receiver.
class A717DisplayGrid {
 public:
  A717DisplayGrid();

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::string& Cell(int row, int column) const;
  const std::string& FrameCount() const { return frameCount_; }
  const std::string& SyncWord() const { return syncWord_; }

  // With topRow the first grid row in view (1 and up) and visibleRows how many show: the rows from one
  // screen above to two below are written from the receiver; nothing changes without a receiver.
  A717Refresh UpdateDisplay(const ARINC717Class* receiver, int topRow, int visibleRows);

 private:
  using Row = std::array<std::string, kA717DisplayColumns>;
  void SetRowCount(int rows);
  void WriteRow(int row, const ARINC717Class& receiver, const A717Parameter& parameter);

  std::vector<Row> rows_;
  std::string frameCount_;
  std::string syncWord_;
};

}  // namespace cvx
