// The data-source tree's window side: a Qt model over the tree's nodes (DataSourceNodes), the view that
// drags a node onto the channel grid, and the binding of the view to the Qt-free actions: expansion (a
// refusal collapses the node again), the right click's details box and the hourglass.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QTreeView>
#include <array>
#include <functional>

#include "ui/WaitCursor.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/DataSourceTreeActions.h"

class QMimeData;

namespace cvx {

// A dragged node travels as its handle under this type.
inline constexpr const char* kDataSourceNodeMimeType = "application/x-corvexanth-data-source-node";
// The node a drag carries, 0 for data of another kind.
NodeHandle DraggedNode(const QMimeData* data);

class DataSourceTreeModel final : public QAbstractItemModel, public DataSourceTreeObserver {
  Q_OBJECT

 public:
  explicit DataSourceTreeModel(DataSourceNodeTree& tree, QObject* parent = nullptr);
  ~DataSourceTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  NodeHandle HandleOf(const QModelIndex& index) const { return index.isValid() ? index.internalId() : 0; }
  QModelIndex IndexOf(NodeHandle handle) const;

  void ChildrenAboutToBeAdded(NodeHandle parent, int first, int last) override;
  void ChildrenAdded() override;
  void ChildrenAboutToBeRemoved(NodeHandle parent, int first, int last) override;
  void ChildrenRemoved() override;
  void Collapse(NodeHandle node) override;

 signals:
  void CollapseRequested(const QModelIndex& index);

 private:
  const QIcon& Image(int image) const;

  DataSourceNodeTree& tree_;
  // Made when a node first shows them: most stay behind closed branches, and each is decoded from
  // several picture sizes.
  mutable std::array<QIcon, 5> images_;
};

// The main window's DataSourceTree: a drag shows the single-item cursor for a leaf, the multi-item cursor
// for a node above the leaves.
class DataSourceTreeView final : public QTreeView {
 public:
  explicit DataSourceTreeView(QWidget* parent);

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
};

// The width a tree needs to show its roots' labels whole in its font: with their pictures, the roots'
// branch marks, its frame and its vertical scroll bar.
int WidthShowingRootLabels(const QTreeView& tree);

// Binds the main window's DataSourceTree view to the tree and its actions; a child of the view.
class DataSourceTreeBinding final : public QObject, private WaitCursorDisplay {
 public:
  explicit DataSourceTreeBinding(QTreeView& view);
  ~DataSourceTreeBinding() override;

  // OnExpanding: the node's filler; a refusal collapses it again.
  void Expanding(const QModelIndex& index);
  // OnContextPopup: the details box of an ASCB-D leaf, modally; nothing for any other node.
  void ItemRightClicked(NodeHandle node);

  // Told of the ASCB-D leaf chosen, for the main window's selected-parameter key.
  std::function<void(const AscbdSelection&)> onAscbdSelection;

 private:
  void Show() override;
  void Restore() override;

  QTreeView& view_;
  DataSourceTreeModel* model_;
};

}  // namespace cvx
