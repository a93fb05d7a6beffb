#include "ui/BackgroundThreads.h"

#include "engine/LastSettings.h"
#include "engine/RunControl.h"

namespace cvx {

BackgroundThreadSet BackgroundThreads;

std::vector<BackgroundThreadEntry> BackgroundThreadSet::BuiltInBackgroundThreads() {
  // One line per thread: {BackgroundThreadRole::..., maker}; the command port adds its socket query.
  return {};
}

namespace {

const BackgroundThreadEntry* EntryOf(BackgroundThreadRole role) {
  for (const auto& entry : BackgroundThreads.entries) {
    if (entry.role == role) return &entry;
  }
  return nullptr;
}

std::unique_ptr<WorkerThread>& Slot(BackgroundThreadRole role) {
  return BackgroundThreads.running[static_cast<std::size_t>(role)];
}

void StartThread(BackgroundThreadRole role) {
  const BackgroundThreadEntry* entry = EntryOf(role);
  if (!entry) return;
  auto thread = entry->make();
  if (!thread) return;
  thread->Start();
  Slot(role) = std::move(thread);
}

}  // namespace

void StartBackgroundThreads() {
  if (BackgroundThreads.started) return;
  BackgroundThreads.started = true;
  for (const auto role : {BackgroundThreadRole::StatusReceiver, BackgroundThreadRole::CommandSender,
                          BackgroundThreadRole::Arinc429Receiver, BackgroundThreadRole::LivenessTimer}) {
    StartThread(role);
  }
  RestartCommandPortThread();
  RestartStatusSendThread();
}

void RestartCommandPortThread() {
  StopBackgroundThread(BackgroundThreadRole::CommandPort);
  StartThread(BackgroundThreadRole::CommandPort);
}

void RestartStatusSendThread() {
  StopBackgroundThread(BackgroundThreadRole::StatusSender);
  if (LastSettings.StatusPeriodMs != 0) StartThread(BackgroundThreadRole::StatusSender);
}

void StartDisplayUpdateThread() {
  if (!Slot(BackgroundThreadRole::DisplayUpdate)) StartThread(BackgroundThreadRole::DisplayUpdate);
  RunControl.DisplayStopped = 0;
}

void StopBackgroundThread(BackgroundThreadRole role) {
  auto& thread = Slot(role);
  if (!thread) return;
  thread->Stop();
  thread.reset();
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

std::optional<bool> CommandPortClaimed() {
  const BackgroundThreadEntry* entry = EntryOf(BackgroundThreadRole::CommandPort);
  if (!entry) return std::nullopt;
  const auto& thread = Slot(BackgroundThreadRole::CommandPort);
  return thread && entry->holdsSocket && entry->holdsSocket(*thread);
}

}  // namespace cvx
