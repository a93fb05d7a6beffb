// The channel grid's rows: the one mapping from channel-map entries to grid rows and display rows that
// the main window's grid, the formatter, the CSV capture, the repaint and the inspectors share. Rows are
// computed once per map change; a cell's text is made from its entry when the view asks for it.
//
// Row 0 is the title row, rows 1..16,384 the channel rows. An entry takes max(1, SizeInWords) rows: its
// first row, then continuation rows. With blank rows on (MiscFlags 0x400) row r shows channel r - 1 and
// unoccupied channels get empty rows; the rows after the last entry count on from its channel + size.
// Display rows number the rows that hold entries 1, 2, ..., skipping blank and free rows.
//
// Used on the user-interface thread; the formatter reads the display rows under "MappedParametersMutex",
// which every change here is made under (the callers hold it, InitializeChannelGrid takes it).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ZeroedTable.h"
#include "engine/channels/Channelmap.h"

namespace cvx {

inline constexpr int kChannelGridRowCount = 16385;

// The grid's logical columns; which of them are shown, and where, is ChannelGridColumnNumbers.
enum class GridColumn { Channel, Name, DataType, Units, Value, ParameterStatus, GroupStatus };
inline constexpr int kGridColumnKinds = 7;

std::string_view ChannelGridColumnTitle(GridColumn column);

// The display rows of an entry; count 0 for an entry the grid has no room for.
struct DisplayRows {
  std::int32_t first = 0;
  std::int32_t count = 0;
};

class ChannelGridRows {
 public:
  ChannelGridRows();

  int RowCount() const { return kChannelGridRowCount; }
  // The titles on row 0. Entry rows: channel, name (by NameDisplayFormat), data type and units of the
  // entry; continuation rows "| multi-word" and "|-- EXP of CHN: n"; every other cell " ", as are the
  // value and status cells, which the repaint overwrites with the display table's texts. 8-bit text.
  std::string CellText(int row, GridColumn column) const;

  // The entry shown on a row (its first row and its continuation rows), -1 for the title row and rows
  // without an entry.
  std::int32_t EntryOfRow(int row) const;
  bool IsFirstRowOfEntry(int row) const;
  std::uint32_t ChannelOfRow(int row) const;
  // 0 for a row that holds no entry.
  std::int32_t DisplayRowOfRow(int row) const;
  // 0 when the entry is not shown.
  int FirstRowOfEntry(std::int32_t entry) const;
  DisplayRows EntryDisplayRows(std::int32_t entry) const;
  // 1 + the rows holding entries; the repaint paints no display row from here on.
  std::int32_t ChannelGridRowsUsed() const { return rowsUsed_; }
  // The last row holding an entry, 0 when none does; free rows may lie between entries.
  int LastEntryRow() const { return lastEntryRow_; }
  // The first row without an entry, 0 when there is none.
  int FirstFreeRow() const;

  // Every channel row free, row r numbered r - 1.
  void Reset(const ChannelMapTable& map);
  // Rewrites every row from the table.
  void Build(const ChannelMapTable& map, bool blankRows);
  // An addition's rows: the free row it took and, for a multi-word entry, the free rows after it. They are
  // exact when the entry comes after every other (the next sort leaves it last); else the grid counts as
  // changed until the next build.
  void PlaceEntry(int row, std::int32_t entry, std::int32_t words);
  // True when the rows show the table as it is.
  bool IsCurrent(const ChannelMapTable& map) const {
    return !stale_ && builtRevision_ == map.Revision() && entriesShown_ == map.Count();
  }

 private:
  struct Row {
    std::uint32_t channel = 0;
    std::int32_t entry = -1;
    std::int32_t part = 0;  // 0 the entry's first row, k its k-th continuation row
    std::int32_t displayRow = 0;
  };
  // A stored row, or one of the free rows after them.
  Row RowAt(int row) const;
  void SetFreeRow(int row, std::uint32_t channel);
  // The free rows before end are stored, numbered as they were.
  void StoreFreeRowsUpTo(int end);
  void FreeAllRows();
  // The entries' rows and counts back to zero by writing the part written since the last time: a map
  // cleared and filled again takes no page faults.
  void ZeroEntryRows();
  void NoteEntryWritten(std::int32_t entry);
  std::string EntryCellText(const Row& row, GridColumn column) const;

  // Rows below storedRows_ are stored; the free rows from there to the last count on from freeChannel_
  // and take no memory until first stored, so an empty or short map costs a few pages, not the whole
  // grid.
  ZeroedArray<Row> rows_{kChannelGridRowCount};
  int storedRows_ = 1;
  std::uint32_t freeChannel_ = 0;
  ZeroedArray<std::int32_t> firstRow_{kChannelMapCapacity};  // by entry, 0 when not shown
  ZeroedArray<std::int32_t> rowCount_{kChannelMapCapacity};  // by entry
  // The entries below it may hold a row or a count.
  std::int32_t entriesWritten_ = 0;
  std::int32_t rowsUsed_ = 1;
  int lastEntryRow_ = 0;
  // Rows before it hold entries.
  mutable int freeHint_ = 1;
  std::uint64_t builtRevision_ = 0;
  // The table's count the rows were built for, and placed entries since.
  std::int32_t entriesShown_ = 0;
  bool stale_ = true;
};

extern ChannelGridRows ChannelGrid;

// Rewrites the grid from the table, refreshing the enumeration references of ASCB-D Enum entries. The
// caller holds the mutex where the table can change.
void BuildChannelGrid();
// Fetches again the enumeration reference of every ASCB-D Enum entry from ChannelMapPeers.enumStates,
// as the tables change. The caller holds the mutex.
void RefreshEnumReferences();
// Rebuilds the rows only when the table changed since they were built other than by additions the
// rows already hold: cheap after each addition of a long run.
void RefreshChannelNameColumn();
// Renumbers the optional columns (UpdateGridColumnNumbers) and frees every row, under the mutex
// (1,000 ms); false on a time-out.
bool InitializeChannelGrid();

// Pixel widths by GridColumn, 0 for a column not shown.
using ChannelGridColumnWidths = std::array<int, kGridColumnKinds>;
// CHAN 50, data type 145, units 80, value 175, status 75, group status 125; the name column takes
// trunc(0.75 x the window's horizontal scroll range - 14) less the others; a grid wider than the sum hands
// the rest out one pixel at a time, round robin over name (no limit), data type (up to 195), value (225),
// units (130), status (125), group status (175).
ChannelGridColumnWidths ComputeChannelGridColumnWidths(std::uint32_t displayColumnFlags, int horizontalScrollRange,
                                                       int gridWidth);

}  // namespace cvx
