/*
 * Plays ASCB-D records whose size depends on the playback flags: NextRecordBytes fixes the layout,
 * and PlayRecord cuts the next stride by it, then decodes and formats under the mutex.
 */
#include "engine/recording/SsdReadThread.h"

#include <utility>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/AscbdFormat.h"
#include "platform/NamedMutex.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLargestStride = 0x8200 + kAscbdPrefixBytes + kAscbdTrailerBytes;

}  // namespace

SsdReadThread::SsdReadThread(PlaybackReaderHooks hooks)
    : PlaybackReader(std::move(hooks), kModeAscbDPlayback, kSsdFramePeriod, kLargestStride),
      frame_(std::make_unique<PddFrameRecord>()) {
  SetName("ascbd-playback");
}

// The thread must end before frame_ is destroyed, as PlayRecord writes into it.
SsdReadThread::~SsdReadThread() { Stop(); }

// Must run before PlayRecord, which reuses the stored layout so that size and slicing agree even
// if the flags change between.
std::size_t SsdReadThread::NextRecordBytes() {
  layout_ = CurrentPlaybackLayout();
  return layout_.Stride();
}

bool SsdReadThread::PlayRecord(std::span<const std::uint8_t> stride) {
  const std::span<const std::uint8_t> record =
      stride.subspan(layout_.prefixed ? kAscbdPrefixBytes : 0, RecordBytes(layout_.kind));
  const AscbdFrameHeader header = ReadFrameHeader(record, 0);
  FrameFromRecord(record, layout_.kind, *frame_);
  // Taken before anything shared is written: on a timeout only frame_ has changed.
  MutexLock lock("MappedParametersMutex", 5000ms);
  if (!lock) return false;
  Frames.DisplayFrameNumber = header.FrameNumber;
  Frames.CurrentFrameNumber = header.FrameNumber;
  DecodePddFrame(*frame_);
  const std::uint64_t irig = FrameIrig(header);
  Frames.PlaybackIrig = irig;
  Frames.FormatterIrig = irig;
  FormatChannels();
  return true;
}

bool SsdReadThread::RestartsPastHeader() const { return Playback.PlaybackHasHeader; }

}  // namespace cvx
