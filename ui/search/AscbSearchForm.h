// The ASCB parameter search window, made once, at its first use, and shown modeless by the tree's "Search
// ...": its controls bound to AscbParameterSearch, its hits added to the main window's channel map.
#pragma once

#include <QWidget>

#include "ui/StartupWindows.h"
#include "ui/search/AscbParameterSearch.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace cvx {

class AscbSearchResultsModel;

class TAscbSearchForm1 final : public QWidget {
 public:
  TAscbSearchForm1();
  ~TAscbSearchForm1() override;

  void ResizeColumns();
  void GoButtonClick();
  void SearchStringEditKeyDown();
  void ChannelGridDblClick();
  // The right button at a position of the grid's viewport.
  void ChannelGridMouseDown(const QPoint& at);
  void AddtoMainDisplay1Click();
  void AddAllButtonClick();

  const AscbParameterSearch& Search() const { return search_; }

  QLineEdit* SearchStringEdit = nullptr;
  QPushButton* GoButton = nullptr;
  QPushButton* AddAllButton = nullptr;
  QTableView* ChannelGrid = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* AddtoMainDisplay1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WatchTreeResets();
  // The grid shows the search's rows again.
  void ShowResults();
  GridSelection Selection() const;
  void Select(GridSelection rows);

  AscbParameterSearch search_;
  AscbSearchResultsModel* model_ = nullptr;
};

extern FirstUseWindow<TAscbSearchForm1> AscbSearchForm1;
// The tree's "Search ...", put in at start: its first use makes the window.
void InstallAscbSearchCommands();
QWidget* CreateAscbSearchForm1();

}  // namespace cvx
