// The recording, ASCB-D or ASCB-A/B/C. The Record action starts a recording here, the live readers hand
// each frame to it here, and Stop, Stop Recording and the end for want of disk space end it here. Each
// recording has a writer thread of its own, which owns its files: it writes the frames, applies the file
// limit between two of them and closes each segment, so the readers never wait for the disk. The frames
// it writes count in the live reader's RecordedFrames (AscbdLive, AbcLive).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "engine/AbcFormat.h"
#include "engine/AscbdFormat.h"
#include "engine/RecordingRing.h"
#include "engine/RecordingSegments.h"
#include "engine/RecordingWriter.h"

namespace cvx {

// What a test or a benchmark changes of a recorder.
struct RecorderOptions {
  // The file limit counts this many frames a minute (80 a second, the same figure for both kinds).
  std::uint32_t framesPerMinute = kAscbdFramesPerMinute;
  std::size_t ringBytes = kRecordingRingBytes;
  // Runs on the writer before each of its writes.
  std::function<void()> beforeWrite;
};

class AscbdRecorder {
 public:
  explicit AscbdRecorder(RecorderOptions options = {});
  // Ends a recording still running as Stop does.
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
  // One frame of a bus from the live A/B/C reader, behind its record header (the adapter's discrete
  // inputs; the writer adds the time and AbcRecordCounter, which counts on with each record written).
  AppendOutcome AppendAbcFrame(int bus, AbcFrame frame, std::uint32_t discreteInputs);
  // The recording ends: what its ring holds is written, the segment flushed to the disk and closed;
  // returns once that is done. RecordingActive is cleared at once.
  void Stop();

 private:
  RecordingStart Begin(RecordingPlan plan);
  AppendOutcome Push(RecordingKind kind, std::span<const std::span<const std::uint8_t>> parts);
  // The running recording's writer, taken out for its end; or the writer another caller is ending.
  std::shared_ptr<RecordingWriter> TakeWriter();

  const RecorderOptions options_;
  // Held only for short steps, never across a write: the readers take it for each frame.
  mutable std::mutex mutex_;
  std::shared_ptr<RecordingWriter> writer_;
  std::shared_ptr<RecordingWriter> ending_;
};

// The process's recorder, of both kinds: one recording at a time.
extern AscbdRecorder AscbdRecording;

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
