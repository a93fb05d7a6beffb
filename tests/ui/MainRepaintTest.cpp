// The repaint of the tool bar and the status strip without a window: its texts in playback, in live
// recording and with no reader, the IRIG lock states, and the track bar's follow rule.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/Channelmap.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "tests/ui/RunControlFakes.h"
#include "ui/main/MainRepaint.h"

namespace cvx::testing {
namespace {

AdapterStatusRecord Status(std::uint32_t level, std::uint32_t fpga, std::uint8_t byte4, std::uint8_t byte7) {
  AdapterStatusRecord status{};
  status.SoftwareLevel = level;
  status.FpgaConfigurationVersion = fpga;
  status.LinkStreamFlags = byte4;
  status.ModeFlags = byte7;
  return status;
}

void StoreStatus(int id, const AdapterStatusRecord& status) {
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000000u | static_cast<std::uint32_t>(id),
                                              {reinterpret_cast<const std::uint8_t*>(&status), sizeof status}));
}

TEST(IrigLockIndicator, RecordedLockedUnlockedOrHiddenByLevelFpgaAndFlags) {
  const Indicator recorded{"Recorded", IndicatorColour::Silver, true};
  const Indicator locked{"Locked", IndicatorColour::Lime, true};
  const Indicator unlocked{"Unlocked", IndicatorColour::Red, true};
  const struct {
    std::uint32_t level;
    std::uint32_t fpga;
    std::uint8_t byte4;
    std::uint8_t byte7;
    bool live;
    Indicator shown;
  } cases[] = {
      {6, 0, 0x80, 0x00, true, recorded},
      {6, 0, 0x80, 0x02, false, recorded},
      {5, 0, 0x80, 0x02, true, locked},  // level 5 does not record time
      {3, 0, 0x00, 0x02, true, locked},
      {3, 0, 0x00, 0x02, false, unlocked},  // gone adapter
      {3, 0, 0x00, 0x00, true, unlocked},
      {2, 0x10301201, 0x00, 0x02, true, locked},
      {2, 0x10301201, 0x00, 0x00, true, unlocked},
      {2, 0, 0x00, 0x02, true, {}},
      {0, 0x10301200, 0x80, 0x02, true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IrigLockIndicator(Status(c.level, c.fpga, c.byte4, c.byte7), c.live), c.shown)
        << c.level << " " << c.fpga << " " << int{c.byte4} << " " << int{c.byte7} << " " << c.live;
  }
}

class MainRepaintTest : public ::testing::Test {
 protected:
  MainRepaintTest() {
    ResetRunControlState();
    AdapterLink.Reset();
    AscbdLive.Reset();
    PlaybackPositions.Clear();
    ChannelMap.TotalStatusErrorCount = 0;
  }
  ~MainRepaintTest() override {
    ResetRunControlState();
    AdapterLink.Reset();
  }

  FakeReaders readers_;
  MainRepaintCore core_{readers_};
};

TEST_F(MainRepaintTest, TheStripNamesThePlaybackFileAndShowsTheTrackBarInPlayback) {
  readers_.ascbdPlayback = true;
  Playback.PlaybackFileName.Store("/data/flight.2/Rec_03.02");
  Frames.DisplayFrameNumber = 0x1ABC;
  Frames.FormatterIrig = 0x01231405'59012345ull;
  ChannelMap.TotalStatusErrorCount = 12345678901ull;
  const StatusStripTexts strip = ReadStatusStrip(readers_);
  EXPECT_EQ(strip.fileLabel, (Indicator{"Current Playback File: /data/flight.2/Rec_03.02", {}, true}));
  EXPECT_EQ(strip.frameNumber, " ASCB Frame Number: 1ABC");
  EXPECT_EQ(strip.irigTime, " IRIG Time: 123:14:05:59.012345");
  EXPECT_EQ(strip.irigLocked, (Indicator{"Recorded", IndicatorColour::Silver, true}));
  EXPECT_TRUE(strip.playbackPosition);
  EXPECT_EQ(strip.errorTotal, "12345678901");
}

TEST_F(MainRepaintTest, LiveRecordingShowsTheFileItsPositionAndTheLockOfTheLastSender) {
  readers_.ascbdLive = true;
  RunControl.RecordingActive = true;
  RunControl.RecordingFileName.Store("/rec/Recording_12_14_13_55.01");
  RunControl.RecordedByteCount = 5 * 1048576 + 1048575;
  StoreStatus(17, Status(8, 0, 0x00, 0x03));
  AscbdLive.LastAscbdSourceId = 17;
  AdapterLink.SelectedAdapterId = 17;
  const StatusStripTexts strip = ReadStatusStrip(readers_);
  EXPECT_EQ(strip.fileLabel.text, "Current Recording File: /rec/Recording_12_14_13_55.01    (Position: 5 MB)");
  EXPECT_TRUE(strip.fileLabel.shown);
  EXPECT_EQ(strip.fileLabel.colour, IndicatorColour::Normal);
  // Frames the disk could not keep up with are counted beside the file, in red.
  RunControl.RecordingDroppedFrames = 37;
  EXPECT_EQ(ReadStatusStrip(readers_).fileLabel,
            (Indicator{"Current Recording File: /rec/Recording_12_14_13_55.01    (Position: 5 MB)    (Frames not "
                       "recorded: 37)",
                       IndicatorColour::Red, true}));
  EXPECT_EQ(strip.irigLocked, (Indicator{"Locked", IndicatorColour::Lime, true}));
  EXPECT_FALSE(strip.playbackPosition);
  EXPECT_EQ(strip.kestrelControl, "Kestrel: 017 ");
  EXPECT_EQ(strip.dtctr, (Indicator{" 00000001 ", IndicatorColour::Lime, true}));

  // Not recording: no file; a sender outside 1..254 has no lock state.
  RunControl.RecordingActive = false;
  for (const int sender : {0, 255}) {
    AscbdLive.LastAscbdSourceId = static_cast<std::uint8_t>(sender);
    const StatusStripTexts quiet = ReadStatusStrip(readers_);
    EXPECT_FALSE(quiet.fileLabel.shown);
    EXPECT_EQ(quiet.irigLocked, Indicator{}) << sender;
  }
}

TEST_F(MainRepaintTest, AnAbcRecordingShowsItsFileAndTheFramesNotRecordedAsAnAscbdOneDoes) {
  readers_.abcLive = true;
  RunControl.RecordingActive = true;
  RunControl.RecordingFileName.Store("/rec/Recording_12_14_13_55.01");
  RunControl.RecordedByteCount = 2 * 1048576;
  RunControl.RecordingDroppedFrames = 4;
  EXPECT_EQ(ReadStatusStrip(readers_).fileLabel,
            (Indicator{"Current Recording File: /rec/Recording_12_14_13_55.01    (Position: 2 MB)    (Frames not "
                       "recorded: 4)",
                       IndicatorColour::Red, true}));
}

TEST_F(MainRepaintTest, WithNoReaderNothingButTheCountersShows) {
  RunControl.RecordingActive = true;
  StoreStatus(17, Status(8, 0, 0x00, 0x03));
  AscbdLive.LastAscbdSourceId = 17;
  for (std::uint32_t tick = 0; tick < kLivenessOnStatus; ++tick) AdapterLink.AgeLiveness();
  const StatusStripTexts strip = ReadStatusStrip(readers_);
  EXPECT_EQ(strip.fileLabel, Indicator{});
  EXPECT_EQ(strip.irigLocked, Indicator{});
  EXPECT_FALSE(strip.playbackPosition);
  EXPECT_EQ(strip.frameNumber, " ASCB Frame Number: 0");
  EXPECT_EQ(strip.irigTime, " IRIG Time: 000:00:00:00.000000");
  EXPECT_EQ(strip.dtctr, (Indicator{" 00000001 ", IndicatorColour::Red, true}));
  EXPECT_EQ(strip.kestrelControl, "Kestrel: 001 ");
  EXPECT_EQ(strip.errorTotal, "0");
}

TEST_F(MainRepaintTest, ADeadLinkOfLiveReceptionSaysNoAscbDataAndGreysTheValuesUntilTheNextFrame) {
  using namespace std::chrono_literals;
  const auto start = std::chrono::steady_clock::time_point(100h);
  auto now = start;
  MainRepaintCore core(readers_, [&now] { return now; });
  const Indicator dead{"No ASCB data", IndicatorColour::Red, true};
  const struct {
    const char* reception;
    bool ascbdLive;
    bool abcLive;
    bool playback;
    std::chrono::milliseconds sinceFrame;
    bool shown;
  } cases[] = {
      {"ASCB-D live, a frame just now", true, false, false, 0ms, false},
      {"ASCB-D live, quiet for less than 1 s", true, false, false, 999ms, false},
      {"ASCB-D live, quiet for 1 s", true, false, false, 1000ms, true},
      {"A/B/C live, quiet for 3 s", false, true, false, 3000ms, true},
      {"playback, no live frame for long", false, false, true, 60000ms, false},
      {"no reader", false, false, false, 60000ms, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reception);
    readers_.ascbdLive = c.ascbdLive;
    readers_.abcLive = c.abcLive;
    readers_.ascbdPlayback = c.playback;
    NoteLiveFrame(start);
    now = start + c.sinceFrame;
    const MainRepaint repaint = core.Repaint({}, 0);
    EXPECT_EQ(repaint.strip.dataLink, c.shown ? dead : Indicator{});
    EXPECT_EQ(repaint.valuesStale, c.shown);
  }
  // The next frame brings the link back.
  readers_.ascbdLive = true;
  readers_.abcLive = readers_.ascbdPlayback = false;
  EXPECT_TRUE(core.Repaint({}, 0).valuesStale);
  NoteLiveFrame(now);
  EXPECT_EQ(core.Repaint({}, 0).strip.dataLink, Indicator{});
}

TEST_F(MainRepaintTest, TheTrackBarFollowsPlaybackUntilTakenAndAgain30IdleRepaintsAfterItLastMoved) {
  readers_.ascbdPlayback = true;
  for (std::uint32_t i = 0; i < 10; ++i) PlaybackPositions.Append({0, 0, i * 100, 1, i * 80});
  Playback.TrackBarPosition = 4;
  MainRepaint repaint = core_.Repaint({}, 0);
  EXPECT_EQ(repaint.trackBarMaximum, 9);
  EXPECT_EQ(repaint.trackBar.setPosition, 4);
  EXPECT_EQ(repaint.trackBar.showTimeAndGo, false);
  // The reader counts on past the table's end; the bar stops at its last position.
  Playback.TrackBarPosition = 40;
  EXPECT_EQ(core_.Repaint({}, 4).trackBar.setPosition, 9);

  Playback.TrackBarFollowsPlayback = false;  // the operator took the bar
  repaint = core_.Repaint({}, 9);
  EXPECT_FALSE(repaint.trackBar.showTimeAndGo);
  EXPECT_FALSE(repaint.trackBar.setPosition);
  repaint = core_.Repaint({}, 6);  // dragged
  EXPECT_EQ(repaint.trackBar.showTimeAndGo, true);
  for (int idle = 1; idle < 30; ++idle) {
    repaint = core_.Repaint({}, 6);
    ASSERT_FALSE(repaint.trackBar.showTimeAndGo) << idle;
    ASSERT_FALSE(Playback.TrackBarFollowsPlayback) << idle;
  }
  repaint = core_.Repaint({}, 6);
  EXPECT_EQ(repaint.trackBar.showTimeAndGo, false);
  EXPECT_TRUE(repaint.trackBar.focusIrigTime);
  EXPECT_TRUE(Playback.TrackBarFollowsPlayback);
  EXPECT_EQ(core_.Repaint({}, 6).trackBar.setPosition, 9);
}

TEST_F(MainRepaintTest, TheOnceASecondItemsAndTheEndOfARecordingForLackOfSpaceReachTheStrip) {
  EXPECT_FALSE(core_.Repaint({}, 0).activeNics);
  RepaintItems items;
  items.onceASecond = true;
  items.activeNics = "Active Timing NICs:  1   2   3   4";
  MainRepaint repaint = core_.Repaint(items, 0);
  EXPECT_EQ(repaint.activeNics, items.activeNics);
  EXPECT_FALSE(repaint.recordTimeLeft);
  EXPECT_FALSE(repaint.recordButtonsBack);
  items.recordTimeLeft = "Record Time Left: HHH:MM:SS";
  items.recordingCompleted = true;
  repaint = core_.Repaint(items, 0);
  EXPECT_EQ(repaint.recordTimeLeft, items.recordTimeLeft);
  EXPECT_TRUE(repaint.recordButtonsBack);
}

}  // namespace
}  // namespace cvx::testing
