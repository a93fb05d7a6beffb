/*
 * Runs the real display refresh thread against global run state and records what its two hooks
 * see. The formatting hook notes the frame number and time of a pass, and the repaint hook notes
 * whether it runs on the user interface thread. Tests set the acquisition mode and flags before
 * Start, let the dispatcher run until enough passes or repaints are counted, and compare those
 * counts. The recorded vectors are shared with the refresh thread, so they are read under the
 * mutex or after the thread is gone.
 */
#include "engine/channels/DisplayUpdateThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/PlaybackFile.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

// The frame number and time in the shared Frames state at the moment a pass called the formatting
// hook.
struct Pass {
  std::uint32_t frame;
  std::uint64_t irig;
};

class DisplayUpdateThreadTest : public ::testing::Test {
 protected:
  DisplayUpdateThreadTest() {
    ResetRunControlState();
    AdapterLink.Reset();
    LastSettings = DefaultLastSettings();
    SingleStep.StepModeActive = false;
  }
  // The thread goes first, before the file and run state it uses are reset. It must also go here
  // rather than with the members: mutex_ and the vectors are declared after thread_, so they would
  // be destroyed while the hooks could still lock and fill them.
  ~DisplayUpdateThreadTest() override {
    SingleStep.StepModeActive = false;
    thread_.reset();
    PlaybackFileHandle.Close();
    ResetRunControlState();
  }

  void Start() {
    thread_ = std::make_unique<DisplayUpdateThread>(DisplayRefreshHooks{
        [this] {
          std::lock_guard lock(mutex_);
          passes_.push_back({Frames.DisplayFrameNumber, Frames.FormatterIrig});
        },
        [this](const RepaintItems& items) {
          std::lock_guard lock(mutex_);
          repaintsOnUiThread_.push_back(ui_.IsUiThread());
          // Only repaints carrying the once-a-second items are kept whole; the others just add to
          // the repaint count.
          if (items.onceASecond) slowItems_.push_back(items);
        }});
    thread_->Start();
  }
  std::size_t PassCount() {
    std::lock_guard lock(mutex_);
    return passes_.size();
  }
  std::size_t RepaintCount() {
    std::lock_guard lock(mutex_);
    return repaintsOnUiThread_.size();
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
  std::unique_ptr<DisplayUpdateThread> thread_;
  std::mutex mutex_;
  std::vector<Pass> passes_;
  std::vector<bool> repaintsOnUiThread_;
  std::vector<RepaintItems> slowItems_;
};

TEST_F(DisplayUpdateThreadTest, LivePassesFormatTheLatestFrameAndRepaintsRunOnTheUserInterfaceThread) {
  LastSettings.AcquisitionMode = kModeAscbDLive;
  RunControl.AcquisitionReady = true;
  Frames.CurrentFrameNumber = 0x55;
  Frames.LatestFrameIrig = 0x0123'1405'5912'3456ull;
  Start();
  ASSERT_TRUE(ui_.RunUntil(
      [&] {
        std::lock_guard lock(mutex_);
        return !slowItems_.empty() && repaintsOnUiThread_.size() >= 3;
      },
      10s));
  // Ending the thread first lets the checks below read the vectors without the lock.
  thread_.reset();
  ASSERT_FALSE(passes_.empty());
  for (const Pass& pass : passes_) {
    EXPECT_EQ(pass.frame, 0x55u);
    EXPECT_EQ(pass.irig, 0x0123'1405'5912'3456ull);
  }
  EXPECT_EQ(repaintsOnUiThread_, std::vector<bool>(repaintsOnUiThread_.size(), true));
  EXPECT_EQ(slowItems_[0].activeNics, "Active Timing NICs:  0   0   0   0");
  EXPECT_TRUE(slowItems_[0].recordTimeLeft.empty());  // nothing records
  EXPECT_FALSE(slowItems_[0].recordingCompleted);
}

TEST_F(DisplayUpdateThreadTest, WithoutARegistryThePassesCarryTheSelectedAdaptersTime) {
  LastSettings.AcquisitionMode = kModeAscbDLive;
  AdapterLink.SelectedAdapterIrigTime = 0x0099'2359'5900'0000ull;
  // A value unlike the adapter's time, so a pass that took the latest frame's time would fail the
  // check.
  Frames.LatestFrameIrig = 1;
  Start();
  ASSERT_TRUE(ui_.RunUntil([&] { return PassCount() >= 2; }, 5s));
  thread_.reset();
  EXPECT_EQ(passes_.back().irig, 0x0099'2359'5900'0000ull);
}

TEST_F(DisplayUpdateThreadTest, WhilePlayingBackOnlyTheReaderFormatsAndTheRepaintGoesOn) {
  LastSettings.AcquisitionMode = kModeAscbDPlayback;
  const std::string path = base_.Root() + "/Rec.01";
  testing::WriteFileText(path, "frames");
  ASSERT_EQ(PlaybackFileHandle.Open(path), 0);
  Start();
  ASSERT_TRUE(ui_.RunUntil([&] { return RepaintCount() >= 3; }, 5s));
  EXPECT_EQ(PassCount(), 0u);
  // No file open in a playback mode: nothing plays, and the refresh formats again.
  PlaybackFileHandle.Close();
  EXPECT_TRUE(ui_.RunUntil([&] { return PassCount() >= 2; }, 5s));
}

TEST_F(DisplayUpdateThreadTest, PassesRunForNewFramesBeforeEachRepaintAndEvery10msWhileCsvCaptureRuns) {
  LastSettings.AcquisitionMode = kModeAscbDLive;
  RunControl.AcquisitionReady = true;
  Start();
  ASSERT_TRUE(ui_.RunUntil([&] { return RepaintCount() >= 2; }, 5s));
  const auto counts = [&] { return std::pair{PassCount(), RepaintCount()}; };

  // No frame: a pass before each repaint only.
  auto [passes, repaints] = counts();
  ui_.RunFor(500ms);
  // The extra one allows for a pass already counted whose repaint has not yet run.
  EXPECT_LE(PassCount() - passes, RepaintCount() - repaints + 1);

  // Frames: a pass for each, between the repaints too.
  std::tie(passes, repaints) = counts();
  for (int frame = 0; frame < 20; ++frame) {
    ++AscbdLive.DecodedFrames;
    ui_.RunFor(20ms);
  }
  // Twenty frames 20 ms apart take about 400 ms. Passes tied to repaints alone would keep the two
  // counts level, so a lead of five shows that frames start passes themselves.
  EXPECT_GE(PassCount() - passes, RepaintCount() - repaints + 5);

  // CSV capture: every pass is a row.
  RunControl.CsvCaptureActive = true;
  std::tie(passes, repaints) = counts();
  ui_.RunFor(500ms);
  // At one pass every 10 ms, 500 ms gives about 50 passes; asking for three per repaint leaves
  // room for a slow machine.
  EXPECT_GE(PassCount() - passes, 3 * (RepaintCount() - repaints));
  RunControl.CsvCaptureActive = false;
}

TEST_F(DisplayUpdateThreadTest, SingleStepRunsOnePassPerGo) {
  LastSettings.AcquisitionMode = kModeAscbDLive;
  SingleStep.StepModeActive = true;
  Start();
  // The first done signal comes without a go: the thread makes a pass and then waits. Counts taken
  // now are stable, so each later go must add exactly one pass.
  ASSERT_TRUE(SingleStep.StepDoneEvent.WaitFor(5s));
  const std::size_t passes = PassCount();
  const std::size_t repaints = RepaintCount();
  for (std::size_t step = 1; step <= 3; ++step) {
    SingleStep.StepGoEvent.Set();
    ASSERT_TRUE(SingleStep.StepDoneEvent.WaitFor(5s));
    EXPECT_EQ(PassCount(), passes + step);
  }
  EXPECT_EQ(RepaintCount(), repaints);
  // Leaving step mode: the loop paces and repaints again.
  SingleStep.StepModeActive = false;
  // The mode is cleared before the go, so the thread wakes to find stepping off; in the other
  // order it could take one more step and wait again.
  SingleStep.StepGoEvent.Set();
  EXPECT_TRUE(ui_.RunUntil([&] { return RepaintCount() > repaints; }, 5s));
}

TEST_F(DisplayUpdateThreadTest, ARefreshWaitingForAStepStopsAtOnce) {
  SingleStep.StepModeActive = true;
  Start();
  ASSERT_TRUE(SingleStep.StepDoneEvent.WaitFor(5s));
  const auto before = std::chrono::steady_clock::now();
  thread_.reset();
  // No go is ever set here, so the thread can end this soon only if stopping it also wakes the
  // wait.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 4s);
}

}  // namespace
}  // namespace cvx
