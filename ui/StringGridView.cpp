#include "ui/StringGridView.h"

#include <QHeaderView>
#include <QTableView>

namespace cvx {

void SetUpStringGridView(QTableView& grid) {
  grid.setSelectionBehavior(QAbstractItemView::SelectRows);
  grid.setSelectionMode(QAbstractItemView::ContiguousSelection);
  grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid.setWordWrap(false);
  grid.setCornerButtonEnabled(false);
  // The grid's first column numbers its rows; fixed row heights keep many thousands of rows cheap.
  grid.verticalHeader()->hide();
  grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + 6);
  grid.horizontalHeader()->setHighlightSections(false);
  grid.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid.horizontalHeader()->setStretchLastSection(false);
}

}  // namespace cvx
