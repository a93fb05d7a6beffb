// The channel grid's model: the rows of the channel map and the display texts, read through a narrow
// source, in the columns the settings show.
#pragma once

#include <QAbstractTableModel>
#include <algorithm>
#include <array>
#include <string>

#include "engine/channels/ChannelGrid.h"
#include "engine/channels/DisplayTable.h"

namespace cvx {

// What the grid shows of the channel map: one row per channel row (entry rows, continuation rows and
// free rows), texts as the system's 8-bit strings.
class ChannelGridSource {
 public:
  virtual ~ChannelGridSource() = default;
  virtual int RowCount() const = 0;
  // The rows from it on hold no entry, only their channel numbers.
  virtual int RowsInUse() const { return RowCount(); }
  virtual std::string CellText(int row, GridColumn column) const = 0;
};

// The channel map's rows as the engine maps them (its title row is the view's header), with the value
// and status texts of the display table as the last repaint copied them. A value cell asked for outside
// the rows the formatter was told are shown makes its row read from the next pass on (DisplayReaders).
// User-interface thread only.
class ChannelGridCopy final : public ChannelGridSource {
 public:
  int RowCount() const override { return kChannelGridRowCount - 1; }
  int RowsInUse() const override { return ChannelGrid.LastEntryRow(); }
  std::string CellText(int row, GridColumn column) const override;
  // Copies the rows of the display table written since the last copy, under "MappedParametersMutex",
  // while the display runs; whether it copied any. False also when the display is stopped or the lock
  // was not had in time: the cells stay as they were.
  bool Refresh();

 private:
  DisplayTableState copy_;
};

class ChannelGridModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ChannelGridModel(const ChannelGridSource& source, QObject* parent = nullptr);
  // The grid gone, every row's texts are made again.
  ~ChannelGridModel() override;

  // Takes the columns from ChannelGridColumnNumbers and GridColumnCount and the rows from the source.
  void Rebuild();
  void SetSource(const ChannelGridSource& source);
  // Tells the view that the texts of these rows changed; the repaint names only the visible rows, and
  // they are what the model tells the formatter the grid shows (DisplayReaders), with a margin.
  void RowsChanged(int first, int last);
  // After an edit of the map: every row read again, and the columns taken again from the settings (the
  // model reset when they changed, which the result tells).
  bool Refresh();
  // While the link is dead the value and status cells are drawn grey; their texts stay.
  void SetValuesStale(bool stale);
  GridColumn ColumnKind(int column) const { return columnKinds_[static_cast<std::size_t>(column)]; }
  int RowsInUse() const { return std::min(rows_, source_->RowsInUse()); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void TakeColumns();
  void ShowRows(int first, int last);
  void EmitRowsChanged(int first, int last);

  const ChannelGridSource* source_;
  int rows_ = 0;
  int columns_ = 1;
  std::array<GridColumn, kGridColumnKinds> columnKinds_{};
  bool valuesStale_ = false;
};

}  // namespace cvx
