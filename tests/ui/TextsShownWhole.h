// Whether the main window's grid and tree show their texts whole, by Qt's own measure of them: each grid
// column as wide as its title and the widest text of the rows in view, each root label of the tree inside
// the tree's view.
#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <gtest/gtest.h>
#include <string>

namespace cvx::testing {

inline void ExpectGridShowsItsTextsWhole(QTableView& grid, const std::string& when) {
  QCoreApplication::processEvents();
  for (int c = 0; c < grid.model()->columnCount(); ++c) {
    // QTableView hides its measure; the item view's is public.
    const int widest = static_cast<QAbstractItemView&>(grid).sizeHintForColumn(c);
    EXPECT_GE(grid.horizontalHeader()->sectionSize(c), widest) << when << ", column " << c;
    EXPECT_GE(grid.horizontalHeader()->sectionSize(c), grid.horizontalHeader()->sectionSizeHint(c))
        << when << ", title of column " << c;
  }
}

inline void ExpectTreeShowsItsRootLabelsWhole(QTreeView& tree, const std::string& when) {
  QCoreApplication::processEvents();
  for (int root = 0; root < tree.model()->rowCount(); ++root) {
    const QModelIndex index = tree.model()->index(root, 0);
    EXPECT_LE(tree.visualRect(index).left() + tree.sizeHintForIndex(index).width(), tree.viewport()->width())
        << when << ", " << index.data().toString().toStdString();
  }
}

}  // namespace cvx::testing
