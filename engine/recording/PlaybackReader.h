// What the two playback readers share: the pass that idles while the display is stopped, the mode is
// another or no file is open; the read of one record under "ProtectSsdFile"; the end of a segment (the
// next segment, a continuous restart, or the end with "End of Valid Recorded Data"); the track bar; and
// the pace, a pause after each frame's work. Each reader says how long its records are and plays them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/WorkerThread.h"

namespace cvx {

// What the readers call of the formatter and the channel map.
struct PlaybackReaderHooks {
  // One formatter pass; called with "MappedParametersMutex" held, after each frame's decode.
  std::function<void()> FormatChannelValues;
  // The channel map's status-error counters back to 0 at the end or restart of a recording.
  std::function<void()> ClearStatusErrorCounts;
};

// Counted by the reader, read by tests and the display.
struct SsdPlaybackCounters {
  std::atomic<std::uint32_t> FramesPlayed{0};
  // Frames read but not formatted because "MappedParametersMutex" could not be had in 5 s; the track bar
  // counts them as it counts the frames played, so it keeps to the playback position table.
  std::atomic<std::uint32_t> DecodeLockTimeouts{0};
};

class PlaybackReader : public WorkerThread {
 public:
  const SsdPlaybackCounters& Counters() const { return counters_; }

 protected:
  // The reader of that acquisition mode, pausing for the period after each record while the display runs
  // (not at all with fast playback), so a stall is never made up by a burst of frames; records are read
  // into a buffer of the largest record's bytes.
  PlaybackReader(PlaybackReaderHooks hooks, std::int32_t mode, std::chrono::milliseconds period,
                 std::size_t largestRecordBytes);

  // Bytes of the next record at the file position, read as a whole.
  virtual std::size_t NextRecordBytes() = 0;
  // Plays one record: decodes and formats it under "MappedParametersMutex" through FormatChannels.
  // False when the mutex could not be had.
  virtual bool PlayRecord(std::span<const std::uint8_t> record) = 0;
  // Whether a continuous restart reopens the first segment past a header and registry image.
  virtual bool RestartsPastHeader() const = 0;

  void FormatChannels() const;

 private:
  enum class ReadResult { Frame, EndOfData, Busy };

  void Execute() override;
  // How long to wait without playing: while the display is stopped, the mode is another or no file is
  // open; 0 to play.
  std::chrono::milliseconds IdleWait() const;
  void Pass();
  // One record at the file position, under "ProtectSsdFile".
  ReadResult ReadRecord(std::size_t bytes);
  void PlayFrame(std::size_t bytes);
  void EndOfData();
  bool OpenNextSegment();
  void RestartRecording();
  void Pace();

  PlaybackReaderHooks hooks_;
  const std::int32_t mode_;
  const std::chrono::milliseconds period_;
  SsdPlaybackCounters counters_;
  std::unique_ptr<std::uint8_t[]> record_;
  const std::size_t recordCapacity_;
};

}  // namespace cvx
