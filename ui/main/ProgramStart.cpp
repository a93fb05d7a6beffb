#include "ui/main/ProgramStart.h"

#include <exception>
#include <string>

#include "engine/FolderTree.h"
#include "engine/RunLog.h"
#include "engine/abc/AbcDefinition.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/DisplayTable.h"
#include "platform/WorkerThread.h"
#include "platform/qt/Application.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtUiDispatcher.h"
#include "ui/main/Main.h"
#include "ui/main/Splash.h"

namespace cvx {

void WriteRunLogEntryBanner() {
  const std::string rule(73, '=');
  const char* r = rule.c_str();
  RunLogWrite("\n\n\n%s\n%s\n%s\n\n\n%-25s Corvexanth Software ENTRY\n%s\n%s\n%s", r, r, r, LogTimeNow().text, r, r, r);
}

// Linux timers already resolve below a millisecond, so the system timer needs no setting and no restore.
void PrepareProcess() {
  // The channel map learns A/B/C message lengths from the definition in use.
  ChannelMapPeers.abcMessages = &AbcDefinitions;
  CreateFolderTree();
  WriteRunLogEntryBanner();
  if (!RaiseProcessPriority()) {
    RunLogWrite("\n%-25s Process priority could not be raised; running at normal priority", LogTimeNow().text);
  }
}

ProgramWindows::ProgramWindows(Application& application, std::span<const StartupWindow> table)
    : splash_(std::make_unique<TSplash1>()) {
  splash_->show();
  splash_->repaint();
  ClearDisplayTable();
  application.SetTitle("Corvexanth ASCB Kestrel-10 Software");
  windows_ = std::make_unique<StartupWindowSet>(table);
  if (!MainForm) return;
  MainForm->show();
  // Where no window manager keeps it on top, the splash would be hidden behind the main window.
  splash_->raise();
}

ProgramWindows::~ProgramWindows() {
  if (MainForm) MainForm->StopAllThreads();
}

int WinMain(int argc, char** argv, std::span<const StartupWindow> table) {
  // The application object comes before the folder tree, which it does not touch, so that a folder that
  // cannot be made is reported in a real box.
  Application application(argc, argv);
  // The program ends with its main window, not with its last visible window.
  Application::setQuitOnLastWindowClosed(false);
  QtUiDispatcher dispatcher;
  QtDialogs dialogs;
  PrepareProcess();
  QSettingsRegistryStore registry;
  SetAppRegistry(&registry);
  try {
    ProgramWindows windows(application, table);
    if (MainForm) {
      QObject::connect(MainForm, &TMainForm::Closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
      Application::exec();
    }
  } catch (const std::exception& error) {
    application.ShowException(error.what());
  }
  SetAppRegistry(nullptr);
  return 0;
}

}  // namespace cvx
