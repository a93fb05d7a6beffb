// The threads that run while the main window lives: started once by FormCreate (and the display refresh
// at the first activation), re-created when their settings change, stopped by FormClose in a fixed order.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>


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
  // Makes the thread from the current settings and starts it, replacing one that runs; makes none when
  // the settings want none.
  void (*start)();
  // Terminates, waits for and frees the thread; nothing when none runs.
  void (*stop)();
};

struct BackgroundThreadSet {
  // One entry per thread built into the program.
  std::vector<BackgroundThreadEntry> entries = BuiltInBackgroundThreads();
  // StartBackgroundThreads acts once per process.
  bool started = false;

  static std::vector<BackgroundThreadEntry> BuiltInBackgroundThreads();
};

extern BackgroundThreadSet BackgroundThreads;

// The status receiver, command sender, ARINC-429 receiver and liveness timer, then the command port and
// the status sender; a second call does nothing.
void StartBackgroundThreads();
// Replaces the thread of one role with one made from the current settings (the command port and the
// status sender after their settings change).
void RestartBackgroundThread(BackgroundThreadRole role);
// Makes the display refresh thread when none runs, then lets the repaint write the grid.
void StartDisplayUpdateThread();

// Terminates, waits for and frees the thread of one role.
void StopBackgroundThread(BackgroundThreadRole role);
// Every thread still running, in the close order: adapter link, ARINC-429 receiver, command port,
// liveness timer, status sender (the display refresh first, should it still run).
void StopBackgroundThreads();

// Nothing when no command port is built into the program; else whether its thread holds its socket.
std::optional<bool> CommandPortClaimedIfBuilt();

}  // namespace cvx
