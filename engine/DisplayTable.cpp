#include "engine/DisplayTable.h"

namespace cvx {

DisplayTableState DisplayTable;

DisplayTableState::DisplayTableState() : rows_(kDisplayTableRows), stamps_(kDisplayTableRows) {}

void DisplayTableState::Clear() {
  rows_.Zero();
  stamps_.Zero();
  stampedRows_ = 0;
  ++generation_;
}

std::int32_t DisplayTableState::CopyWrittenRowsInto(DisplayTableState& copy) const {
  // A clear since the copy's last look: the copy is cleared too, and then differs from the table only
  // in the rows written since, which the stamps show.
  const bool cleared = copy.generation_ != generation_;
  if (cleared) {
    copy.Clear();
    copy.generation_ = generation_;
  }
  std::int32_t copied = 0;
  // A row the table has not written since the clear is zero here and in the copy.
  for (std::size_t row = 0; row < static_cast<std::size_t>(stampedRows_); ++row) {
    if (copy.stamps_[row] == stamps_[row]) continue;
    copy.rows_[row] = rows_[row];
    copy.stamps_[row] = stamps_[row];
    ++copied;
  }
  copy.stampedRows_ = stampedRows_;
  return cleared ? kDisplayTableRows : copied;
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
