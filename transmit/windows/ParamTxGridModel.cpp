#include "transmit/windows/ParamTxGridModel.h"

#include <QApplication>
#include <QPalette>

#include "platform/qt/WindowEdits.h"
#include "ui/tree/DataSourceTree.h"

namespace cvx {

namespace {

bool IsListColumn(int column) { return column == kStatusColumn || column == kTypeColumn; }

}  // namespace

ParamTxGridModel::ParamTxGridModel(ParamTxFormLogic& logic, QObject* parent)
    : QAbstractTableModel(parent), logic_(logic) {}

void ParamTxGridModel::RowsReplaced() {
  beginResetModel();
  endResetModel();
}

void ParamTxGridModel::CellChanged(int gridRow, int column) {
  const QModelIndex cell = index(ModelRow(gridRow), column);
  emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
}

void ParamTxGridModel::CurrentValuesChanged(int firstGridRow, int lastGridRow) {
  if (lastGridRow < firstGridRow) return;
  emit dataChanged(index(ModelRow(firstGridRow), kCurrentColumn), index(ModelRow(lastGridRow), kCurrentColumn),
                   {Qt::DisplayRole});
}

int ParamTxGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : logic_.Grid().RowCount() - 1;
}

int ParamTxGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kParamTxColumns; }

QVariant ParamTxGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    return Latin1Text(logic_.Grid().Cell(GridRow(index.row()), index.column()));
  }
  // The channel column stays fixed, shown like the titles.
  if (role == Qt::BackgroundRole && index.column() == kChnColumn) return QApplication::palette().button();
  return {};
}

QVariant ParamTxGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kParamTxColumns) return {};
  return Latin1Text(logic_.Grid().Cell(0, section));
}

Qt::ItemFlags ParamTxGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.isValid() && !IsListColumn(index.column()) && logic_.IsCellEditable(GridRow(index.row()), index.column())) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool ParamTxGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  logic_.ChannelGridSetEditText(GridRow(index.row()), index.column(), NodeText(value.toString().toStdString()));
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

}  // namespace cvx
