// The program's start and end: what runs before the application object, the windows made at start,
// the message loop, and the exit.
#pragma once

#include <memory>
#include <span>

#include "ui/StartupWindows.h"

namespace cvx {

class Application;
class TSplash1;

// The folder tree, the run-log entry banner and the process priority.
void PrepareProcess();
// The banner alone, appended to the run log.
void WriteRunLogEntryBanner();

// The splash, the application title and the start-up windows (the main window first, shown). At the end,
// also when an exception left the message loop, every thread stops before any window is destroyed: the
// windows go in reverse order, the shared-memory block's before the main window.
class ProgramWindows {
 public:
  ProgramWindows(Application& application, std::span<const StartupWindow> table);
  ~ProgramWindows();
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;

 private:
  std::unique_ptr<TSplash1> splash_;
  std::unique_ptr<StartupWindowSet> windows_;
};

// The whole program: returns 0.
int WinMain(int argc, char** argv, std::span<const StartupWindow> table);

}  // namespace cvx
