#include "engine/SsdReadThread.h"

#include <utility>

#include "engine/AscbdFormat.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLargestStride = 0x8200 + kAscbdPrefixBytes + kAscbdTrailerBytes;
constexpr std::uint32_t kFramesPerTrackBarStep = 80;

bool PlaybackOpenWithHandle() {
  MutexLock lock("ProtectSsdFile", 1000ms);
  return lock && Playback.PlaybackOpen && PlaybackFileHandle.Valid();
}

}  // namespace

SsdReadThread::SsdReadThread(PlaybackReaderHooks hooks)
    : hooks_(std::move(hooks)),
      record_(std::make_unique<std::uint8_t[]>(kLargestStride)),
      frame_(std::make_unique<PddFrameRecord>()) {
  SetPriority(ThreadPriority::TimeCritical);
}

SsdReadThread::~SsdReadThread() { Stop(); }

void SsdReadThread::Execute() {
  while (!Terminated()) Pass();
}

void SsdReadThread::Idle(std::chrono::milliseconds wait) {
  paced_ = false;
  SleepFor(wait);
}

void SsdReadThread::Pass() {
  if (RunControl.DisplayStopped) return Idle(100ms);
  const std::int32_t mode = LastSettings.AcquisitionMode;
  if (mode == kModeAscbDLive) return Idle(50ms);
  if (mode != kModeAscbDPlayback) return Idle(kSsdFramePeriod);
  if (!PlaybackOpenWithHandle()) return Idle(50ms);

  const PlaybackRecordLayout layout = CurrentPlaybackLayout();
  switch (ReadRecord(layout)) {
    case ReadResult::Frame: PlayFrame(layout); break;
    case ReadResult::EndOfData: EndOfData(); return;
    case ReadResult::Busy: break;
  }
  Pace();
}

SsdReadThread::ReadResult SsdReadThread::ReadRecord(PlaybackRecordLayout layout) {
  MutexLock lock("ProtectSsdFile", 1000ms);
  if (!lock) return ReadResult::Busy;
  const std::size_t stride = layout.Stride();
  // A record cut short by the end of the file is the end of the recording.
  if (PlaybackFileHandle.Read(record_.get(), stride) != static_cast<std::int64_t>(stride)) {
    return ReadResult::EndOfData;
  }
  return ReadResult::Frame;
}

void SsdReadThread::PlayFrame(PlaybackRecordLayout layout) {
  const std::span<const std::uint8_t> record(record_.get() + (layout.prefixed ? kAscbdPrefixBytes : 0),
                                             RecordBytes(layout.kind));
  const AscbdFrameHeader header = ReadFrameHeader(record, 0);
  FrameFromRecord(record, layout.kind, *frame_);
  {
    MutexLock lock("MappedParametersMutex", 5000ms);
    if (!lock) {
      ++counters_.DecodeLockTimeouts;
      return;
    }
    Frames.DisplayFrameNumber = header.FrameNumber;
    Frames.CurrentFrameNumber = header.FrameNumber;
    DecodePddFrame(*frame_);
    const std::uint64_t irig = FrameIrig(header);
    Frames.PlaybackIrig = irig;
    Frames.FormatterIrig = irig;
    if (hooks_.FormatChannelValues) hooks_.FormatChannelValues();
  }
  ++counters_.FramesPlayed;
  if (++Playback.PlaybackFrameCount % kFramesPerTrackBarStep == 0) ++Playback.TrackBarPosition;
}

void SsdReadThread::EndOfData() {
  if (LastSettings.LegacyZebExtensionMode && OpenNextSegment()) return;
  if (LastSettings.ContinuousPlayback) {
    // A recording without one whole frame would otherwise be reopened without a pause.
    if (Playback.PlaybackFrameCount == 0) Idle(100ms);
    RestartRecording();
    return;
  }
  if (hooks_.ClearStatusErrorCounts) hooks_.ClearStatusErrorCounts();
  RunControl.RecordingActive = false;
  RunControl.DisplayStopped = 1;
  {
    MutexLock lock("ProtectSsdFile", 1000ms);
    if (lock) PlaybackFileHandle.Close();
  }
  paced_ = false;
  // The state is changed first: the box is queued and the reader never waits for the operator.
  Queue([] {
    AppDialogs().MessageBox("End of Valid Recorded Data", "ASCB Diz Adazez", DialogButtons::Ok,
                            DialogIcon::Information);
  });
}

bool SsdReadThread::OpenNextSegment() {
  MutexLock lock("ProtectSsdFile", 1000ms);
  if (!lock) return false;
  const std::uint32_t segment = ++Playback.PlaybackSegment;
  const std::string path = SegmentPath(Playback.PlaybackBaseName.Load(), segment);
  if (PlaybackFileHandle.Open(path) != 0) return false;
  Playback.PlaybackFileName.Store(path);
  return true;
}

void SsdReadThread::RestartRecording() {
  // The track bar starts again with the recording, whether or not it has segments.
  Playback.TrackBarPosition = 0;
  Playback.PlaybackFrameCount = 0;
  OpenPlaybackFile(Playback.PlaybackHasHeader);
  if (hooks_.ClearStatusErrorCounts) hooks_.ClearStatusErrorCounts();
}

void SsdReadThread::Pace() {
  if (LastSettings.MiscFlags & kMiscFastPlayback) {
    paced_ = false;
    return;
  }
  nextFrame_ = (paced_ ? nextFrame_ : std::chrono::steady_clock::now()) + kSsdFramePeriod;
  paced_ = true;
  SleepUntil(nextFrame_);
}

}  // namespace cvx
