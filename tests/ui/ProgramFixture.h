// A program started as the real one starts, in a fresh base folder with its own settings store, offscreen,
// with scripted dialogs; fake background threads stand in where a test needs them.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/channels/MapEditState.h"
#include "engine/RunControl.h"
#include "platform/RegistryStore.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtUiDispatcher.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "ui/tree/ASCBParamForm.h"
#include "ui/main/AboutBoxForm.h"
#include "platform/WorkerThread.h"
#include "ui/main/BackgroundThreads.h"
#include "ui/main/Main.h"
#include "ui/grid/MapSaving.h"
#include "ui/main/ProgramStart.h"
#include "ui/main/SmallDialogs.h"

namespace cvx::testing {

inline const StartupWindow kTestStartupWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TASCBParamForm", CreateASCBParamForm},
    {"TSelectFileForm", CreateSelectFileForm},
    {"TSaveAsForm", CreateSaveAsForm},
    {"TAboutBox", CreateAboutBox},
    {"TChangeChannelNumberForm", CreateChangeChannelNumberForm},
    {"TChannelOverlap", CreateChannelOverlap},
    {"THowManyBytes", CreateHowManyBytes},
};

class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture() : registry_(folder_.Root() + "/registry.ini"), realMapSave_(SaveMapWithExports) {
    SetAppRegistry(&registry_);
    ResetRunControlState();
    MapEditing = MapEditingState{};
    // Real threads would claim the system's fixed ports; each test brings the fakes it needs.
    BackgroundThreads.entries.clear();
  }
  ~ProgramFixture() override {
    windows_.reset();
    BackgroundThreads = BackgroundThreadSet{};
    SaveMapWithExports = realMapSave_;
    SetAppRegistry(nullptr);
  }

  // Start as the program does, up to the end of the main window's first activation.
  void Start(std::span<const StartupWindow> table = kTestStartupWindows) {
    PrepareProcess();
    windows_ = std::make_unique<ProgramWindows>(application_.Get(), table);
    ASSERT_NE(MainForm, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
  }
  // Makes every window of the table that waits for its first use, for the walks over every window.
  static void MakeWaitingWindows(std::span<const StartupWindow> table) {
    for (const StartupWindow& window : table) StartupWindowSet::MakeOnFirstUse(window.create);
  }

  TempBaseFolder folder_{false};
  QtTestApplication application_;
  QtUiDispatcher dispatcher_;
  ScriptedDialogs dialogs_;
  QSettingsRegistryStore registry_;
  std::unique_ptr<ProgramWindows> windows_;
  bool (*const realMapSave_)(const std::string&);
};

// What the fake threads did, in order: "make <role>" on the UI thread, "end <role>" as Execute returns.
class ThreadJournal {
 public:
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline ThreadJournal& Journal() {
  static ThreadJournal journal;
  return journal;
}
inline std::atomic<int> liveFakeThreads{0};

inline const char* RoleName(BackgroundThreadRole role) {
  switch (role) {
    case BackgroundThreadRole::StatusReceiver: return "status receiver";
    case BackgroundThreadRole::CommandSender: return "command sender";
    case BackgroundThreadRole::Arinc429Receiver: return "ARINC-429 receiver";
    case BackgroundThreadRole::LivenessTimer: return "liveness timer";
    case BackgroundThreadRole::CommandPort: return "command port";
    case BackgroundThreadRole::StatusSender: return "status sender";
    case BackgroundThreadRole::DisplayUpdate: return "display refresh";
  }
  return "?";
}

// Sleeps until told to end, as the real threads pace themselves.
class FakeThread final : public WorkerThread {
 public:
  explicit FakeThread(BackgroundThreadRole role) : role_(role) { ++liveFakeThreads; }
  ~FakeThread() override {
    Stop();
    --liveFakeThreads;
  }

 protected:
  void Execute() override {
    while (SleepFor(std::chrono::hours(1))) {
    }
    Journal().Add(std::string("end ") + RoleName(role_));
  }

 private:
  BackgroundThreadRole role_;
};

template <BackgroundThreadRole Role>
struct FakeEntry {
  static inline std::unique_ptr<FakeThread> thread;
  static void Start() {
    Stop();
    Journal().Add(std::string("make ") + RoleName(Role));
    thread = std::make_unique<FakeThread>(Role);
    thread->Start();
  }
  static void Stop() { thread.reset(); }
};

template <BackgroundThreadRole Role>
BackgroundThreadEntry FakeThreadEntry() {
  return {Role, FakeEntry<Role>::Start, FakeEntry<Role>::Stop};
}

inline std::vector<BackgroundThreadEntry> EveryFakeThread() {
  using R = BackgroundThreadRole;
  return {FakeThreadEntry<R::StatusReceiver>(), FakeThreadEntry<R::CommandSender>(),
          FakeThreadEntry<R::Arinc429Receiver>(), FakeThreadEntry<R::LivenessTimer>(),
          FakeThreadEntry<R::CommandPort>(),   FakeThreadEntry<R::StatusSender>(),
          FakeThreadEntry<R::DisplayUpdate>()};
}

}  // namespace cvx::testing
