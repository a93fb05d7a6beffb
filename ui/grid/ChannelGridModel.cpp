#include "ui/grid/ChannelGridModel.h"

#include <QColor>

#include <algorithm>
#include <chrono>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "platform/qt/WindowEdits.h"

namespace cvx {

namespace {

const QColor kStaleValueColour(0x80, 0x80, 0x80);

// The cells the repaint writes from the display table.
bool IsValueColumn(GridColumn kind) {
  return kind == GridColumn::Value || kind == GridColumn::ParameterStatus || kind == GridColumn::GroupStatus;
}

}  // namespace

std::string ChannelGridCopy::CellText(int row, GridColumn column) const {
  const int gridRow = row + 1;
  const std::int32_t displayRow = ChannelGrid.DisplayRowOfRow(gridRow);
  if (displayRow <= 0 || !DisplayTableState::IsDisplayRow(displayRow)) return ChannelGrid.CellText(gridRow, column);
  const DisplayTextRow& texts = copy_.Row(displayRow);
  if (IsValueColumn(column)) DisplayReaders.GridAsks(displayRow);
  switch (column) {
    case GridColumn::Value: return std::string(FixedText(texts.Value));
    case GridColumn::ParameterStatus: return std::string(FixedText(texts.Status));
    case GridColumn::GroupStatus: return std::string(FixedText(texts.GroupStatus));
    default: return ChannelGrid.CellText(gridRow, column);
  }
}

bool ChannelGridCopy::Refresh() {
  if (RunControl.DisplayStopped != 0) return false;
  // The formatter writes the table under the same mutex, so the copy never holds half a pass.
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(1000));
  if (!lock) return false;
  const bool copied = DisplayTable.CopyWrittenRowsInto(copy_) > 0;
  // Rows asked for outside the view last told: the caller repaints the view, which tells it anew.
  return DisplayReaders.TakeGridMoved() || copied;
}

ChannelGridModel::ChannelGridModel(const ChannelGridSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(&source) {
  TakeColumns();
  rows_ = source_->RowCount();
}

void ChannelGridModel::TakeColumns() {
  columnKinds_.fill(GridColumn::Channel);
  columns_ = 1;
  for (std::size_t i = 0; i < ChannelGridColumnNumbers.size(); ++i) {
    const int number = ChannelGridColumnNumbers[i];
    if (number <= 0 || number >= kGridColumnKinds) continue;
    columnKinds_[static_cast<std::size_t>(number)] = static_cast<GridColumn>(i + 1);
    columns_ = std::max(columns_, number + 1);
  }
}

void ChannelGridModel::Rebuild() {
  beginResetModel();
  TakeColumns();
  rows_ = source_->RowCount();
  endResetModel();
}

void ChannelGridModel::SetSource(const ChannelGridSource& source) {
  source_ = &source;
  Rebuild();
}

ChannelGridModel::~ChannelGridModel() { DisplayReaders.GridGone(); }

void ChannelGridModel::RowsChanged(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, rows_ - 1);
  if (first > last) return;
  ShowRows(first, last);
  EmitRowsChanged(first, last);
}

// The formatter makes the texts of the rows in view and of a view's height above and below, so that a
// scroll of less than a page shows texts of the last pass at once.
void ChannelGridModel::ShowRows(int first, int last) {
  const int height = last - first + 1;
  const int from = std::max(first - height, 0);
  const int to = std::min(last + height, rows_ - 1);
  // None in view (first past last) when the rows hold no entries.
  std::int32_t firstShown = kDisplayTableRows;
  std::int32_t lastShown = 0;
  for (int row = from; row <= to; ++row) {
    const std::int32_t displayRow = ChannelGrid.DisplayRowOfRow(row + 1);
    if (!DisplayTableState::IsDisplayRow(displayRow)) continue;
    firstShown = std::min(firstShown, displayRow);
    lastShown = std::max(lastShown, displayRow);
  }
  DisplayReaders.GridShows(firstShown, lastShown);
}

void ChannelGridModel::EmitRowsChanged(int first, int last) {
  emit dataChanged(index(first, 0), index(last, columns_ - 1), {Qt::DisplayRole});
}

bool ChannelGridModel::Refresh() {
  const std::array<GridColumn, kGridColumnKinds> kinds = columnKinds_;
  const int columns = columns_;
  TakeColumns();
  if (kinds == columnKinds_ && columns == columns_) {
    // Every row, not what is in view: the view's next repaint says that again.
    if (rows_ > 0) EmitRowsChanged(0, rows_ - 1);
    return false;
  }
  // The reset announces the change before it is made.
  columnKinds_ = kinds;
  columns_ = columns;
  Rebuild();
  return true;
}

int ChannelGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ChannelGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

void ChannelGridModel::SetValuesStale(bool stale) {
  if (stale == valuesStale_) return;
  valuesStale_ = stale;
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::ForegroundRole});
}

QVariant ChannelGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const GridColumn kind = ColumnKind(index.column());
  if (role == Qt::ForegroundRole) return valuesStale_ && IsValueColumn(kind) ? QVariant(kStaleValueColour) : QVariant();
  if (role != Qt::DisplayRole) return {};
  // Cells hold 8-bit Windows-1252 text.
  return QString::fromLatin1(source_->CellText(index.row(), kind));
}

QVariant ChannelGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columns_) return {};
  const std::string_view title = ChannelGridColumnTitle(ColumnKind(section));
  return Latin1Text(title);
}

}  // namespace cvx
