/*
 * Plays one A/B/C record at a time: the frame goes into the ring of its bus, the slot it took
 * becomes the current frame number, and its time is set before the formatter pass.
 */
#include "engine/recording/SsdABCReadThread.h"

#include <cstring>
#include <utility>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/abc/AbcFormat.h"
#include "platform/NamedMutex.h"

namespace cvx {

namespace {
using namespace std::chrono_literals;
}  // namespace

SsdABCReadThread::SsdABCReadThread(PlaybackReaderHooks hooks)
    : PlaybackReader(std::move(hooks), kModeAbcPlayback, kSsdAbcFramePeriod, kAbcRecordBytes) {
  SetName("abc-playback");
}

// Stops here because PlayRecord can no longer be dispatched to this class once the base destructor
// runs.
SsdABCReadThread::~SsdABCReadThread() { Stop(); }

std::size_t SsdABCReadThread::NextRecordBytes() { return kAbcRecordBytes; }

// The ring and frame numbers change before the lock, so a timeout returns false with only the
// times and channels untouched.
bool SsdABCReadThread::PlayRecord(std::span<const std::uint8_t> record) {
  AbcRecordHeader header{};
  std::memcpy(&header, record.data(), sizeof header);
  const AbcFrame frame = record.subspan<sizeof(AbcRecordHeader), kAbcFrameBytes>();
  const auto slot = static_cast<std::uint32_t>(TakeAbcFrame(AbcRecordBus(header), frame));
  Frames.DisplayFrameNumber = slot;
  Frames.CurrentFrameNumber = slot;
  MutexLock lock("MappedParametersMutex", 5000ms);
  if (!lock) return false;
  const std::uint64_t irig = AbcFrameIrig(frame);
  Frames.PlaybackIrig = irig;
  Frames.FormatterIrig = irig;
  FormatChannels();
  return true;
}

}  // namespace cvx
