#include "engine/AcquisitionThreads.h"

#include <chrono>
#include <memory>

#include "engine/LastSettings.h"
#include "engine/PlaybackFile.h"
#include "platform/NamedMutex.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

std::unique_ptr<ASCBD24KRAWReadThread> liveReader;
std::unique_ptr<SsdReadThread> playbackReader;

void ClosePlaybackFile() {
  MutexLock lock("ProtectSsdFile", 1000ms);
  if (lock) PlaybackFileHandle.Close();
}

}  // namespace

void StartAcquisitionThread(std::int32_t mode, const ReaderHooks& hooks) {
  if (mode == kModeAscbDLive && !liveReader) {
    liveReader = std::make_unique<ASCBD24KRAWReadThread>(hooks.live);
    liveReader->Start();
  } else if (mode == kModeAscbDPlayback && !playbackReader) {
    playbackReader = std::make_unique<SsdReadThread>(hooks.playback);
    playbackReader->Start();
  }
}

void StopAcquisitionThreads() {
  liveReader.reset();
  if (playbackReader) {
    playbackReader.reset();
    ClosePlaybackFile();
  }
}

bool AscbdLiveReaderRunning() { return liveReader != nullptr; }

bool SsdReadThreadRunning() { return playbackReader != nullptr; }

}  // namespace cvx
