// The background threads of an idle program, each under its own name, sleep until their work is due
// instead of polling: counted by the wake-ups the system charges to each.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/adapter/KEST10Mon.h"
#include "engine/adapter/TimerThread.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "engine/reception/ASCBDReader.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

// The voluntary context switches of each thread of this process, by its name.
std::map<std::string, long> WakesByThread() {
  std::map<std::string, long> wakes;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    std::ifstream status(task.path() / "status");
    constexpr std::string_view kField = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(kField, 0) == 0) wakes[name] = std::stol(line.substr(kField.size()));
    }
  }
  return wakes;
}

TEST(IdleThreads, EachIsNamedAndWakesOnlyForWhatIsDue) {
  testing::TempBaseFolder base;
  testing::TestUiDispatcher ui;
  testing::ScriptedDialogs dialogs;
  ResetRunControlState();
  AdapterLink.Reset();
  AdapterCommandMailboxes.DisarmAll();
  LastSettings = DefaultLastSettings();
  LastSettings.AcquisitionMode = kModeAscbDLive;
  SocketClass commandListener(SocketClass::kUdp);
  ASSERT_EQ(commandListener.Bind(0), 0);
  {
    KEST10CmdThread sender(static_cast<std::uint16_t>(commandListener.LocalPort()));
    KEST10MonReadThread receiver(0);
    TPeriodicTimerThread timer;
    DisplayUpdateThread display(DisplayRefreshHooks{[] {}, [](const RepaintItems&) {}});
    ASCBD24KRAWReadThread reader(0);
    for (WorkerThread* thread : std::initializer_list<WorkerThread*>{&sender, &receiver, &timer, &display, &reader}) {
      thread->Start();
    }
    // Past every thread's start, the status receiver's 300 ms settling included.
    ui.RunFor(600ms);
    const auto before = WakesByThread();
    const auto start = std::chrono::steady_clock::now();
    ui.RunFor(1s);
    const auto after = WakesByThread();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Wake-ups a second at most: a keep-alive; ten refresh hand-overs; ten ticks; ten repaints, each a
    // wait for the user-interface thread and a sleep; the reader's idle time-out. Each budget is twice
    // that, since a loaded machine adds a wait on a lock here and there; polling threads wake hundreds
    // of times.
    const std::map<std::string, double> budgets = {{"adapter-command", 6},
                                                   {"adapter-status", 30},
                                                   {"liveness-timer", 30},
                                                   {"display-refresh", 60},
                                                   {"ascbd-live", 30}};
    for (const auto& [name, budget] : budgets) {
      ASSERT_TRUE(before.contains(name) && after.contains(name)) << name << " is not among the threads";
      EXPECT_LE((after.at(name) - before.at(name)) / seconds, budget) << name;
    }
  }
  AdapterLink.Reset();
  ResetRunControlState();
}

}  // namespace
}  // namespace cvx
