/*
 * Holds one slot for each of the four acquisition readers and treats a filled slot as running. A
 * start fills the mode's slot only when it is empty. A stop empties the live slots first, then the
 * playback ones, and closes the shared playback file after each playback reader that existed. The
 * slots have no lock of their own.
 */
#include "engine/reception/AcquisitionThreads.h"

#include <chrono>
#include <memory>

#include "engine/LastSettings.h"
#include "engine/recording/PlaybackFile.h"
#include "platform/NamedMutex.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

std::unique_ptr<ASCBD24KRAWReadThread> liveReader;
std::unique_ptr<SsdReadThread> playbackReader;
std::unique_ptr<ASCBABCThread> abcLiveReader;
std::unique_ptr<SsdABCReadThread> abcPlaybackReader;

void ClosePlaybackFile() {
  MutexLock lock("ProtectSsdFile", 1000ms);
  // When the mutex cannot be had within 1 s the file stays open rather than being closed under its
  // holder.
  if (lock) PlaybackFileHandle.Close();
}

template <typename Reader, typename... Arguments>
void StartOnce(std::unique_ptr<Reader>& reader, const Arguments&... arguments) {
  if (reader) return;
  reader = std::make_unique<Reader>(arguments...);
  reader->Start();
}

template <typename Reader>
void StopPlayback(std::unique_ptr<Reader>& reader) {
  if (!reader) return;
  // The reader must be gone before the file is closed: a read on a closed handle gives -1, which
  // the reader takes for the end of the recording.
  reader.reset();
  ClosePlaybackFile();
}

}  // namespace

void StartAcquisitionThread(std::int32_t mode, const ReaderHooks& hooks) {
  switch (mode) {
    case kModeAscbDLive: StartOnce(liveReader); break;
    case kModeAscbDPlayback: StartOnce(playbackReader, hooks.playback); break;
    case kModeAbcLive: StartOnce(abcLiveReader); break;
    case kModeAbcPlayback: StartOnce(abcPlaybackReader, hooks.playback); break;
    default: break;
  }
}

void StopAcquisitionThreads() {
  abcLiveReader.reset();
  liveReader.reset();
  StopPlayback(playbackReader);
  StopPlayback(abcPlaybackReader);
}

bool AscbdLiveReaderRunning() { return liveReader != nullptr; }

bool SsdReadThreadRunning() { return playbackReader != nullptr; }

bool AbcLiveReaderRunning() { return abcLiveReader != nullptr; }

bool SsdABCReadThreadRunning() { return abcPlaybackReader != nullptr; }

}  // namespace cvx
