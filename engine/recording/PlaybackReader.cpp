/*
 * Plays a recording on a worker thread, at most one record per pass. A pass first asks whether to
 * idle, then reads a whole record under "ProtectSsdFile", and hands it to the derived reader after
 * releasing that mutex. A short read leads to the next segment, a restart or the end of playback.
 * The state in Playback, RunControl and LastSettings is looked at anew in each pass, which is how
 * a stop or a change of mode takes effect.
 */
#include "engine/recording/PlaybackReader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/recording/PlaybackFile.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

// One step stands for a second of 80 frames, in keeping with the position table's one entry per
// second.
constexpr std::uint32_t kFramesPerTrackBarStep = 80;

bool PlaybackOpenWithHandle() {
  MutexLock lock("ProtectSsdFile", 1000ms);
  return lock && Playback.PlaybackOpen && PlaybackFileHandle.Valid();
}

}  // namespace

PlaybackReader::PlaybackReader(PlaybackReaderHooks hooks, std::int32_t mode, std::chrono::milliseconds period,
                               std::size_t largestRecordBytes)
    : hooks_(std::move(hooks)),
      mode_(mode),
      period_(period),
      record_(std::make_unique<std::uint8_t[]>(largestRecordBytes)),
      recordCapacity_(largestRecordBytes) {
  SetPriority(ThreadPriority::TimeCritical);
}

void PlaybackReader::FormatChannels() const {
  if (hooks_.FormatChannelValues) hooks_.FormatChannelValues();
}

void PlaybackReader::Execute() {
  while (!Terminated()) Pass();
}

// The file mutex is requested only after the display and mode checks have passed. Failing to get
// it counts as no open file and gives a 50 ms wait.
std::chrono::milliseconds PlaybackReader::IdleWait() const {
  if (RunControl.DisplayStopped) return 100ms;
  const std::int32_t mode = LastSettings.AcquisitionMode;
  if (mode == kModeAscbDLive) return 50ms;
  if (mode != mode_) return period_;
  if (!PlaybackOpenWithHandle()) return 50ms;
  return 0ms;
}

void PlaybackReader::Pass() {
  const std::chrono::milliseconds idle = IdleWait();
  if (idle > 0ms) {
    SleepFor(idle);
    return;
  }

  // The limit keeps a record length from the derived reader within the buffer.
  const std::size_t bytes = std::min(NextRecordBytes(), recordCapacity_);
  switch (ReadRecord(bytes)) {
    case ReadResult::Frame: PlayFrame(bytes); break;
    // Returns without the pause, so that the first record of a next segment follows at once.
    case ReadResult::EndOfData: EndOfData(); return;
    // Nothing was read and the position has not moved, so the next pass tries the same record
    // again.
    case ReadResult::Busy: break;
  }
  Pace();
}

PlaybackReader::ReadResult PlaybackReader::ReadRecord(std::size_t bytes) {
  MutexLock lock("ProtectSsdFile", 1000ms);
  if (!lock) return ReadResult::Busy;
  // A record cut short by the end of the file is the end of the recording.
  if (PlaybackFileHandle.Read(record_.get(), bytes) != static_cast<std::int64_t>(bytes)) return ReadResult::EndOfData;
  return ReadResult::Frame;
}

void PlaybackReader::PlayFrame(std::size_t bytes) {
  if (PlayRecord(std::span<const std::uint8_t>(record_.get(), bytes))) {
    ++counters_.FramesPlayed;
  } else {
    ++counters_.DecodeLockTimeouts;
  }
  // Counting from 0, frames 80 and 160 each move the bar by one step, and the frames between leave
  // it alone.
  if (++Playback.PlaybackFrameCount % kFramesPerTrackBarStep == 0) ++Playback.TrackBarPosition;
}

void PlaybackReader::EndOfData() {
  if (LastSettings.LegacyZebExtensionMode && OpenNextSegment()) return;
  if (LastSettings.ContinuousPlayback) {
    // A recording without one whole frame would otherwise be reopened without a pause.
    if (Playback.PlaybackFrameCount == 0) SleepFor(100ms);
    RestartRecording();
    return;
  }
  if (hooks_.ClearStatusErrorCounts) hooks_.ClearStatusErrorCounts();
  RunControl.RecordingActive = false;
  // The thread does not end here: with the display stopped it goes on idling in 100 ms waits.
  RunControl.DisplayStopped = 1;
  {
    MutexLock lock("ProtectSsdFile", 1000ms);
    if (lock) PlaybackFileHandle.Close();
  }
  // The state is changed first: the box is queued and the reader never waits for the operator.
  Queue([] {
    AppDialogs().MessageBox("End of Valid Recorded Data", "ASCB Diz Adazez", DialogButtons::Ok,
                            DialogIcon::Information);
  });
}

bool PlaybackReader::OpenNextSegment() {
  MutexLock lock("ProtectSsdFile", 1000ms);
  if (!lock) return false;
  const std::uint32_t segment = ++Playback.PlaybackSegment;
  const std::string path = PlaybackSegmentPath(segment);
  // Open closes the finished segment before it tries the next, so a failure here leaves no file
  // open and the caller goes on to a restart or the end.
  if (PlaybackFileHandle.Open(path) != 0) return false;
  Playback.PlaybackFileName.Store(path);
  return true;
}

void PlaybackReader::RestartRecording() {
  // The track bar starts again with the recording, whether or not it has segments.
  Playback.TrackBarPosition = 0;
  // Counting from 0 again lets EndOfData recognise a pass through the recording that gave no
  // frame.
  Playback.PlaybackFrameCount = 0;
  OpenPlaybackFile(RestartsPastHeader());
  if (hooks_.ClearStatusErrorCounts) hooks_.ClearStatusErrorCounts();
}

void PlaybackReader::Pace() {
  if (!(LastSettings.MiscFlags & kMiscFastPlayback)) SleepFor(period_);
}

}  // namespace cvx
