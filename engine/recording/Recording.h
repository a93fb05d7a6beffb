// The recording, ASCB-D or ASCB-A/B/C. The Record action starts a recording here, the live readers hand
// each frame to it here, and Stop, Stop Recording and the end for want of disk space end it here. Each
// recording has a writer thread of its own, which owns its files: it writes the frames, applies the file
// limit between two of them and closes each segment, so the readers never wait for the disk, and the end
// of a recording is its work as well, so nobody who stops one waits for the disk either. The frames it
// writes count in the live reader's RecordedFrames (AscbdLive, AbcLive).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "engine/abc/AbcFormat.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/ascbd/AscbdFrameRing.h"
#include "engine/recording/RecordingRing.h"
#include "engine/recording/RecordingSegments.h"
#include "engine/recording/RecordingWriter.h"

namespace cvx {

// What a test or a benchmark changes of a recorder.
struct RecorderOptions {
  // The file limit counts this many frames a minute (80 a second, the same figure for both kinds).
  std::uint32_t framesPerMinute = kAscbdFramesPerMinute;
  std::size_t ringBytes = kRecordingRingBytes;
  // Runs on the writer before each of its writes.
  std::function<void()> beforeWrite;
};

// A recording whose writer is still writing out its ring after it was stopped.
struct ClosingRecording {
  std::string fileName;
  std::uint64_t bytesToWrite = 0;
};

class AscbdRecorder final : public AscbdRecordRoom {
 public:
  explicit AscbdRecorder(RecorderOptions options = {});
  // Ends a recording still running as Stop does, and waits for every close: nothing is lost at exit.
  ~AscbdRecorder();
  AscbdRecorder(const AscbdRecorder&) = delete;
  AscbdRecorder& operator=(const AscbdRecorder&) = delete;

  // The ASCB-D part of the Record action, on the user-interface thread: ends any recording, names the
  // new one (the settings' RecordingBasePath without its extension, which the settings text loses too,
  // or RECORDINGS "Capture_Frame"; then "_" and the stamp), creates "<name>.01" without ever replacing a
  // file ("_2", "_3", ... are added to a name that is taken), writes the header and the decoder's
  // registry image, starts the recording's writer and sets RecordingActive, StatusErrorLogArmed and the
  // run-log line.
  RecordingStart Start();
  // The A/B/C part of the Record action: AbcRecordCounter back to 0, the recording named and created as
  // above, with no file header.
  RecordingStart StartAbc();
  // One frame record from the live ASCB-D reader, handed to the writer; the reader never waits for the
  // disk. The writer applies the file limit after it.
  AppendOutcome Append(const RecordParts& record);
  // Room in the running ASCB-D recording's ring for records the reader receives in place: none while
  // nothing records or the ring is full (then Append drops and counts the frame). Each record handed
  // over in it is then committed or skipped, in order.
  Lease Reserve(std::size_t recordBytes, std::span<std::uint8_t*> records) override;
  // The next record received into the room goes in, as Append would put it in; when the recording that
  // gave the room has stopped since, it goes to the one running now, if any, as Append.
  AppendOutcome CommitReceived(std::span<const std::uint8_t> record);
  // The next record received into the room is not recorded.
  void SkipReceived();
  // One frame of a bus from the live A/B/C reader, behind its record header (the adapter's discrete
  // inputs; the writer adds the time and AbcRecordCounter, which counts on with each record written).
  AppendOutcome AppendAbcFrame(int bus, AbcFrame frame, std::uint32_t discreteInputs);
  // The recording ends at once (RecordingActive cleared, no frame taken after it); its writer writes what
  // the ring holds, flushes the file to the disk and closes it in the background. Never waits.
  void Stop();
  // Whether a stopped recording, or one that failed, is still being closed. Reaps the closes that ended.
  bool Closing();
  // The oldest close that has not ended, with what it still has to write.
  std::optional<ClosingRecording> ClosingProgress();
  // Until every close has ended, or the limit passes; true when they have. Off the user-interface
  // thread, or where the program ends and a window shows what is left.
  bool WaitClosed(std::chrono::milliseconds limit = std::chrono::hours(24));
  // The last file of the recording closed last; nothing before the first close, or after a Start.
  std::optional<ClosedFile> LastClosed() const;
  // Runs on the user-interface thread (handed there) each time a close ends, after a Stop or a failure.
  void OnClosed(std::function<void()> listener);
  // The options of the recordings started from now on: a test slows the disk of the process's recorder,
  // or gives it a smaller ring.
  void SetOptions(RecorderOptions options) { options_ = std::move(options); }

 private:
  struct Closes;

  RecordingStart Begin(RecordingPlan plan);
  AppendOutcome Push(RecordingKind kind, std::span<const std::span<const std::uint8_t>> parts);

  RecorderOptions options_;
  // Held only for short steps, never across a write: the readers take it for each frame.
  mutable std::mutex mutex_;
  std::shared_ptr<RecordingWriter> writer_;
  // Counts the recordings started; the room given last was of the recording numbered roomOf_.
  std::uint64_t started_ = 0;
  std::uint64_t roomOf_ = 0;
  // Keeps the ring of a closed recording, and its pages, for the next one.
  std::shared_ptr<RingStore> rings_;
  // Shared with the calls handed to the user-interface thread, which may run after the recorder is gone.
  std::shared_ptr<Closes> closes_;
};

// "Recording closed: <file> (N MB, M frames)", for the status strip and the run log.
std::string ClosedRecordingText(const ClosedFile& file);
// "Closing <file>: N MB to write", N rounded up while anything is left.
std::string ClosingRecordingText(const ClosingRecording& closing);

// The process's recorder, of both kinds: one recording at a time.
extern AscbdRecorder AscbdRecording;

// What the recordings count of the frames the live readers hand them, kept here so that the recording
// needs nothing of the readers; each reader's state shows its own as RecordedFrames.
struct RecordedFrameCounts {
  // Frame records that reached a recording's file, of each kind.
  std::atomic<std::uint32_t> Ascbd{0};
  std::atomic<std::uint32_t> Abc{0};
  // Bytes of the recording record of the last ASCB-D frame a live reader took; 0 before any.
  std::atomic<std::uint32_t> LastAscbdRecordBytes{0};
};
extern RecordedFrameCounts RecordingCounts;

// The recording seconds the recording folder still holds at 80 records a second, into
// RecordTimeLeftSeconds: ASCB-D records as long as those of the last frame received (0x6200 before any,
// 0x8200 for eASCB-MAX), A/B/C records of 2,064 bytes. When the free space cannot be read the estimate is
// left as it was and the result is false.
bool ComputeAscbdRecordTimeLeft();
bool ComputeAbcRecordTimeLeft();

// The folder a recording made now goes to, for the free-space estimate: RecordingBasePath's folder, the
// current directory for a bare file name, or RECORDINGS when the path is empty.
std::string RecordingFolder();

}  // namespace cvx
