/*
 * Shows the node tree in a Qt view and turns the user's expansions, drags and right clicks into
 * calls on the Qt-free actions. Each model index carries its node's handle, and the invalid index
 * stands for handle 0, the parent of the roots. The model watches the tree, so changes made by the
 * fillers reach the view as row insertions and removals. The binding joins view, model and
 * actions, and shows the wait cursor while it lives.
 */
#include "ui/tree/DataSourceTreeModel.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <cstring>

#include "platform/Dialogs.h"
#include "platform/qt/WindowEdits.h"
#include "ui/tree/ASCBParamForm.h"
#include "ui/tree/EscapeDatabase.h"
#include "ui/tree/TreeAdds.h"

namespace cvx {

NodeHandle DraggedNode(const QMimeData* data) {
  if (data == nullptr) return 0;
  const QByteArray bytes = data->data(QLatin1String(kDataSourceNodeMimeType));
  NodeHandle handle = 0;
  // The size must match exactly before the bytes are copied into the handle; missing data of this
  // type comes back empty and gives 0.
  if (bytes.size() != static_cast<qsizetype>(sizeof handle)) return 0;
  std::memcpy(&handle, bytes.constData(), sizeof handle);
  return handle;
}

DataSourceTreeModel::DataSourceTreeModel(DataSourceNodeTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
  tree_.SetObserver(this);
}

// The tree is held by reference and must outlive the model; the observer is cleared so that the
// tree does not call a destroyed model.
DataSourceTreeModel::~DataSourceTreeModel() { tree_.SetObserver(nullptr); }

QModelIndex DataSourceTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0) return {};
  const NodeHandle child = tree_.Child(HandleOf(parent), row);
  return child != 0 ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex DataSourceTreeModel::IndexOf(NodeHandle handle) const {
  const DataSourceNode* node = tree_.Find(handle);
  return node != nullptr ? createIndex(node->row, 0, handle) : QModelIndex();
}

QModelIndex DataSourceTreeModel::parent(const QModelIndex& child) const {
  const DataSourceNode* node = tree_.Find(HandleOf(child));
  // A root has parent 0, which finds no node and so gives the invalid index Qt expects above the
  // top level.
  return node != nullptr ? IndexOf(node->parent) : QModelIndex();
}

int DataSourceTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return tree_.ChildCount(HandleOf(parent));
}

int DataSourceTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant DataSourceTreeModel::data(const QModelIndex& index, int role) const {
  const DataSourceNode* node = tree_.Find(HandleOf(index));
  if (node == nullptr) return {};
  // Node texts are 8-bit Windows-1252.
  if (role == Qt::DisplayRole) return Latin1Text(node->text);
  if (role == Qt::DecorationRole) return Image(node->image);
  return {};
}

const QIcon& DataSourceTreeModel::Image(int image) const {
  constexpr std::array<QStyle::StandardPixmap, 5> kImages = {QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon,
                                                             QStyle::SP_DirOpenIcon, QStyle::SP_FileDialogListView,
                                                             QStyle::SP_FileIcon};
  // The remainder keeps the image within the table: 7 would give 7 % 5 = 2, the open folder.
  const std::size_t kind = static_cast<std::size_t>(image) % kImages.size();
  QIcon& icon = images_[kind];
  if (icon.isNull()) icon = QApplication::style()->standardIcon(kImages[kind]);
  return icon;
}

Qt::ItemFlags DataSourceTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList DataSourceTreeModel::mimeTypes() const { return {QLatin1String(kDataSourceNodeMimeType)}; }

// Only the first index travels, as the raw bytes of its handle. The caller takes ownership of the
// result.
QMimeData* DataSourceTreeModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  const NodeHandle handle = HandleOf(indexes.front());
  auto* data = new QMimeData();
  data->setData(QLatin1String(kDataSourceNodeMimeType),
                QByteArray(reinterpret_cast<const char*>(&handle), static_cast<qsizetype>(sizeof handle)));
  return data;
}

// Qt must hear of an insertion before the rows exist, and endInsertRows must follow once they do.
// The tree therefore calls this and ChildrenAdded as a pair around the change; the removal pair
// works the same way.
void DataSourceTreeModel::ChildrenAboutToBeAdded(NodeHandle parent, int first, int last) {
  beginInsertRows(IndexOf(parent), first, last);
}

void DataSourceTreeModel::ChildrenAdded() { endInsertRows(); }

void DataSourceTreeModel::ChildrenAboutToBeRemoved(NodeHandle parent, int first, int last) {
  beginRemoveRows(IndexOf(parent), first, last);
}

void DataSourceTreeModel::ChildrenRemoved() { endRemoveRows(); }

void DataSourceTreeModel::Collapse(NodeHandle node) { emit CollapseRequested(IndexOf(node)); }

namespace {

// Three pages fanned out for several items, one for a single item.
QPixmap DragPixmap(const QStyle& style, bool several) {
  const QPixmap page = style.standardIcon(QStyle::SP_FileIcon).pixmap(24, 24);
  if (!several) return page;
  // The three pages lie 6 pixels apart, so the last one starts at 12. With a page of 24 the pixmap
  // is 36 wide and high, which just holds it.
  QPixmap fan(page.width() + 12, page.height() + 12);
  fan.fill(Qt::transparent);
  QPainter painter(&fan);
  for (int i = 0; i < 3; ++i) painter.drawPixmap(i * 6, i * 6, page);
  return fan;
}

}  // namespace

DataSourceTreeView::DataSourceTreeView(QWidget* parent) : QTreeView(parent) {
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
}

// Only the top-level rows are measured; without a model the widest label counts as 0. A label of
// 150, indentation of 20, frame of 1 and scroll bar of 17 give 150 + 20 + 2 + 17 = 189.
int WidthShowingRootLabels(const QTreeView& tree) {
  const QAbstractItemModel* model = tree.model();
  int widest = 0;
  for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
    widest = std::max(widest, tree.sizeHintForIndex(model->index(row, 0)).width());
  }
  const int branches = tree.rootIsDecorated() ? tree.indentation() : 0;
  return widest + branches + 2 * tree.frameWidth() + tree.verticalScrollBar()->sizeHint().width();
}

void DataSourceTreeView::startDrag(Qt::DropActions) {
  const QModelIndex index = currentIndex();
  if (!index.isValid()) return;
  QMimeData* data = model()->mimeData({index});
  if (data == nullptr) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // The grid is asked about the node before the drag starts, because its answer picks the picture.
  // The drag already owns the data, which is still readable here.
  const DragCursor cursor = ChannelGridDragOver(DraggedNode(data));
  drag->setPixmap(DragPixmap(*style(), cursor == DragCursor::MultiItem));
  drag->exec(Qt::CopyAction);
}

// The view owns the binding and the binding owns the model, so neither needs deleting by hand.
DataSourceTreeBinding::DataSourceTreeBinding(QTreeView& view)
    : QObject(&view), view_(view), model_(new DataSourceTreeModel(DataSourceNodes, this)) {
  view_.setModel(model_);
  view_.setHeaderHidden(true);
  // Long names get a scroll bar rather than being cut short.
  view_.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  view_.header()->setStretchLastSection(false);
  view_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&view_, &QTreeView::expanded, this, &DataSourceTreeBinding::Expanding);
  connect(&view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = view_.indexAt(at);
    if (!index.isValid()) return;
    // A right click makes the node current, so the view's selection agrees with the details shown.
    view_.setCurrentIndex(index);
    ItemRightClicked(model_->HandleOf(index));
  });
  connect(model_, &DataSourceTreeModel::CollapseRequested, &view_, &QTreeView::collapse);
  SetWaitCursorDisplay(this);
}

DataSourceTreeBinding::~DataSourceTreeBinding() { SetWaitCursorDisplay(nullptr); }

void DataSourceTreeBinding::Expanding(const QModelIndex& index) {
  // Qt reports the expansion after the node has opened, so a refusal has to close it again.
  if (!DataSourceTreeExpanding(model_->HandleOf(index))) view_.collapse(index);
}

// SelectAscbdLeaf sets the shared Selected values as well, and the callback runs before the modal
// box opens. A failed source query is reported, yet the box still follows with the rest of the
// details.
void DataSourceTreeBinding::ItemRightClicked(NodeHandle node) {
  const std::optional<AscbdSelection> selection = SelectAscbdLeaf(node);
  if (!selection) return;
  if (onAscbdSelection) onAscbdSelection(*selection);
  std::string source;
  if (DbStatus status = GetParameterSourceText(selection->application.ApplicationInstance_Id, source); !status) {
    ShowError(status.message, "Corvexanth");
  }
  if (ASCBParamForm == nullptr) return;
  ASCBParamForm->Fill(DescribeAscbdParameter(*selection, source));
  ASCBParamForm->exec();
}

// Qt stacks override cursors, so each Show needs its own Restore.
void DataSourceTreeBinding::Show() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void DataSourceTreeBinding::Restore() { QApplication::restoreOverrideCursor(); }

}  // namespace cvx
