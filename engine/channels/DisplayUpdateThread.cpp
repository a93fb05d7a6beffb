#include "engine/channels/DisplayUpdateThread.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/Channelmap.h"
#include "engine/reception/ASCBABCThread.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/Recording.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"

namespace cvx {

SingleStepState SingleStep;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kRepaintPeriod = 100ms;
constexpr auto kSlowItemsPeriod = 1s;
constexpr auto kFormatterPeriod = 10ms;
constexpr auto kFrameWaitLimit = 15ms;
constexpr auto kStepWait = 5000ms;

bool IsLiveMode(std::int32_t mode) { return mode == kModeAscbDLive || mode == kModeAbcLive; }

// ASCB-D frames decoded and A/B/C frames taken, of both live readers.
std::uint64_t LiveFramesTaken() {
  return std::uint64_t{AscbdLive.DecodedFrames} + AbcLive.FramesTaken[0] + AbcLive.FramesTaken[1];
}

// Whether an entry's value comes from a source that changes without a live frame; the caller holds the
// mutex.
bool MapChangesWithoutFrames() {
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    const std::int32_t kind = ChannelMap.DecodeItem(i).DecodeIndex;
    if (kind == kDecodeArinc429 || kind == kDecodeAnalog || kind == kDecodeArinc717) return true;
  }
  return false;
}

// Playback = a playback mode with its file open. A file held by someone else (a reader mid-frame, a seek)
// counts as open.
bool PlayingBack() {
  const std::int32_t mode = LastSettings.AcquisitionMode;
  if (mode != kModeAscbDPlayback && mode != kModeAbcPlayback) return false;
  MutexLock lock("ProtectSsdFile", 1000ms);
  return !lock || PlaybackFileHandle.Valid();
}

// The frame number and IRIG time of the pass, set just before the formatter by the thread that runs it.
void SetPassFrameAndIrig() {
  if (!RunControl.AcquisitionReady) {
    Frames.FormatterIrig = AdapterLink.SelectedAdapterIrigTime.load();
  } else if (IsLiveMode(LastSettings.AcquisitionMode)) {
    Frames.DisplayFrameNumber = Frames.CurrentFrameNumber.load();
    Frames.FormatterIrig = Frames.LatestFrameIrig.load();
  } else {
    Frames.FormatterIrig = Frames.PlaybackIrig.load();
  }
}

std::string RecordTimeLeftText(std::uint64_t seconds) {
  if (seconds == 0) return "Record Time Left: HHH:MM:SS";
  const auto hours = static_cast<long long>(seconds / 3600);
  const auto minutes = static_cast<long long>(seconds / 60) - hours * 60;
  char text[64];
  std::snprintf(text, sizeof text, "Record Time Left: %03lld:%02lld:%02lld", hours, minutes,
                static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

std::string ActiveTimingNicsText() {
  const AdapterStatusRecord status = AdapterLink.StatusSnapshot(AdapterLink.SelectedAdapterId);
  char text[64];
  std::snprintf(text, sizeof text, "Active Timing NICs:  %d   %d   %d   %d", status.ActiveTimingNics[0],
                status.ActiveTimingNics[1], status.ActiveTimingNics[2], status.ActiveTimingNics[3]);
  return text;
}

RepaintItems OnceASecondItems() {
  RepaintItems items;
  items.onceASecond = true;
  items.activeNics = ActiveTimingNicsText();
  if (!RunControl.RecordingActive) return items;
  const bool measured =
      LastSettings.AcquisitionMode == kModeAbcLive ? ComputeAbcRecordTimeLeft() : ComputeAscbdRecordTimeLeft();
  const std::uint64_t seconds = RunControl.RecordTimeLeftSeconds;
  items.recordTimeLeft = RecordTimeLeftText(seconds);
  // Free space that cannot be read keeps the last estimate and never ends a recording.
  if (seconds != 0 || !measured) return items;
  AscbdRecording.Stop();
  items.recordingCompleted = true;
  return items;
}

DisplayUpdateThread::DisplayUpdateThread(DisplayRefreshHooks hooks) : hooks_(std::move(hooks)) {
  SetName("display-refresh");
  SetPriority(ThreadPriority::TimeCritical);
}

DisplayUpdateThread::~DisplayUpdateThread() { Stop(); }

void DisplayUpdateThread::Execute() {
  lastRepaint_ = lastSecond_ = Clock::now();
  while (!Terminated()) {
    try {
      Pass();
    } catch (const std::exception&) {
      // Only that pass is lost; the next one starts after the usual pause.
      SleepFor(kFormatterPeriod);
    }
  }
}

void DisplayUpdateThread::Pass() {
  const bool playingBack = PlayingBack();
  if (!playingBack && FormatterPassDue()) FormatterPass();
  const std::uint32_t frameNumber = Frames.CurrentFrameNumber;

  if (SingleStep.StepModeActive) {
    SingleStep.StepDoneEvent.Set();
    const auto giveUp = Clock::now() + kStepWait;
    while (!Terminated() && Clock::now() < giveUp && !SingleStep.StepGoEvent.WaitFor(10ms)) {
    }
    SleepFor(kFormatterPeriod);
    return;
  }
  if (RepaintDue()) {
    lastRepaint_ = Clock::now();
    Repaint();
  }
  PaceAfter(playingBack, frameNumber);
}

bool DisplayUpdateThread::EveryPassWanted() const {
  return SingleStep.StepModeActive || RunControl.CsvCaptureActive || mapChangesWithoutFrames_;
}

bool DisplayUpdateThread::FormatterPassDue() const {
  return EveryPassWanted() || RepaintDue() || LiveFramesTaken() != framesFormatted_;
}

void DisplayUpdateThread::FormatterPass() {
  MutexLock lock("MappedParametersMutex", 5000ms);
  if (!lock) return;
  framesFormatted_ = LiveFramesTaken();
  if (ChannelMap.Revision() != mapRevisionSeen_ || ChannelMap.Count() != mapCountSeen_) {
    mapRevisionSeen_ = ChannelMap.Revision();
    mapCountSeen_ = ChannelMap.Count();
    mapChangesWithoutFrames_ = MapChangesWithoutFrames();
  }
  SetPassFrameAndIrig();
  if (hooks_.FormatChannelValues) hooks_.FormatChannelValues();
}

bool DisplayUpdateThread::RepaintDue() const { return Clock::now() - lastRepaint_ > kRepaintPeriod; }

void DisplayUpdateThread::Repaint() {
  RepaintItems items;
  if (Clock::now() - lastSecond_ > kSlowItemsPeriod) {
    lastSecond_ = Clock::now();
    items = OnceASecondItems();
    if (items.recordingCompleted) {
      Queue([] {
        AppDialogs().MessageBox("\n   Recording completed    \n", "ASCB Corvexanth", DialogButtons::Ok,
                                DialogIcon::None);
      });
    }
  }
  if (hooks_.UpdateChannelGrid) Synchronize([this, &items] { hooks_.UpdateChannelGrid(items); });
}

void DisplayUpdateThread::PaceAfter(bool playingBack, std::uint32_t frameNumber) {
  const bool framesMayCome = RunControl.AcquisitionReady && IsLiveMode(LastSettings.AcquisitionMode);
  if (playingBack || !(framesMayCome || EveryPassWanted())) {
    // Due once more than the period has passed.
    SleepUntil(lastRepaint_ + kRepaintPeriod + 1ms);
    return;
  }
  if (!LastSettings.CsvAtAscbRate || !RunControl.CsvCaptureActive) {
    SleepFor(kFormatterPeriod);
    return;
  }
  // One pass per new frame, and a pass at least every 15 ms when frames stop.
  const auto giveUp = Clock::now() + kFrameWaitLimit;
  while (Frames.CurrentFrameNumber == frameNumber && Clock::now() < giveUp) {
    if (!SleepFor(1ms)) return;
  }
}

}  // namespace cvx
