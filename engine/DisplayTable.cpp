#include "engine/DisplayTable.h"

#include <algorithm>
#include <cstring>

namespace cvx {

DisplayTableState DisplayTable;

DisplayTableState::DisplayTableState()
    : rows_(std::make_unique<DisplayTextRow[]>(kDisplayTableRows)),
      stamps_(std::make_unique<std::uint64_t[]>(kDisplayTableRows)) {}

void DisplayTableState::Clear() {
  std::memset(rows_.get(), 0, sizeof(DisplayTextRow) * kDisplayTableRows);
  std::fill_n(stamps_.get(), kDisplayTableRows, ++writes_);
  ++generation_;
}

std::int32_t DisplayTableState::CopyWrittenRowsInto(DisplayTableState& copy) const {
  std::int32_t copied = 0;
  for (std::size_t row = 0; row < static_cast<std::size_t>(kDisplayTableRows); ++row) {
    if (copy.stamps_[row] == stamps_[row]) continue;
    copy.rows_[row] = rows_[row];
    copy.stamps_[row] = stamps_[row];
    ++copied;
  }
  return copied;
}

DisplayRows ShownDisplayRows(std::int32_t entry) {
  const DisplayRows rows = ChannelGrid.EntryDisplayRows(entry);
  if (rows.count <= 0 || !DisplayTableState::IsDisplayRow(rows.first) ||
      !DisplayTableState::IsDisplayRow(rows.first + rows.count - 1)) {
    return {};
  }
  return rows;
}

void ClearDisplayTable() { DisplayTable.Clear(); }

}  // namespace cvx
