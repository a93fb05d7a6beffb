#include "arinc/A717DisplayLogic.h"

#include <algorithm>

#include "engine/Arinc717Values.h"
#include "engine/FormatText.h"

namespace cvx {

namespace {

constexpr std::array<int, kA717DisplayColumns> kTitleWidths = {40, 150, 100, 100, 60, 50, 75, 75, 70, 40};
constexpr int kSharedFrom = 770;

}  // namespace

std::string A717HexText(std::uint32_t latchedRaw, std::uint8_t totalBits) {
  if (totalBits <= 8) return FormatText("0x%02X", latchedRaw & 0xFFu);
  if (totalBits <= 12) return FormatText("0x%03X", latchedRaw & 0xFFFu);
  if (totalBits <= 16) return FormatText("0x%04X", latchedRaw & 0xFFFFu);
  if (totalBits <= 20) return FormatText("0x%05X", latchedRaw & 0xFFFFFu);
  if (totalBits <= 24) return FormatText("0x%06X", latchedRaw & 0xFFFFFFu);
  if (totalBits <= 28) return FormatText("0x%07X", latchedRaw & 0xFFFFFFFu);
  return FormatText("0x%08X", latchedRaw);
}

std::array<int, kA717DisplayColumns> A717ColumnWidths(int clientWidth) {
  std::array<int, kA717DisplayColumns> widths = kTitleWidths;
  const int surplus = std::max(clientWidth - kSharedFrom, 0);
  constexpr int kSharing = kA717DisplayColumns - 1;
  for (int column = 1; column < kA717DisplayColumns; ++column) widths[column] += surplus / kSharing;
  widths[1] += surplus % kSharing;
  return widths;
}

A717DisplayGrid::A717DisplayGrid() { SetRowCount(kA717DisplayFirstRows); }

const std::string& A717DisplayGrid::Cell(int row, int column) const {
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void A717DisplayGrid::SetRowCount(int rows) {
  rows_.assign(static_cast<std::size_t>(rows), Row{});
  for (int column = 0; column < kA717DisplayColumns; ++column) rows_[0][column] = kA717DisplayTitles[column];
  for (int row = 1; row < rows; ++row) rows_[static_cast<std::size_t>(row)][0] = std::to_string(row - 1);
}

A717Refresh A717DisplayGrid::UpdateDisplay(const ARINC717Class* receiver, int topRow, int visibleRows) {
  A717Refresh refresh;
  if (receiver == nullptr) return refresh;
  const int parameters = receiver->ParameterCount();
  if (RowCount() != parameters + 1) {
    SetRowCount(parameters + 1);
    refresh.rowsReset = true;
  }
  syncWord_ = FormatText("%o", receiver->LastSyncWord());
  frameCount_ = FormatText("%lu", static_cast<unsigned long>(receiver->SubFrameCount()));

  refresh.first = visibleRows >= topRow ? 1 : topRow - visibleRows;
  const int last = std::min(topRow + 2 * visibleRows + 1, RowCount() - 1);
  for (int row = refresh.first; row <= last; ++row) {
    const A717Parameter* parameter = receiver->ParameterAt(row - 1);
    if (parameter == nullptr) break;
    WriteRow(row, *receiver, *parameter);
    refresh.last = row;
  }
  return refresh;
}

void A717DisplayGrid::WriteRow(int row, const ARINC717Class& receiver, const A717Parameter& parameter) {
  char value[kArinc717ValueTextBytes] = {};
  std::uint32_t count = 0;
  receiver.FormatParameterValue(value, sizeof value, &count, row - 1);
  Row& cells = rows_[static_cast<std::size_t>(row)];
  cells[1] = parameter.name;
  cells[2] = parameter.application;
  cells[3] = parameter.group;
  cells[4] = parameter.dataTypeText;
  cells[5] = std::to_string(parameter.totalBits);
  cells[6] = value;
  cells[7] = A717HexText(parameter.latchedRaw.load(std::memory_order_relaxed), parameter.totalBits);
  cells[8] = parameter.units;
  cells[9] = std::to_string(count);
}

}  // namespace cvx
