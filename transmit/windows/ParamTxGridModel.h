// The parameter transmit window's grid model: the rows of its logic's grid (the title row is the view's
// header), 8-bit texts shown through Latin-1, edits taken back as Windows-1252.
#pragma once

#include <QAbstractTableModel>

#include "transmit/ParamTxFormLogic.h"

namespace cvx {

class ParamTxGridModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  ParamTxGridModel(ParamTxFormLogic& logic, QObject* parent);

  // Model row of a grid row and back: the grid's row 0 holds the titles.
  static int GridRow(int modelRow) { return modelRow + 1; }
  static int ModelRow(int gridRow) { return gridRow - 1; }

  // After the logic replaced, cleared or rearranged the rows.
  void RowsReplaced();
  // After the logic changed a cell, or the current values of grid rows first to last.
  void CellChanged(int gridRow, int column);
  void CurrentValuesChanged(int firstGridRow, int lastGridRow);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Status and Type are edited through their lists, not typed.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  ParamTxFormLogic& logic_;
};

}  // namespace cvx
