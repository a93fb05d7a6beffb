#include "engine/DisplayTable.h"

#include <cstring>

namespace cvx {

DisplayTableState DisplayTable;

DisplayTableState::DisplayTableState() : rows_(std::make_unique<DisplayTextRow[]>(kDisplayTableRows)) {}

void DisplayTableState::Clear() {
  std::memset(rows_.get(), 0, sizeof(DisplayTextRow) * kDisplayTableRows);
  ++generation_;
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
