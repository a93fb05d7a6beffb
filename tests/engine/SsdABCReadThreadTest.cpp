#include "engine/recording/SsdABCReadThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/abc/AbcDefinition.h"
#include "engine/recording/PlaybackFile.h"
#include "platform/ByteRecord.h"
#include "tests/engine/AbcFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

// What one formatter pass saw: the slot, the IRIG time and the word of message 20 of each bus there.
struct Seen {
  std::uint32_t slot;
  std::uint64_t irig;
  std::uint16_t left, right;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.slot << " " << std::hex << seen.irig << " " << seen.left << " " << seen.right;
}

std::uint16_t WordAt(int bus, std::uint32_t slot) {
  return AbcFrames.ReadMessageWord(bus, static_cast<int>(slot), 20, 2).value_or(0);
}

class SsdAbcReadThreadTest : public ::testing::Test {
 protected:
  SsdAbcReadThreadTest() {
    ResetRunControlState();
    AbcFrames.Clear();
    LastSettings = DefaultLastSettings();
    LastSettings.AcquisitionMode = kModeAbcPlayback;
    LastSettings.MiscFlags |= kMiscFastPlayback;
    AbcDefinitions.Install(ReadAbcDefinitionText("MESSAGE,SYNC,,,10,,,,,8\nMESSAGE,ADC,,,20,,,,,6\n", "").definition);
  }
  ~SsdAbcReadThreadTest() override {
    reader_.reset();
    PlaybackFileHandle.Close();
    AbcDefinitions.Clear();
    AbcFrames.Clear();
    ResetRunControlState();
  }

  // Frame k of a bus: slot k mod 8, message 20 holding (bus + 1) * 100 + k, IRIG words k, k + 1, ...
  static testing::TestAbcRecord Record(int bus, std::uint32_t k) {
    const auto word = static_cast<std::uint16_t>((bus + 1) * 100 + k);
    return {bus, testing::AbcFrameOf({{10, 8}, {20, 6, true, word, 2}}, static_cast<int>(k % 8), {k, k + 1, k + 2, k + 3})};
  }
  // The records of frames [first, first + count) of both buses, bus 0 first.
  static std::vector<testing::TestAbcRecord> Records(std::uint32_t first, std::uint32_t count) {
    std::vector<testing::TestAbcRecord> records;
    for (std::uint32_t k = first; k < first + count; ++k) {
      records.push_back(Record(0, k));
      records.push_back(Record(1, k));
    }
    return records;
  }
  // After both buses' frame k the current slot shows frame k of each.
  static Seen After(std::uint32_t k, bool rightToo = true) {
    return {k % 8, PackIrigWords(k, k + 1, k + 2, k + 3), static_cast<std::uint16_t>(100 + k),
            static_cast<std::uint16_t>(rightToo ? 200 + k : 0)};
  }

  std::string Write(const std::string& name, const std::vector<testing::TestAbcRecord>& records,
                    std::size_t cut = 0) {
    const std::string path = base_.Root() + "/" + name;
    std::vector<std::uint8_t> bytes = testing::AbcRecordingBytes(records);
    bytes.resize(bytes.size() - cut);
    testing::WriteFileBytes(path, bytes.data(), bytes.size());
    return path;
  }

  void Play(const std::string& path) {
    SetFixedText(LastSettings.PlaybackFilePath, path);
    ASSERT_EQ(OpenRecordingForPlayback(path), 0);
    reader_ = std::make_unique<SsdABCReadThread>(PlaybackReaderHooks{[this] { Capture(); }, [this] { ++clears_; }});
    reader_->Start();
    RunControl.DisplayStopped = 0;
  }
  void Capture() {
    const std::uint32_t slot = Frames.CurrentFrameNumber;
    std::lock_guard lock(mutex_);
    EXPECT_EQ(Frames.DisplayFrameNumber, slot);
    seen_.push_back({slot, Frames.FormatterIrig, WordAt(0, slot), WordAt(1, slot)});
  }
  std::vector<Seen> SeenSoFar() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  bool WaitForEnd() { return ui_.RunUntil([&] { return !dialogs_.Messages().empty(); }, 30s); }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
  std::unique_ptr<SsdABCReadThread> reader_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::atomic<int> clears_{0};
};

TEST_F(SsdAbcReadThreadTest, EachRecordGoesToTheRingOfItsBusAndIsFormattedOnceThenTheDataEnds) {
  // The last record is cut short: the recording ends with the one before it.
  Play(Write("Abc.01", Records(0, 3), 100));
  ASSERT_TRUE(WaitForEnd());
  // Bus 0's frame k shows the other bus's slot as it was: empty, until its own frame k arrives.
  const std::vector<Seen> want = {After(0, false), After(0), After(1, false), After(1), After(2, false)};
  EXPECT_EQ(SeenSoFar(), want);
  EXPECT_EQ(reader_->Counters().FramesPlayed, 5u);

  const auto shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "End of Valid Recorded Data");
  EXPECT_EQ(shown[0].caption, "ASCB Diz Adazez");
  EXPECT_EQ(shown[0].icon, DialogIcon::Information);
  EXPECT_EQ(RunControl.DisplayStopped, 1);
  EXPECT_FALSE(PlaybackFileHandle.Valid());
  EXPECT_EQ(clears_, 1);
}

TEST_F(SsdAbcReadThreadTest, ASegmentedRecordingPlaysOnThroughItsSegments) {
  LastSettings.LegacyZebExtensionMode = 1;
  const std::string first = Write("Seg.01", Records(0, 1));
  Write("Seg.02", Records(1, 2));
  Play(first);
  ASSERT_TRUE(WaitForEnd());
  const std::vector<Seen> seen = SeenSoFar();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1], After(0));
  EXPECT_EQ(seen[3], After(1));
  EXPECT_EQ(seen[5], After(2));
}

TEST_F(SsdAbcReadThreadTest, ContinuousPlaybackStartsAgainAtTheFirstRecordOfAFileWithoutHeader) {
  LastSettings.ContinuousPlayback = 1;
  // A stale flag of an earlier ASCB-D playback must not make the restart skip a header.
  Playback.PlaybackHasHeader = true;
  Play(Write("Loop.01", Records(0, 2)));
  ASSERT_TRUE(ui_.RunUntil([&] { return SeenSoFar().size() >= 8; }, 30s));
  reader_.reset();
  std::vector<Seen> seen = SeenSoFar();
  seen.resize(8);
  EXPECT_EQ(seen[1], After(0));
  EXPECT_EQ(seen[3], After(1));
  EXPECT_EQ(seen[5], After(0));
  EXPECT_EQ(seen[7], After(1));
  EXPECT_GE(clears_, 1);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

}  // namespace
}  // namespace cvx
