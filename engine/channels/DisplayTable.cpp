/*
 * Keeps the display table's rows with a stamp for each write, and tracks which rows are being
 * looked at. CopyWrittenRowsInto compares stamps to bring a copy up to date, and the generation
 * tells it when a clear came in between. DisplayTextReaders gathers the grid's range and the
 * inspected rows, which Now gives to a pass as one set of values.
 */
#include "engine/channels/DisplayTable.h"

namespace cvx {

DisplayTableState DisplayTable;
DisplayTextReaders DisplayReaders;

DisplayTableState::DisplayTableState() : rows_(kDisplayTableRows), stamps_(kDisplayTableRows) {}

void DisplayTableState::Clear() {
  rows_.Zero();
  stamps_.Zero();
  stampedRows_ = 0;
  // The write counter is not reset, so stamps given after a clear are still higher than those
  // before it.
  ++generation_;
}

std::int32_t DisplayTableState::CopyWrittenRowsInto(DisplayTableState& copy) const {
  // A clear since the copy's last look: the copy is cleared too, and then differs from the table only
  // in the rows written since, which the stamps show.
  const bool cleared = copy.generation_ != generation_;
  if (cleared) {
    copy.Clear();
    // Has to follow the copy's Clear, which raises the copy's own generation.
    copy.generation_ = generation_;
  }
  std::int32_t copied = 0;
  // A row the table has not written since the clear is zero here and in the copy.
  for (std::size_t row = 0; row < static_cast<std::size_t>(stampedRows_); ++row) {
    // With source stamps 5 and 7 against 5 and 6 in the copy, only the second row is copied.
    if (copy.stamps_[row] == stamps_[row]) continue;
    copy.rows_[row] = rows_[row];
    copy.stamps_[row] = stamps_[row];
    ++copied;
  }
  copy.stampedRows_ = stampedRows_;
  // After a clear, rows that were only zeroed may have changed too, so the full table is reported.
  return cleared ? kDisplayTableRows : copied;
}

void DisplayTextReaders::GridShows(std::int32_t first, std::int32_t last) {
  gridFirst_.store(first, std::memory_order_relaxed);
  gridLast_.store(last, std::memory_order_relaxed);
  everyRow_.store(false, std::memory_order_relaxed);
}

void DisplayTextReaders::GridAsks(std::int32_t row) {
  if (everyRow_.load(std::memory_order_relaxed)) return;
  const std::int32_t first = gridFirst_.load(std::memory_order_relaxed);
  const std::int32_t last = gridLast_.load(std::memory_order_relaxed);
  if (row >= first && row <= last) return;
  if (first > last) {
    gridFirst_.store(row, std::memory_order_relaxed);
    gridLast_.store(row, std::memory_order_relaxed);
  } else {
    // The range grows to include the row and everything between: 10..20 asked for 25 becomes
    // 10..25.
    gridFirst_.store(std::min(first, row), std::memory_order_relaxed);
    gridLast_.store(std::max(last, row), std::memory_order_relaxed);
  }
  gridMoved_.store(true, std::memory_order_relaxed);
}

void DisplayTextReaders::GridGone() {
  everyRow_.store(true, std::memory_order_relaxed);
  gridMoved_.store(false, std::memory_order_relaxed);
}

void DisplayTextReaders::InspectorReads(std::int32_t row) {
  for (const auto& inspected : inspected_) {
    if (inspected.load(std::memory_order_relaxed) == row) return;
  }
  // The slots are reused in turn, so a fifth distinct row replaces the first. A row already held
  // returns above without taking a new slot.
  inspected_[nextInspected_.fetch_add(1, std::memory_order_relaxed) % kInspected].store(row, std::memory_order_relaxed);
}

ReadDisplayRows DisplayTextReaders::Now() const {
  ReadDisplayRows now;
  now.everyRow = everyRow_.load(std::memory_order_relaxed);
  now.gridFirst = gridFirst_.load(std::memory_order_relaxed);
  now.gridLast = gridLast_.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < kInspected; ++i) now.inspected[i] = inspected_[i].load(std::memory_order_relaxed);
  return now;
}

void ClearDisplayTable() { DisplayTable.Clear(); }

}  // namespace cvx
