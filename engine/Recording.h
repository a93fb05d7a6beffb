// The recording, ASCB-D or ASCB-A/B/C: the one owner of the open recording file. The Record action starts
// a recording here, the live readers append each frame and apply the file limit here, and Stop, Stop
// Recording and the end for want of disk space close it here, so no frame is written to a closed file and
// no file is closed twice.
#pragma once

#include <sys/uio.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/AbcFormat.h"
#include "engine/AscbdFormat.h"

namespace cvx {

enum class RecordingStart {
  Started,
  // Nothing was created: the file could not be made, or the registry image could not be taken.
  OpenFailed,
  // The file was made but its header or registry image could not be written; it is closed, the run log
  // says why and the operator has been told.
  WriteFailed,
};

enum class AppendOutcome {
  NotRecording,
  Written,
  // The file limit was reached: circular recording goes on over the first record, legacy segmenting in
  // the next segment; otherwise the segment is closed and a new recording must be started.
  Rewound,
  NextSegment,
  NewRecordingNeeded,
  // A write failed: the recording has stopped as for a failed start.
  Failed,
};

// Now: written before Append returns. Batched: copied into the batch, which Append writes once it holds
// 256 KiB or its oldest record is 50 ms old, and Flush at once. InPlace: batched the same, but written
// from where the record's bytes lie, so the caller leaves them unchanged until its next Flush has
// returned (a Stop, a failure or a full batch may write or drop them earlier).
enum class RecordWrite { Now, Batched, InPlace };

// Both kinds of recording take the same segments, limits and checked writes; an ASCB-D file begins with
// its header and the registry image, an A/B/C file with its first record.
enum class RecordingKind { Ascbd, Abc };

class AscbdRecorder {
 public:
  // The file limit counts this many frames a minute (80 a second, the same figure for both kinds);
  // tests use fewer.
  explicit AscbdRecorder(std::uint32_t framesPerMinute = kAscbdFramesPerMinute);
  ~AscbdRecorder();
  AscbdRecorder(const AscbdRecorder&) = delete;
  AscbdRecorder& operator=(const AscbdRecorder&) = delete;

  // The ASCB-D part of the Record action, on the user-interface thread: names the recording (the
  // settings' RecordingBasePath without its extension, which the settings text loses too, or RECORDINGS
  // "Capture_Frame"; then "_" and the stamp), creates "<name>.01" without ever replacing a file ("_2",
  // "_3", ... are added to a name that is taken), writes the header and the decoder's registry image,
  // and sets RecordingActive, StatusErrorLogArmed and the run-log line.
  RecordingStart Start();
  // The A/B/C part of the Record action: AbcRecordCounter back to 0, the recording named and created as
  // above, with no file header.
  RecordingStart StartAbc();
  // One frame record from the live ASCB-D reader; applies the file limit after it. The readers batch
  // while further datagrams are queued and flush as soon as their sockets are empty, so a burst costs one
  // write for many frames and a frame never waits for the next.
  AppendOutcome Append(const RecordParts& record, RecordWrite write = RecordWrite::Now);
  // One frame of a bus from the live A/B/C reader, behind its record header (the adapter's discrete
  // inputs, the time, AbcRecordCounter, which counts on with each record taken); then the file limit.
  AppendOutcome AppendAbcFrame(int bus, AbcFrame frame, std::uint32_t discreteInputs,
                               RecordWrite write = RecordWrite::Now);
  // Writes the records waiting in memory; a failed write stops the recording as any failed write does.
  void Flush();
  // How many frame records reached the file since the last call.
  std::uint32_t TakeWrittenRecords();
  // Closes the open segment, if any, and clears RecordingActive.
  void Stop();

  bool IsOpen() const;

 private:
  // Creates the first segment of the name and writes what comes before its first record; the caller
  // has cleared RecordingActive, which this sets when the file stands.
  RecordingStart Begin(const std::string& name, RecordingKind kind, std::span<const std::span<const std::uint8_t>> preamble);
  RecordingStart CreateFirstSegment(const std::string& name);
  // Append with the recorder lock held.
  AppendOutcome AppendLocked(const RecordParts& record, RecordWrite write);
  AppendOutcome ApplyFileLimit(std::size_t recordBytes);
  std::uint64_t SegmentLimitBytes(std::size_t recordBytes) const;
  AppendOutcome OpenNextSegment();
  // Stops the recording after a failed write or open (recorder lock held): closes the file, writes the
  // run-log line and leaves the operator's message in pendingFailure_, shown once the lock is released.
  void Fail(const char* what, int error);
  void CloseFile();
  // Adds the record to the batch (recorder lock held).
  void Batch(const RecordParts& record, RecordWrite write);
  bool BatchDue(std::chrono::steady_clock::time_point now) const;
  // Writes the batch (recorder lock held); false after a failure, which has then been reported by Fail.
  bool WritePending();
  void ClearPending();

  const std::uint32_t framesPerMinute_;
  mutable std::mutex mutex_;
  RecordingKind kind_ = RecordingKind::Ascbd;
  int fd_ = -1;
  std::uint64_t firstRecordOffset_ = 0;
  std::uint64_t byteCount_ = 0;
  std::uint32_t segment_ = 0;
  std::string baseName_;
  std::string fileName_;
  std::string pendingFailure_;
  // The batch: records not written yet, in order, as the parts writev takes, pointing into copies_ or,
  // for records batched in place, into the caller's memory. Their bytes already count in byteCount_.
  std::vector<iovec> pendingParts_;
  std::vector<std::size_t> pendingRecordBytes_;
  std::size_t pendingBytes_ = 0;
  std::chrono::steady_clock::time_point pendingSince_{};
  // The bytes of the copied records; reserved once, so the parts pointing into it stay where they are.
  std::vector<std::uint8_t> copies_;
  std::uint32_t writtenRecords_ = 0;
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
