/*
 * Builds the main window's File menu and three pop-up menus, and turns menu choices, clicks, the
 * Delete key and drops into calls of free command functions. Most of these receive the window
 * itself as the view they work on; this code keeps no map data of its own. Signals cover the
 * menus, right clicks and double clicks, while an event filter on the grid and its viewport covers
 * the key and the drags. The one value carried from one event to a later one is the tree node
 * under the last right click that opened a menu.
 */
#include "ui/main/MainEditBinding.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"
#include "ui/grid/ChannelGridEditing.h"
#include "ui/grid/MapFileCommands.h"
#include "ui/main/Main.h"
#include "ui/tree/DataSourceTreeModel.h"
#include "ui/tree/TreeAdds.h"

namespace cvx {

namespace {

// The menu owns the action it returns, so nobody deletes it separately.
QAction* Item(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(QLatin1String(caption));
  action->setObjectName(QLatin1String(name));
  return action;
}

QMenu* Popup(QWidget* parent, const char* name) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QLatin1String(name));
  return menu;
}

// The position must be in viewport coordinates, as indexAt expects. A tree without a
// DataSourceTreeModel gives 0.
NodeHandle NodeAt(QTreeView& tree, const QPoint& at) {
  const auto* model = qobject_cast<const DataSourceTreeModel*>(tree.model());
  return model != nullptr ? model->HandleOf(tree.indexAt(at)) : 0;
}

}  // namespace

// The grid, the tree and the grid's viewport must exist before this runs, since the initializer
// list already dereferences the grid.
MainEditBinding::MainEditBinding(TMainForm& form)
    : QObject(&form), form_(form), grid_(form.ChannelGrid), gridViewport_(form.ChannelGrid->viewport()) {
  BuildFileMenu();
  BuildPopupMenus();
  // Must follow both builders: it dereferences actions from the File menu and from PopupMenu1.
  EnableHookedItems();
  QTableView& grid = *form_.ChannelGrid;
  grid.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&grid, &QWidget::customContextMenuRequested, this, &MainEditBinding::ChannelGridRightClick);
  grid.installEventFilter(this);
  grid.setAcceptDrops(true);
  grid.viewport()->setAcceptDrops(true);
  // Qt sends key presses to the focused view but drag and drop events to its viewport, so the
  // filter is needed on both objects.
  grid.viewport()->installEventFilter(this);
  QTreeView& tree = *form_.DataSourceTree;
  // After the tree's own handler, which shows a leaf's details box.
  connect(&tree, &QWidget::customContextMenuRequested, this, &MainEditBinding::DataSourceTreeMouseUp);
  connect(&tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    const auto* model = qobject_cast<const DataSourceTreeModel*>(form_.DataSourceTree->model());
    if (model != nullptr) ParameterSelected(model->HandleOf(index), true, form_);
  });
}

void MainEditBinding::BuildFileMenu() {
  File1 = form_.menuBar()->addMenu(QStringLiteral("&File"));
  File1->setObjectName(QStringLiteral("File1"));
  NewMapFile = Item(File1, "NewMapFile", "&Clear Map");
  LoadMapFile1 = Item(File1, "LoadMapFile1", "Load Map");
  SaveMapAs = Item(File1, "SaveMapAs", "Save Mapping &As And Generate CFG");
  SaveMappingOLDFORMATAsandGenerateCFG1 =
      Item(File1, "SaveMappingOLDFORMATAsandGenerateCFG1", "Save Mapping As and Generate CFG (Old MAP Format)");
  File1->addSeparator();
  LoadQueryResultsXLSFormatMAP1 = Item(File1, "LoadQueryResultsXLSFormatMAP1", "Load Query Results (XLS Format) MAP");
  AppendQueryResultsXLSFormatMAP1 =
      Item(File1, "AppendQueryResultsXLSFormatMAP1", "Load and Append Query Results (XLS Format) MAP");
  connect(NewMapFile, &QAction::triggered, this, [this] { NewMapFileClick(form_); });
  connect(LoadMapFile1, &QAction::triggered, this, [this] { LoadMapFile1Click(form_); });
  connect(SaveMapAs, &QAction::triggered, this, [] { SaveMapAsClick(); });
  connect(SaveMappingOLDFORMATAsandGenerateCFG1, &QAction::triggered, this,
          [] { SaveMappingOLDFORMATAsandGenerateCFG1Click(); });
  connect(LoadQueryResultsXLSFormatMAP1, &QAction::triggered, this,
          [this] { LoadQueryResultsXLSFormatMAP1Click(form_); });
  connect(AppendQueryResultsXLSFormatMAP1, &QAction::triggered, this,
          [this] { AppendQueryResultsXLSFormatMAP1Click(form_); });
  // The check is repeated at each opening, so a command that becomes available after construction
  // is enabled without a restart.
  connect(File1, &QMenu::aboutToShow, this, &MainEditBinding::EnableHookedItems);
}

void MainEditBinding::BuildPopupMenus() {
  PopupMenu1 = Popup(&form_, "PopupMenu1");
  Inspect1 = Item(PopupMenu1, "Inspect1", "Inspect");
  ChangeChannel1 = Item(PopupMenu1, "ChangeChannel1", "Change Channel");
  Delete1 = Item(PopupMenu1, "Delete1", "Delete");
  PopupMenu2 = Popup(&form_, "PopupMenu2");
  Delete2 = Item(PopupMenu2, "Delete2", "Delete");
  AutoAssignChannels1 = Item(PopupMenu2, "AutoAssignChannels1", "Assign Contiguous Channels");
  PopupMenu3 = Popup(&form_, "PopupMenu3");
  // DataSourceTreeMouseUp sets the caption and the enabling each time, just before the menu opens.
  AddEntire = Item(PopupMenu3, "AddEntire", "");
  connect(Inspect1, &QAction::triggered, this, [] { Inspect1Click(); });
  connect(ChangeChannel1, &QAction::triggered, this, [this] { ChangeChannel1Click(form_); });
  for (QAction* remove : {Delete1, Delete2}) {
    connect(remove, &QAction::triggered, this, [this] { Delete1Click(form_); });
  }
  connect(AutoAssignChannels1, &QAction::triggered, this, [this] { AutoAssignChannels1Click(form_); });
  // The node is read when the item is chosen, not when the connection is made, because the lambda
  // captures this.
  connect(AddEntire, &QAction::triggered, this, [this] { AddEntireClick(selectedTreeNode_, form_); });
}

void MainEditBinding::EnableHookedItems() {
  const bool imports = QueryResultsCommandsAvailable();
  LoadQueryResultsXLSFormatMAP1->setEnabled(imports);
  AppendQueryResultsXLSFormatMAP1->setEnabled(imports);
  Inspect1->setEnabled(WindowCommands.inspectorGadget != nullptr);
}

// Passes a one-based row, with 0 for a click below the last row: the view's row 4 becomes 5.
void MainEditBinding::ChannelGridRightClick(const QPoint& at) {
  QTableView& grid = *form_.ChannelGrid;
  const QModelIndex index = grid.indexAt(at);
  // The view's first row is the grid's first channel row.
  const int row = index.isValid() ? index.row() + 1 : 0;
  QMenu* menu = nullptr;
  switch (ChannelGridMouseDown(row, form_)) {
    case GridPopup::None: return;
    case GridPopup::OneRow: menu = PopupMenu1; break;
    case GridPopup::SeveralRows: menu = PopupMenu2; break;
  }
  EnableHookedItems();
  // popup returns at once, and the chosen action arrives later through its signal. The position is
  // relative to the viewport, so the viewport does the mapping.
  menu->popup(grid.viewport()->mapToGlobal(at));
}

void MainEditBinding::DataSourceTreeMouseUp(const QPoint& at) {
  QTreeView& tree = *form_.DataSourceTree;
  const NodeHandle node = NodeAt(tree, at);
  const std::optional<std::string_view> caption = AddEntireCaption(node);
  // A node without a caption opens no menu and leaves the remembered node as it was.
  if (!caption) return;
  selectedTreeNode_ = node;
  AddEntire->setText(Latin1Text(*caption));
  AddEntire->setEnabled(AddEntireEnabled(node));
  PopupMenu3->popup(tree.viewport()->mapToGlobal(at));
}

bool MainEditBinding::eventFilter(QObject* watched, QEvent* event) {
  // Events come while the window is destroyed too: only the pointers are compared.
  if (watched == grid_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    Delete1Click(form_);
    // Consumes the key press, so the table view does not handle it as well.
    return true;
  }
  if (watched == gridViewport_) return ChannelGridDragEvent(event);
  return QObject::eventFilter(watched, event);
}

bool MainEditBinding::ChannelGridDragEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* over = static_cast<QDragMoveEvent*>(event);
      if (ChannelGridDragOver(DraggedNode(over->mimeData())) == DragCursor::Refused) {
        over->ignore();
      } else {
        over->setDropAction(Qt::CopyAction);
        over->accept();
      }
      // Refused drags are consumed too; otherwise the view's own drag handling could replace the
      // answer given here.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // A copy tells the drag's source that it need not remove what was dragged.
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // Once the drag has ended: the addition may ask for a byte count or show a box.
      const NodeHandle node = DraggedNode(drop->mimeData());
      // The node is taken out beforehand because the mime data belongs to the drag and may be gone
      // when the timer fires. With this as context, the call is dropped if the binding is
      // destroyed first.
      QTimer::singleShot(0, this, [this, node] { ChannelGridDragDrop(node, form_); });
      return true;
    }
    // Painting, mouse and other viewport events go on to their normal handling.
    default: return false;
  }
}

}  // namespace cvx
