// The threads that run while the main window lives: started once by FormCreate (and the display refresh
// at the first activation), re-created when their settings change, stopped by FormClose in a fixed order.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/WorkerThread.h"

namespace cvx {

enum class BackgroundThreadRole {
  StatusReceiver,    // KEST10MonReadThread
  CommandSender,     // KEST10CmdThread
  Arinc429Receiver,  // ARINC429RXReadThread
  LivenessTimer,     // TPeriodicTimerThread
  CommandPort,       // CmdMonitorThread
  StatusSender,      // StatusSendThread
  DisplayUpdate,     // DisplayUpdateThread
};
inline constexpr std::size_t kBackgroundThreadRoles = 7;

struct BackgroundThreadEntry {
  BackgroundThreadRole role;
  // Makes the thread from the current settings, not yet started; null when the settings want none.
  std::unique_ptr<WorkerThread> (*make)();
  // The command port's only: whether the thread holds its socket (it holds none when the port was taken).
  bool (*holdsSocket)(const WorkerThread&) = nullptr;
};

struct BackgroundThreadSet {
  // One entry per thread built into the program.
  std::vector<BackgroundThreadEntry> entries = BuiltInBackgroundThreads();
  std::array<std::unique_ptr<WorkerThread>, kBackgroundThreadRoles> running;
  // StartBackgroundThreads acts once per process.
  bool started = false;

  static std::vector<BackgroundThreadEntry> BuiltInBackgroundThreads();
};

extern BackgroundThreadSet BackgroundThreads;

// The status receiver, command sender, ARINC-429 receiver and liveness timer, then the command port and
// the status sender; a second call does nothing.
void StartBackgroundThreads();
// Each replaces the running thread (stopped first) with one made from the current settings; the status
// sender only while the settings' status period is not 0.
void RestartCommandPortThread();
void RestartStatusSendThread();
// Makes the display refresh thread when none runs, then lets the repaint write the grid.
void StartDisplayUpdateThread();

// Terminates, waits for and frees the thread of one role.
void StopBackgroundThread(BackgroundThreadRole role);
// Every thread still running, in the close order: adapter link, ARINC-429 receiver, command port,
// liveness timer, status sender (the display refresh first, should it still run).
void StopBackgroundThreads();

// Nothing when no command port is built into the program; else whether its thread runs and holds its
// socket.
std::optional<bool> CommandPortClaimed();

}  // namespace cvx
