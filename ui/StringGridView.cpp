#include "ui/StringGridView.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <cmath>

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

void WidenColumnsToTexts(QTableView& grid, int first, int end) {
  const QAbstractItemModel* model = grid.model();
  if (model == nullptr) return;
  QHeaderView& header = *grid.horizontalHeader();
  const QFontMetricsF metrics(grid.font());
  // A cell's text keeps the style's margin on either side, and the grid line takes a pixel.
  const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 1;
  end = std::min(end, model->rowCount());
  for (int column = 0; column < model->columnCount(); ++column) {
    if (header.isSectionHidden(column)) continue;
    int needed = header.sectionSizeHint(column);
    for (int row = std::max(first, 0); row < end; ++row) {
      const QString text = model->data(model->index(row, column), Qt::DisplayRole).toString();
      needed = std::max(needed, static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + margins);
    }
    if (header.sectionSize(column) < needed) header.resizeSection(column, needed);
  }
}

}  // namespace cvx
