// The files of one recording, ASCB-D or ASCB-A/B/C, as its writer makes them: the first segment with what
// comes before its first record, the records, and at the file limit a rewind to the first record
// (circular recording), the next numbered segment (legacy segmenting) or a new stamped recording. Every
// write is checked; a failure stops the recording, closes the file, writes one run-log line and leaves
// one message for the operator. A segment is flushed to the disk once it is closed, and the recording
// ends only when every one of its segments is.
#pragma once

#include <sys/uio.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/WorkerThread.h"

namespace cvx {

enum class RecordingStart {
  Started,
  // Nothing was created: the file could not be made, or the registry image could not be taken.
  OpenFailed,
  // The file was made but its header or registry image could not be written; it is closed, the run log
  // says why and the operator has been told.
  WriteFailed,
};

// Both kinds of recording take the same segments, limits and checked writes; an ASCB-D file begins with
// its header and the registry image, an A/B/C file with its first record.
enum class RecordingKind { Ascbd, Abc };

// What stays the same across the files of one recording.
struct RecordingPlan {
  RecordingKind kind = RecordingKind::Ascbd;
  // The name before "_" and the stamp: the settings' path without its extension, or RECORDINGS
  // "Capture_Frame".
  std::string namePrefix;
  // ASCB-D: the decoder's registry image, stored after the header of each new recording's first file.
  std::vector<std::uint8_t> registryImage;
  bool image5Mb = false;
  // The file limit counts this many frames a minute.
  std::uint32_t framesPerMinute = 0;
};

// What the file limit did after a record.
enum class LimitStep {
  None,
  Rewound,
  NextSegment,
  NewRecording,
  // The step needed a file that could not be made or written: the recording has failed.
  Failed,
};

// The last file of a recording as its writer closed it.
struct ClosedFile {
  std::string name;
  std::uint64_t bytes = 0;
  std::uint32_t frames = 0;
};

// Flushes closed segments to the disk and closes them on a thread of its own: a flush waits for what the
// disk has queued from every program, and the recording's writer must not wait with it.
class SegmentFlusher final : public WorkerThread {
 public:
  SegmentFlusher();
  // Flushes and closes what was handed over first.
  ~SegmentFlusher() override;

  // The descriptor of a segment written to the end, to be flushed and closed.
  void Hand(int fd, std::string path);
  // Until every segment handed over is flushed and closed.
  void WaitFlushed();
  // The first flush that failed since the last call: the segment's path and the errno.
  std::optional<std::pair<std::string, int>> TakeFailure();

 protected:
  void Execute() override;

 private:
  std::mutex mutex_;
  std::condition_variable flushed_;
  std::deque<std::pair<int, std::string>> handed_;
  bool flushing_ = false;
  std::optional<std::pair<std::string, int>> failure_;
};

class RecordingSegments {
 public:
  explicit RecordingSegments(RecordingPlan plan);
  // Closes a segment still open without flushing it: only a writer that ends early leaves one.
  ~RecordingSegments();
  RecordingSegments(const RecordingSegments&) = delete;
  RecordingSegments& operator=(const RecordingSegments&) = delete;

  // Creates the first segment of a new recording, "<prefix>_<stamp>.01", never replacing a file ("_2",
  // "_3", ... go before the extension of a name that is taken), and writes the ASCB-D header and
  // registry image; the run-control names and byte count follow, and the status error log is armed.
  // A file that cannot be made is left to the caller to report.
  RecordingStart Begin();

  RecordingKind Kind() const { return plan_.kind; }
  // Whether the byte count reaches the file limit once a record of this length follows what is counted
  // plus pending bytes.
  bool ReachesLimit(std::uint64_t pending, std::size_t recordBytes) const;
  // Writes the records, whose lengths are given in order; whole records that reached the file are added
  // to *whole. False after a failure.
  bool Write(std::span<iovec> parts, std::span<const std::size_t> recordBytes, std::uint32_t* whole);
  // The file limit was reached by the last record written.
  LimitStep ApplyFileLimit();
  // A segment closed earlier that could not be flushed to the disk stops the recording; false then.
  bool CheckFlushes();
  // The end of the recording: closes the open segment and returns once every segment is flushed to the
  // disk; false after a failure (then reported).
  bool Finish();
  // On the writer, after Finish or a failure: the flusher ends once what it was handed is flushed, so
  // that letting the files go later waits for no thread.
  void EndFlushes() { flusher_.Stop(); }
  bool Failed() const { return failed_; }
  // The operator's message about the failure, once.
  std::string TakeFailure();
  const std::string& FileName() const { return fileName_; }
  // The file written last: its name, its size and the frame records written to it.
  ClosedFile LastFile() const { return {fileName_, fileBytes_, fileFrames_}; }

 private:
  RecordingStart CreateFirstSegment(const std::string& name);
  std::uint64_t SegmentLimitBytes(std::size_t recordBytes) const;
  LimitStep Rewind();
  LimitStep OpenNextSegment();
  LimitStep NewRecording();
  // Closes the open segment and hands it to the flusher.
  bool Close();
  void Fail(const char* what, int error, const std::string& path);
  // A write that failed part of the way leaves the file ending in its last whole record.
  void CutToWholeRecords(std::uint64_t start, std::size_t written, std::size_t whole);
  // Flushed to the disk first, unless the file is a first segment that is not whole and is removed.
  void CloseFile(bool remove = false);
  // Claims the open segment's disk space up to past end, ahead of the writes that reach it; a closing
  // segment gives back what it claimed past its end.
  void ClaimSpace(std::uint64_t end);
  void GiveBackClaimedSpace();

  RecordingPlan plan_;
  int fd_ = -1;
  std::uint64_t firstRecordOffset_ = 0;
  std::uint64_t byteCount_ = 0;
  // Of the open file: its size, which a rewound file keeps, and the frame records written to it.
  std::uint64_t fileBytes_ = 0;
  std::uint32_t fileFrames_ = 0;
  std::uint32_t segment_ = 0;
  std::string baseName_;
  std::string fileName_;
  int createError_ = 0;
  std::uint64_t claimedTo_ = 0;  // of the open segment; 0 once it is closed
  bool claiming_ = true;         // until the file system refuses once
  bool failed_ = false;
  std::string failure_;
  SegmentFlusher flusher_;
};

// A message about the recording for the operator, handed to the user-interface thread so that it is
// never shown inside a caller's lock or loop (at once where there is no such thread).
void TellRecordingOperator(const std::string& text, bool warning = false);

}  // namespace cvx
