// The ASCB-D playback reader: plays the open recording one frame per 12 ms (or as fast as it can be read
// with fast playback) into the same decoder and formatter as live reception, through its segments, and
// round again with continuous playback, while the display runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/PddDecoder.h"
#include "engine/PlaybackFile.h"
#include "platform/WorkerThread.h"

namespace cvx {

// What the reader calls of the formatter and the channel map.
struct PlaybackReaderHooks {
  // One formatter pass; called with "MappedParametersMutex" held, after each frame's decode.
  std::function<void()> FormatChannelValues;
  // The channel map's status-error counters back to 0 at the end or restart of a recording.
  std::function<void()> ClearStatusErrorCounts;
};

// Counted by the reader, read by tests and the display.
struct SsdPlaybackCounters {
  std::atomic<std::uint32_t> FramesPlayed{0};
  // Frames read but not decoded because "MappedParametersMutex" could not be had in 5 s.
  std::atomic<std::uint32_t> DecodeLockTimeouts{0};
};

inline constexpr std::chrono::milliseconds kSsdFramePeriod{12};

class SsdReadThread final : public WorkerThread {
 public:
  explicit SsdReadThread(PlaybackReaderHooks hooks);
  ~SsdReadThread() override;

  const SsdPlaybackCounters& Counters() const { return counters_; }

 protected:
  void Execute() override;

 private:
  enum class ReadResult { Frame, EndOfData, Busy };

  void Pass();
  // One record at the file position, under "ProtectSsdFile".
  ReadResult ReadRecord(PlaybackRecordLayout layout);
  void PlayFrame(PlaybackRecordLayout layout);
  void EndOfData();
  bool OpenNextSegment();
  void RestartRecording();
  // Waits without playing; the pace starts afresh with the next frame.
  void Idle(std::chrono::milliseconds wait);
  void Pace();

  PlaybackReaderHooks hooks_;
  SsdPlaybackCounters counters_;
  std::unique_ptr<std::uint8_t[]> record_;
  std::unique_ptr<PddFrameRecord> frame_;
  // The moment the next frame is due; frames are owed from when playing (re)started, so a slow pass is
  // caught up and the pace never drifts.
  std::chrono::steady_clock::time_point nextFrame_{};
  bool paced_ = false;
};

}  // namespace cvx
