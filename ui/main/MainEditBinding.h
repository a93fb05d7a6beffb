// The main window's channel-map editing controls bound to the Qt-free commands: the File menu's MAP
// items, the channel grid's pop-ups, Delete key and drops, and the data-source tree's double click and
// pop-up. The window's MapEditView is what the commands change.
#pragma once

#include <QObject>

#include "ui/tree/DataSourceTree.h"

class QAction;
class QMenu;
class QPoint;

namespace cvx {

class TMainForm;

class MainEditBinding final : public QObject {
 public:
  // A child of the window, whose grid, tree and menu bar it binds.
  explicit MainEditBinding(TMainForm& form);

  // The right button on the grid (ChannelGridMouseDown) and on the tree (DataSourceTreeMouseUp), at a
  // position of their viewports.
  void ChannelGridRightClick(const QPoint& at);
  void DataSourceTreeMouseUp(const QPoint& at);

  QMenu* File1 = nullptr;
  QAction* NewMapFile = nullptr;
  QAction* LoadMapFile1 = nullptr;
  QAction* SaveMapAs = nullptr;
  QAction* SaveMappingOLDFORMATAsandGenerateCFG1 = nullptr;
  QAction* LoadQueryResultsXLSFormatMAP1 = nullptr;
  QAction* AppendQueryResultsXLSFormatMAP1 = nullptr;

  QMenu* PopupMenu1 = nullptr;
  QAction* Inspect1 = nullptr;
  QAction* ChangeChannel1 = nullptr;
  QAction* Delete1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* Delete2 = nullptr;
  QAction* AutoAssignChannels1 = nullptr;
  QMenu* PopupMenu3 = nullptr;
  QAction* AddEntire = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildFileMenu();
  void BuildPopupMenus();
  // The items whose windows other parts build are enabled once their hooks are filled.
  void EnableHookedItems();
  bool ChannelGridDragEvent(QEvent* event);

  TMainForm& form_;
  QObject* grid_;
  QObject* gridViewport_;
  // SelectedTreeNode: the node under the last right click on the tree.
  NodeHandle selectedTreeNode_ = 0;
};

}  // namespace cvx
