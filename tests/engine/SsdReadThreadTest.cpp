#include "engine/recording/SsdReadThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/RegistryLoad.h"
#include "engine/recording/PlaybackFile.h"
#include "platform/ByteRecord.h"
#include "tests/engine/PddFixture.h"
#include "tests/engine/ReceptionFixture.h"
#include "tests/engine/RecordingFixture.h"
#include "tests/support/MutexHeldElsewhere.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using testing::TestRecordingShape;
using testing::TestRecordKind;

constexpr std::uint32_t kFirst = 100;

struct PlayedFrame {
  std::uint32_t number;
  std::uint64_t irig;
  std::string values;
  bool operator==(const PlayedFrame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PlayedFrame& frame) {
  return out << frame.number << " " << frame.values;
}

class SsdReadThreadTest : public ::testing::Test {
 protected:
  explicit SsdReadThreadTest(std::uint32_t frames = 6) : built_(testing::ReceptionJob(kFirst, frames)) {
    ResetRunControlState();
    PddReceive = PddReceiveState{};
    LastSettings = DefaultLastSettings();
    LastSettings.AcquisitionMode = kModeAscbDPlayback;
    LastSettings.UseRecordedRegistry = 1;
    LastSettings.MiscFlags |= kMiscFastPlayback;
    folder_ = base_.Root() + "/rec.d/";
    std::filesystem::create_directories(folder_);
  }
  ~SsdReadThreadTest() override {
    reader_.reset();
    PlaybackFileHandle.Close();
    ResetRunControlState();
  }

  // Frames [first, first + count) of the built ones as a file.
  std::string Write(const std::string& name, std::uint32_t first, std::uint32_t count, TestRecordingShape shape) {
    const auto begin = built_.Frames().begin() + (first - kFirst);
    testing::WriteTestRecording(folder_ + name, built_.Bytes(), {begin, begin + count}, shape);
    return folder_ + name;
  }

  void Play(const std::string& path) {
    SetFixedText(LastSettings.PlaybackFilePath, path);
    ASSERT_EQ(OpenRecordingForPlayback(path), 0);
    ASSERT_TRUE(LoadEscapeRegistry());
    reader_ = std::make_unique<SsdReadThread>(PlaybackReaderHooks{
        [this] { Capture(); },
        [this] {
          std::lock_guard lock(mutex_);
          ++clears_;
        }});
    reader_->Start();
    RunControl.DisplayStopped = 0;
  }

  // Runs on the reader's thread, inside its formatter pass.
  void Capture() {
    std::lock_guard lock(mutex_);
    played_.push_back({Frames.DisplayFrameNumber, Frames.FormatterIrig, testing::ReceptionSnapshot()});
    if (pauseAfter_ == Frames.DisplayFrameNumber) RunControl.DisplayStopped = 1;
  }
  std::vector<PlayedFrame> Played() {
    std::lock_guard lock(mutex_);
    return played_;
  }
  // Until the n-th box (the end of the n-th recording played) has been shown.
  bool WaitForEnd(std::size_t n = 1) {
    return ui_.RunUntil([&] { return dialogs_.Messages().size() >= n; }, 30s);
  }
  bool WaitForFrames(std::size_t n) {
    return ui_.RunUntil([&] { return Played().size() >= n; }, 30s);
  }

  // What the frames decode to when played in that order from a fresh decoder: the same frames, the same
  // values, whatever the layout they were kept in.
  std::vector<PlayedFrame> Reference(const std::vector<std::uint32_t>& numbers) {
    reader_.reset();
    PddReceive = PddReceiveState{};
    EXPECT_EQ(built_.Load(), 0);
    std::vector<PlayedFrame> frames;
    for (const std::uint32_t n : numbers) {
      DecodePddFrame(built_.Frames()[n - kFirst]);
      frames.push_back({n, PackIrigWords(n, n + 1, n + 2, n + 3), testing::ReceptionSnapshot()});
    }
    return frames;
  }
  static std::vector<std::uint32_t> Numbers(const std::vector<PlayedFrame>& frames) {
    std::vector<std::uint32_t> numbers;
    for (const auto& frame : frames) numbers.push_back(frame.number);
    return numbers;
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
  testing::BuiltRegistry built_;
  std::string folder_;
  std::unique_ptr<SsdReadThread> reader_;
  std::mutex mutex_;
  std::vector<PlayedFrame> played_;
  int clears_ = 0;
  std::uint32_t pauseAfter_ = 0;
};

TEST_F(SsdReadThreadTest, EveryRecordLayoutPlaysTheSameFramesWithTheSameValues) {
  ASSERT_TRUE(built_.Built());
  const std::vector<std::uint32_t> all = {100, 101, 102, 103, 104, 105};
  const std::vector<PlayedFrame> want = Reference(all);
  const struct {
    const char* name;
    TestRecordingShape shape;
  } cases[] = {
      {"live.01", {.kind = TestRecordKind::Eascb}},
      {"max.01", {.kind = TestRecordKind::Max, .image5Mb = true, .word2 = 0x20000000}},
      {"maxdefault.01", {.kind = TestRecordKind::Max, .word2 = 0x50000000}},
      {"untagged.01", {.kind = TestRecordKind::Short}},
      {"tagged6000.01", {.kind = TestRecordKind::Short, .header = false, .tagShortRecords = true}},
      {"adapter.01", {.kind = TestRecordKind::Eascb, .prefixed = true, .header = false}},
      {"adaptermax.01", {.kind = TestRecordKind::Max, .prefixed = true, .header = false, .word2 = 0x20000000}},
  };
  // The adapter's own files carry no registry: the settings' file serves.
  SetFixedText(LastSettings.EscapeRegistryPath, built_.Path());
  std::size_t ends = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LastSettings.UseRecordedRegistry = c.shape.header;
    PddReceive = PddReceiveState{};
    played_.clear();
    Play(Write(c.name, kFirst, 6, c.shape));
    ASSERT_TRUE(WaitForEnd(++ends));
    EXPECT_EQ(Played(), want);
    reader_.reset();
  }
}

TEST_F(SsdReadThreadTest, ASegmentedRecordingPlaysOnThroughItsSegmentsAndStopsAfterTheLast) {
  ASSERT_TRUE(built_.Built());
  LastSettings.LegacyZebExtensionMode = 1;
  const std::string first = Write("Rec.01", 100, 2, {.kind = TestRecordKind::Eascb});
  Write("Rec.02", 102, 2, {.kind = TestRecordKind::Eascb, .header = false});
  Write("Rec.03", 104, 2, {.kind = TestRecordKind::Eascb, .header = false});
  Play(first);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Played(), Reference({100, 101, 102, 103, 104, 105}));

  const auto shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "End of Valid Recorded Data");
  EXPECT_EQ(shown[0].caption, "ASCB Diz Adazez");
  EXPECT_EQ(shown[0].icon, DialogIcon::Information);
  EXPECT_EQ(RunControl.DisplayStopped, 1);
  EXPECT_FALSE(PlaybackFileHandle.Valid());
  EXPECT_EQ(clears_, 1);
}

TEST_F(SsdReadThreadTest, ContinuousPlaybackStartsAgainAtTheFirstFrame) {
  ASSERT_TRUE(built_.Built());
  LastSettings.ContinuousPlayback = 1;
  for (const bool segmented : {false, true}) {
    SCOPED_TRACE(segmented);
    LastSettings.LegacyZebExtensionMode = segmented;
    PddReceive = PddReceiveState{};
    played_.clear();
    clears_ = 0;
    const std::string first = Write("Loop.01", 100, 3, {.kind = TestRecordKind::Eascb});
    Write("Loop.02", 103, 2, {.kind = TestRecordKind::Eascb, .header = false});
    Play(first);
    ASSERT_TRUE(WaitForFrames(12));
    reader_.reset();
    const std::vector<std::uint32_t> round =
        segmented ? std::vector<std::uint32_t>{100, 101, 102, 103, 104} : std::vector<std::uint32_t>{100, 101, 102};
    std::vector<std::uint32_t> numbers = Numbers(Played());
    numbers.resize(2 * round.size());
    std::vector<std::uint32_t> twice = round;
    twice.insert(twice.end(), round.begin(), round.end());
    EXPECT_EQ(numbers, twice);
    EXPECT_GE(clears_, 1);
    EXPECT_TRUE(dialogs_.Messages().empty());
  }
}

TEST_F(SsdReadThreadTest, ARecordingCutShortPlaysToItsLastWholeFrame) {
  ASSERT_TRUE(built_.Built());
  Play(Write("Cut.01", 100, 5, {.kind = TestRecordKind::Max, .cutBytes = 0x8200 - 1}));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Played(), Reference({100, 101, 102, 103}));
  EXPECT_EQ(dialogs_.Messages()[0].text, "End of Valid Recorded Data");
}

TEST_F(SsdReadThreadTest, PauseHoldsTheFrameAndPlayGoesOnWithTheNextRecord) {
  ASSERT_TRUE(built_.Built());
  LastSettings.MiscFlags &= ~kMiscFastPlayback;  // one frame per 12 ms
  pauseAfter_ = 101;
  Play(Write("Pause.01", 100, 4, {.kind = TestRecordKind::Eascb}));
  ASSERT_TRUE(WaitForFrames(2));
  ui_.RunFor(300ms);
  EXPECT_EQ(Numbers(Played()), (std::vector<std::uint32_t>{100, 101}));
  EXPECT_EQ(Frames.DisplayFrameNumber, 101u);
  RunControl.DisplayStopped = 0;
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Numbers(Played()), (std::vector<std::uint32_t>{100, 101, 102, 103}));
}

class SsdTrackBarTest : public SsdReadThreadTest {
 protected:
  SsdTrackBarTest() : SsdReadThreadTest(161) {}
};

TEST_F(SsdTrackBarTest, TheTrackBarMovesOneStepEvery80Frames) {
  ASSERT_TRUE(built_.Built());
  Playback.TrackBarPosition = 0;
  Play(Write("Long.01", 100, 161, {.kind = TestRecordKind::Eascb}));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Played().size(), 161u);
  EXPECT_EQ(Playback.TrackBarPosition, 2u);
  EXPECT_EQ(reader_->Counters().FramesPlayed, 161u);
}

TEST_F(SsdTrackBarTest, AFrameDroppedForTheDecodeLockStillCountsForTheTrackBar) {
  ASSERT_TRUE(built_.Built());
  Playback.TrackBarPosition = 0;
  pauseAfter_ = 150;
  Play(Write("Long.01", 100, 160, {.kind = TestRecordKind::Eascb}));
  ASSERT_TRUE(WaitForFrames(51));
  testing::MutexHeldElsewhere editor;
  editor.Hold("MappedParametersMutex");
  RunControl.DisplayStopped = 0;
  ASSERT_TRUE(ui_.RunUntil([&] { return reader_->Counters().DecodeLockTimeouts == 1; }, 30s));
  editor.Release();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Played().size(), 159u);
  EXPECT_EQ(Playback.PlaybackFrameCount, 160u);
  EXPECT_EQ(Playback.TrackBarPosition, 2u);
}

// Frames are paced by a pause after each one: a reader held up (here by the file's lock) goes on at the
// same pace, with no burst of the frames it could have played meanwhile.
TEST_F(SsdTrackBarTest, AfterAStallPlaybackGoesOnAtItsPaceWithoutABurst) {
  ASSERT_TRUE(built_.Built());
  LastSettings.MiscFlags &= ~kMiscFastPlayback;
  Play(Write("Long.01", 100, 160, {.kind = TestRecordKind::Eascb}));
  ASSERT_TRUE(WaitForFrames(3));
  testing::MutexHeldElsewhere positionCommand;
  positionCommand.Hold("ProtectSsdFile");
  std::this_thread::sleep_for(600ms);
  const std::size_t before = Played().size();
  const auto released = std::chrono::steady_clock::now();
  positionCommand.Release();
  std::this_thread::sleep_for(100ms);
  const std::size_t after = Played().size();
  const auto elapsed = std::chrono::steady_clock::now() - released;
  // Each frame is followed by at least 12 ms of pause.
  EXPECT_LE(after - before, static_cast<std::size_t>(elapsed / kSsdFramePeriod) + 1);
}

}  // namespace
}  // namespace cvx
