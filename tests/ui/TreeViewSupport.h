// Finding a node of the main window's data-source tree view by the texts the operator sees.
#pragma once

#include <QAbstractItemModel>
#include <QString>

namespace cvx::testing {

// The child of parent whose text is the one given; invalid when there is none.
inline QModelIndex ChildWithText(const QAbstractItemModel& model, const QModelIndex& parent, const QString& text) {
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    if (index.data().toString() == text) return index;
  }
  return {};
}

}  // namespace cvx::testing
