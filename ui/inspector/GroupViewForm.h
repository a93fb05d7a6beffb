// The "Check All Data" window: the groups of the loaded registry that stayed fresh and valid over 160
// frames and those seen stale or corrupt, and their snapshot to a file. Its logic is GroupStatusCheck
// (ui/inspector/GroupViewLogic.h), polled from the event loop while a check runs; this class binds it. Made at its
// first use; Tools "Check All Data" shows it modeless (WindowCommands.openGroupView).
#pragma once

#include <QTimer>
#include <QWidget>

#include "ui/StartupWindows.h"
#include "ui/inspector/GroupViewLogic.h"

class QListWidget;
class QPushButton;

namespace cvx {

class TGroupViewForm final : public QWidget {
 public:
  TGroupViewForm();
  ~TGroupViewForm() override;

  void RefreshGVBtnClick() { CheckAllGroups(); }
  void CloseGVBtnClick() { close(); }
  void SaveGVToFileBtnClick();
  // Starts the check; the lists fill when it ends.
  void CheckAllGroups();
  const GroupStatusCheck& Check() const { return check_; }

  QListWidget* FVGVList = nullptr;
  QListWidget* SCGVList = nullptr;
  QPushButton* RefreshGVBtn = nullptr;
  QPushButton* AutoRefreshGVBtn = nullptr;
  QPushButton* CloseGVBtn = nullptr;
  QPushButton* SaveGVToFileBtn = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void PollCheck();
  void ShowLists();

  GroupStatusCheck check_;
  QTimer poller_;
};

// The one group view, made at its first use.
extern FirstUseWindow<TGroupViewForm> GroupViewForm;
// Tools, "Check All Data", put in at start: its first use makes the window.
void InstallGroupViewCommands();
QWidget* CreateGroupViewForm();
void ShowGroupViewForm();

}  // namespace cvx
