#include "ui/main/BackgroundThreads.h"

#include <memory>

#include "engine/RunControl.h"
#include "engine/adapter/AdapterStatusRefresh.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/adapter/KEST10Mon.h"
#include "engine/adapter/TimerThread.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "engine/remote/CmdMonitorThread.h"
#include "engine/remote/StatusSendThread.h"
#include "ui/main/Main.h"

namespace cvx {

BackgroundThreadSet BackgroundThreads;

namespace {

// A thread that lives in the table's slot for its type from start to close.
template <typename Thread>
struct OwnedThread {
  static inline std::unique_ptr<Thread> instance;
  static void Start() {
    Stop();
    instance = std::make_unique<Thread>();
    instance->Start();
  }
  static void Stop() { instance.reset(); }
};

// The status receiver hands the refresh of what the windows show of the selected adapter to this thread.
struct StatusReceiverThread {
  static inline std::unique_ptr<KEST10MonReadThread> instance;
  static void Start() {
    Stop();
    instance = std::make_unique<KEST10MonReadThread>();
    instance->SetStatusDisplayRefresh(RefreshAdapterStatusDisplays);
    instance->Start();
  }
  static void Stop() { instance.reset(); }
};

// The display refresh runs the formatter and hands its repaint to the main window.
struct DisplayRefreshThread {
  static inline std::unique_ptr<DisplayUpdateThread> instance;
  static void Start() {
    Stop();
    DisplayRefreshHooks hooks;
    hooks.FormatChannelValues = FormatChannelValues;
    hooks.UpdateChannelGrid = [](const RepaintItems& items) {
      if (MainForm) MainForm->UpdateChannelGrid(items);
    };
    instance = std::make_unique<DisplayUpdateThread>(std::move(hooks));
    instance->SetPriority(ThreadPriority::TimeCritical);
    instance->Start();
  }
  static void Stop() { instance.reset(); }
};

const BackgroundThreadEntry* EntryOf(BackgroundThreadRole role) {
  for (const auto& entry : BackgroundThreads.entries) {
    if (entry.role == role) return &entry;
  }
  return nullptr;
}

}  // namespace

std::vector<BackgroundThreadEntry> BackgroundThreadSet::BuiltInBackgroundThreads() {
  using R = BackgroundThreadRole;
  // The command port and the status sender are owned by their own modules, which the administration
  // tool restarts too.
  return {{R::StatusReceiver, StatusReceiverThread::Start, StatusReceiverThread::Stop},
          {R::CommandSender, OwnedThread<KEST10CmdThread>::Start, OwnedThread<KEST10CmdThread>::Stop},
          {R::LivenessTimer, OwnedThread<TPeriodicTimerThread>::Start, OwnedThread<TPeriodicTimerThread>::Stop},
          {R::CommandPort, RestartCommandPortThread, StopCommandPortThread},
          {R::StatusSender, RestartStatusSendThread, StopStatusSendThread},
          {R::DisplayUpdate, DisplayRefreshThread::Start, DisplayRefreshThread::Stop}};
}

void RestartBackgroundThread(BackgroundThreadRole role) {
  if (const BackgroundThreadEntry* entry = EntryOf(role)) entry->start();
}

void StartBackgroundThreads() {
  if (BackgroundThreads.started) return;
  BackgroundThreads.started = true;
  for (const auto role : {BackgroundThreadRole::StatusReceiver, BackgroundThreadRole::CommandSender,
                          BackgroundThreadRole::Arinc429Receiver, BackgroundThreadRole::LivenessTimer,
                          BackgroundThreadRole::CommandPort, BackgroundThreadRole::StatusSender}) {
    RestartBackgroundThread(role);
  }
}

void StartDisplayUpdateThread() {
  if (!DisplayRefreshThread::instance) RestartBackgroundThread(BackgroundThreadRole::DisplayUpdate);
  RunControl.DisplayStopped = 0;
}

void StopBackgroundThread(BackgroundThreadRole role) {
  if (const BackgroundThreadEntry* entry = EntryOf(role)) entry->stop();
}

void StopBackgroundThreads() {
  // The liveness timer is stopped with the rest: a thread left running would touch the adapter tables
  // while the process tears them down.
  for (const auto role : {BackgroundThreadRole::DisplayUpdate, BackgroundThreadRole::StatusReceiver,
                          BackgroundThreadRole::CommandSender, BackgroundThreadRole::Arinc429Receiver,
                          BackgroundThreadRole::CommandPort, BackgroundThreadRole::LivenessTimer,
                          BackgroundThreadRole::StatusSender}) {
    StopBackgroundThread(role);
  }
}

std::optional<bool> CommandPortClaimedIfBuilt() {
  if (!EntryOf(BackgroundThreadRole::CommandPort)) return std::nullopt;
  return CommandPortClaimed();
}

}  // namespace cvx
