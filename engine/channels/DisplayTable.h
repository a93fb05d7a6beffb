// The display table: the texts the formatter makes for every display row, which the repaint copies into
// the channel grid and the inspectors show. Display rows are numbered from 1 by the channel grid's one
// mapping of entries to rows (ChannelGrid.h); row 0 is not used.
//
// Concurrency: written by the formatter and copied by the repaint, both under "MappedParametersMutex".
// The table stamps each row handed out for writing, so the repaint copies only the rows written since
// its last copy.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/ZeroedTable.h"
#include "engine/channels/ChannelGrid.h"

namespace cvx {

inline constexpr std::size_t kDisplayTextBytes = 64;

struct DisplayTextRow {
  std::int32_t ChannelNumber;
  // NUL-terminated, at most 63 characters.
  char Value[kDisplayTextBytes];
  char Status[kDisplayTextBytes];
  char GroupStatus[kDisplayTextBytes];
};
static_assert(sizeof(DisplayTextRow) == 196);
static_assert(offsetof(DisplayTextRow, Value) == 4);
static_assert(offsetof(DisplayTextRow, Status) == 68);
static_assert(offsetof(DisplayTextRow, GroupStatus) == 132);

// Row 0 and the 16,384 channel rows.
inline constexpr std::int32_t kDisplayTableRows = 16385;
inline constexpr std::int32_t kLastDisplayRow = kDisplayTableRows - 1;

class DisplayTableState {
 public:
  DisplayTableState();

  // Rows 0..kLastDisplayRow; callers check the row first (IsDisplayRow). The row handed out for writing
  // counts as written.
  DisplayTextRow& Row(std::int32_t row) {
    stamps_[static_cast<std::size_t>(row)] = ++writes_;
    stampedRows_ = std::max(stampedRows_, row + 1);
    return rows_[static_cast<std::size_t>(row)];
  }
  const DisplayTextRow& Row(std::int32_t row) const { return rows_[static_cast<std::size_t>(row)]; }
  // Makes copy hold every row as it is here, copying only the rows written since copy last took them
  // from this table; returns how many it copied, every row when a clear came in between.
  std::int32_t CopyWrittenRowsInto(DisplayTableState& copy) const;
  static bool IsDisplayRow(std::int32_t row) { return row >= 1 && row <= kLastDisplayRow; }

  // Counts the clears, so that whoever remembers what it wrote into the rows knows to write again.
  std::uint64_t Generation() const { return generation_; }

  // Every row zero; the memory of the rows written is given back.
  void Clear();

 private:
  // 3.2 MB, reserved once at start; only the rows written take memory.
  ZeroedArray<DisplayTextRow> rows_;
  // By row, the write count when it was last handed out for writing, 0 for a row not written since the
  // last clear; in a copy, the source's stamp of the row it holds.
  ZeroedArray<std::uint64_t> stamps_;
  std::uint64_t writes_ = 0;
  // Rows from here on have not been written since the last clear: neither a table nor a copy reads them.
  std::int32_t stampedRows_ = 0;
  // In a copy, the source's generation of the rows it holds.
  std::uint64_t generation_ = 0;
};

extern DisplayTableState DisplayTable;

// The display rows whose texts are read, as a pass sees them at its start.
struct ReadDisplayRows {
  bool everyRow = true;
  std::int32_t gridFirst = 1;
  std::int32_t gridLast = 0;
  std::array<std::int32_t, 4> inspected{};
  // Asked once per entry and pass, so kept inline.
  bool Reads(DisplayRows rows) const {
    if (everyRow) return true;
    const std::int32_t last = rows.first + rows.count - 1;
    if (rows.first <= gridLast && last >= gridFirst) return true;
    for (const std::int32_t row : inspected) {
      if (row >= rows.first && row <= last) return true;
    }
    return false;
  }
};

// Whose eyes the texts are for. A pass makes the texts of the rows read here (and of every row while a CSV
// capture runs); every value, status and shared-memory slot it keeps for every entry. Until a grid says
// what it shows, every row counts as read, as in a program or a test that reads the table without one.
//
// Concurrency: told on the user-interface thread, asked by the formatter under "MappedParametersMutex";
// each field is atomic, and a pass that sees a view half moved only makes a few texts more or fewer once.
class DisplayTextReaders {
 public:
  // The grid has display rows first..last in view (none when first > last).
  void GridShows(std::int32_t first, std::int32_t last);
  // The grid asks for a display row's texts: when the row lies outside what it said it shows, the row is
  // read from now on, and the view counts as moved until TakeGridMoved.
  void GridAsks(std::int32_t row);
  // Whether the grid asked for rows outside what it said since the last call; clears it.
  bool TakeGridMoved() { return gridMoved_.exchange(false, std::memory_order_relaxed); }
  // No grid shows the table any more: every row is read again.
  void GridGone();
  // An inspector reads this display row; the last few rows inspected stay read.
  void InspectorReads(std::int32_t row);

  ReadDisplayRows Now() const;

 private:
  static constexpr std::size_t kInspected = std::tuple_size_v<decltype(ReadDisplayRows::inspected)>;
  std::atomic<bool> everyRow_{true};
  std::atomic<std::int32_t> gridFirst_{1};
  std::atomic<std::int32_t> gridLast_{0};
  std::atomic<bool> gridMoved_{false};
  std::array<std::atomic<std::int32_t>, kInspected> inspected_{};
  std::atomic<std::uint32_t> nextInspected_{0};
};

extern DisplayTextReaders DisplayReaders;

// The display rows of a channel-map entry by the channel grid's mapping; count 0 for an entry the grid
// does not show, or shows on rows it has not numbered yet (until the next build). Inline: every pass asks
// for every entry.
inline DisplayRows ShownDisplayRows(std::int32_t entry) {
  const DisplayRows rows = ChannelGrid.EntryDisplayRows(entry);
  if (rows.count <= 0 || !DisplayTableState::IsDisplayRow(rows.first) ||
      !DisplayTableState::IsDisplayRow(rows.first + rows.count - 1)) {
    return {};
  }
  return rows;
}

// Program start clears the table before the windows are made. No lock: nothing reads it yet, or the
// caller holds the mutex.
void ClearDisplayTable();

}  // namespace cvx
