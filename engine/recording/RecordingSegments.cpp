/*
 * Creates the files of a recording, writes batches of records to them and decides what follows at
 * the file limit: back to the first record, a next segment or a whole new recording. Begin comes
 * first because it opens the file and sets the byte counts that Write and ReachesLimit build on;
 * Finish comes last. A finished segment's descriptor goes to SegmentFlusher, whose thread syncs
 * and closes it while the next file is being written, so a flush error shows up at a later check.
 * Failures after creation go through Fail, which closes the file and keeps a text for TakeFailure.
 * Progress is published in RunControl along the way.
 */
#include "engine/recording/RecordingSegments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>

#include "engine/FormatText.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/TimeStamps.h"
#include "engine/abc/AbcFormat.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/recording/Recording.h"
#include "platform/Dialogs.h"
#include "platform/UiDispatcher.h"

namespace cvx {

namespace {

// Names tried for a recording or a segment before the folder counts as full.
constexpr int kMostNameSuffixes = 9999;
// A segment's disk space is claimed this far ahead of its writes: a write into space already claimed
// skips the file system's reservation of each of its pages, a third of a write's cost at a full link.
constexpr std::uint64_t kClaimedAhead = 32 << 20;

// Writes every byte of the parts, resuming after short writes; 0 or the errno of the failure. What did
// reach the file is added to *total.
int WriteAll(int fd, iovec* parts, int count, std::size_t* total = nullptr) {
  while (count > 0) {
    const ssize_t written = ::writev(fd, parts, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (total) *total += static_cast<std::size_t>(written);
    auto left = static_cast<std::size_t>(written);
    // Moves the caller's array past what was written, so its entries cannot be used again
    // afterwards. With parts of 8 and 100 bytes and 50 written, the first is dropped and the
    // second goes on 42 bytes in, with 58 left. Empty parts are dropped here too.
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
  return 0;
}

// O_EXCL makes an existing file fail with EEXIST, which callers read from errno to try another
// name.
int CreateExclusive(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

std::string StampedName(const std::string& prefix) {
  return prefix + "_" + (LastSettings.LegacyZebExtensionMode ? MakeCTimeStampName() : MakeTimeStampName());
}

// The Record action's warning, for a recording that the file limit started.
void WarnOfShortMedia(RecordingKind kind) {
  // When the free space cannot be read, RecordTimeLeftSeconds is an old figure, so nothing is
  // said.
  if (!(kind == RecordingKind::Abc ? ComputeAbcRecordTimeLeft() : ComputeAscbdRecordTimeLeft())) return;
  const std::uint64_t seconds = RunControl.RecordTimeLeftSeconds;
  // With a limit of 60 minutes, 3,600 seconds left pass silently and 3,599 warn of 59 minutes. The
  // product is taken in 64 bits so that a large limit cannot wrap.
  if (seconds >= std::uint64_t{LastSettings.FileLimitMinutes} * 60) return;
  TellRecordingOperator(FormatText("Free media can record only %d minutes of data\n", static_cast<int>(seconds / 60)),
                        true);
}

}  // namespace

void TellRecordingOperator(const std::string& text, bool warning) {
  // Captures by value, because a queued call can run after the caller has returned.
  auto show = [text, warning] {
    AppDialogs().MessageBox(text, "Corvexanth ASCB", DialogButtons::Ok,
                            warning ? DialogIcon::Warning : DialogIcon::Error);
  };
  if (UiDispatcher* ui = AppDispatcher()) {
    ui->Queue(show);
  } else {
    show();
  }
}

SegmentFlusher::SegmentFlusher() { SetName("rec-flush"); }

SegmentFlusher::~SegmentFlusher() { Stop(); }

// Ownership of the descriptor passes to the flusher: Execute closes it, and the caller must not
// use it again.
void SegmentFlusher::Hand(int fd, std::string path) {
  {
    std::lock_guard lock(mutex_);
    handed_.emplace_back(fd, std::move(path));
  }
  Wake();
}

void SegmentFlusher::WaitFlushed() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: Execute takes the segments out before it syncs them, and
  // flushing_ covers that time.
  flushed_.wait(lock, [this] { return handed_.empty() && !flushing_; });
}

std::optional<std::pair<std::string, int>> SegmentFlusher::TakeFailure() {
  std::lock_guard lock(mutex_);
  // Clears the failure as it hands it over, so each is reported once.
  return std::exchange(failure_, std::nullopt);
}

void SegmentFlusher::Execute() {
  for (;;) {
    std::deque<std::pair<int, std::string>> segments;
    {
      std::lock_guard lock(mutex_);
      segments.swap(handed_);
      // Set under the same lock as the swap, or WaitFlushed could see an empty queue and return
      // before the segments just taken are synced.
      flushing_ = !segments.empty();
    }
    if (segments.empty()) {
      // Looked at only when nothing is queued, so segments handed over before the stop are still
      // synced and closed.
      if (Terminated()) return;
      WaitReadable({}, std::chrono::seconds(1));
      continue;
    }
    for (const auto& [fd, path] : segments) {
      // Runs without the lock, so Hand does not wait for the disk. The error is saved before close
      // can change errno.
      const int error = ::fsync(fd) == 0 ? 0 : errno;
      ::close(fd);
      std::lock_guard lock(mutex_);
      // The first failure stays until it is taken; later ones do not replace it.
      if (error != 0 && !failure_) failure_.emplace(path, error);
    }
    {
      std::lock_guard lock(mutex_);
      flushing_ = false;
    }
    flushed_.notify_all();
  }
}

RecordingSegments::RecordingSegments(RecordingPlan plan) : plan_(std::move(plan)) {}

RecordingSegments::~RecordingSegments() {
  // Close and Fail leave fd_ at -1, so this closes only a file that neither has dealt with, and
  // without a sync.
  if (fd_ < 0) return;
  GiveBackClaimedSpace();
  ::close(fd_);
}

// Also starts the recording that follows a file limit. A failed creation is only stored in
// createError_ and fileName_ for the caller to report, while a failed write has already gone
// through Fail.
RecordingStart RecordingSegments::Begin() {
  const RecordingStart created = CreateFirstSegment(StampedName(plan_.namePrefix));
  if (created != RecordingStart::Started) return created;
  // Before any record of the new recording is stamped with it.
  if (plan_.kind == RecordingKind::Abc) RunControl.AbcRecordCounter = 0;
  std::vector<iovec> parts;
  AscbdRecordingHeader header{};
  if (plan_.kind == RecordingKind::Ascbd) {
    header.StartTime = static_cast<std::uint32_t>(std::time(nullptr));
    if (plan_.image5Mb) std::memcpy(header.ImageMarker, kRecordedImage5MbMarker.data(), kRecordedImage5MbMarker.size());
    parts.push_back({&header, sizeof header});
    parts.push_back({plan_.registryImage.data(), plan_.registryImage.size()});
  }
  std::uint64_t preambleBytes = 0;
  // Summed before the write, since WriteAll shortens the parts' lengths after a short write. An
  // A/B/C recording has no parts, so its records start at 0.
  for (const iovec& part : parts) preambleBytes += part.iov_len;
  if (const int error = parts.empty() ? 0 : WriteAll(fd_, parts.data(), static_cast<int>(parts.size())); error != 0) {
    // A file without its whole header and image could not be played back: none is left.
    CloseFile(true);
    Fail("cannot write", error, fileName_);
    return RecordingStart::WriteFailed;
  }
  firstRecordOffset_ = preambleBytes;
  byteCount_ = preambleBytes;
  fileBytes_ = preambleBytes;
  fileFrames_ = 0;
  RunControl.RecordedByteCount = byteCount_;
  RunControl.StatusErrorLogArmed = true;
  RunLogWrite("\n%-25s Status Error Log ARMED", LogTimeNow().text);
  return RecordingStart::Started;
}

RecordingStart RecordingSegments::CreateFirstSegment(const std::string& name) {
  // The first try is the plain name, then "_2", "_3" and so on. Only a taken name leads to another
  // try; any other error would meet the next name as well.
  for (int suffix = 1; suffix <= kMostNameSuffixes; ++suffix) {
    const std::string base = suffix == 1 ? name : name + "_" + std::to_string(suffix);
    const std::string path = SegmentPath(base, 1);
    fd_ = CreateExclusive(path);
    if (fd_ < 0 && errno == EEXIST) continue;
    if (fd_ < 0) {
      createError_ = errno;
      fileName_ = path;
      return RecordingStart::OpenFailed;
    }
    baseName_ = base;
    fileName_ = path;
    segment_ = 1;
    RunControl.RecordingBaseName.Store(base);
    RunControl.RecordingFileName.Store(path);
    RunControl.RecordingSegment = 1;
    RunControl.RecordingFileOpen = true;
    return RecordingStart::Started;
  }
  createError_ = EEXIST;
  fileName_ = SegmentPath(name, 1);
  return RecordingStart::OpenFailed;
}

std::uint64_t RecordingSegments::SegmentLimitBytes(std::size_t recordBytes) const {
  const std::uint32_t minutes = LastSettings.FileLimitMinutes;
  if (plan_.kind == RecordingKind::Abc) return AbcRecordingLimitBytes(minutes, plan_.framesPerMinute);
  // In legacy mode a segment after the first has no header, so none is counted. In the other mode
  // each new file comes from Begin, which writes one.
  const bool countsHeader = !LastSettings.LegacyZebExtensionMode || segment_ == 1;
  return RecordingLimitBytes(minutes, plan_.framesPerMinute, recordBytes, countsHeader);
}

bool RecordingSegments::ReachesLimit(std::uint64_t pending, std::size_t recordBytes) const {
  // True when the next record would meet the limit exactly, not only pass it: with a limit of
  // 1,000, 700 written, 200 pending and a record of 100, it is reached.
  return byteCount_ + pending + recordBytes >= SegmentLimitBytes(recordBytes);
}

void RecordingSegments::ClaimSpace(std::uint64_t end) {
  if (!claiming_ || end <= claimedTo_) return;
  // A first batch ending at 1 MiB claims up to 33 MiB, and the next claim waits until a batch ends
  // past that. KEEP_SIZE leaves the file's size at its real data, which the truncations below rely
  // on.
  const std::uint64_t to = end + kClaimedAhead;
  // A file system that cannot claim ahead, or a disk too full for it, leaves the writes to claim their own.
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(claimedTo_), static_cast<off_t>(to - claimedTo_)) != 0) {
    claiming_ = false;
    return;
  }
  claimedTo_ = to;
}

void RecordingSegments::GiveBackClaimedSpace() {
  // Truncating a file to its own size frees what was claimed past its end.
  struct stat file {};
  if (claimedTo_ != 0 && ::fstat(fd_, &file) == 0) (void)::ftruncate(fd_, file.st_size);
  claimedTo_ = 0;
}

// The sizes in recordBytes must add up to the bytes in parts, in the same order. *whole is added
// to, not set, and the parts are used up by the write.
bool RecordingSegments::Write(std::span<iovec> parts, std::span<const std::size_t> recordBytes, std::uint32_t* whole) {
  const std::uint64_t start = byteCount_;
  std::uint64_t batchBytes = 0;
  for (const std::size_t bytes : recordBytes) batchBytes += bytes;
  ClaimSpace(start + batchBytes);
  std::size_t written = 0;
  const int error = WriteAll(fd_, parts.data(), static_cast<int>(parts.size()), &written);
  // Only whole records count as recorded; a failure can leave the last one cut.
  std::size_t wholeBytes = 0;
  for (const std::size_t bytes : recordBytes) {
    // With three records of 100 bytes and 250 written, two count and the last 50 bytes are cut off
    // below.
    if (wholeBytes + bytes > written) break;
    wholeBytes += bytes;
    ++*whole;
    ++fileFrames_;
  }
  if (error != 0) {
    CutToWholeRecords(start, written, wholeBytes);
    written = wholeBytes;
  }
  byteCount_ = start + written;
  // After a rewind byteCount_ is small again while older records still fill the file, so the
  // larger figure stands.
  fileBytes_ = std::max(fileBytes_, byteCount_);
  RunControl.RecordedByteCount = byteCount_;
  if (error == 0) return true;
  Fail("cannot write", error, fileName_);
  return false;
}

void RecordingSegments::CutToWholeRecords(std::uint64_t start, std::size_t written, std::size_t whole) {
  if (written == whole) return;
  // Only the end of the file is cut: a rewound recording's older records lie after a cut in its middle.
  struct stat file {};
  // A batch written at 1,000 that got 250 bytes in is the file's end only if the size is 1,250; a
  // larger file holds older records behind it.
  if (::fstat(fd_, &file) != 0 || static_cast<std::uint64_t>(file.st_size) != start + written) return;
  if (::ftruncate(fd_, static_cast<off_t>(start + whole)) != 0) return;
  fileBytes_ = start + whole;
}

LimitStep RecordingSegments::ApplyFileLimit() {
  // Circular recording comes before the segment mode: the same file stays open and is overwritten
  // from its first record.
  if (LastSettings.CircularRecording) return Rewind();
  // Also fails when an earlier segment could not be flushed, so no new file is opened after lost
  // data.
  if (!Close()) return LimitStep::Failed;
  byteCount_ = 0;
  RunControl.RecordedByteCount = 0;
  return LastSettings.LegacyZebExtensionMode ? OpenNextSegment() : NewRecording();
}

LimitStep RecordingSegments::Rewind() {
  if (::lseek(fd_, static_cast<off_t>(firstRecordOffset_), SEEK_SET) < 0) {
    const int error = errno;
    Fail("cannot rewind", error, fileName_);
    return LimitStep::Failed;
  }
  byteCount_ = firstRecordOffset_;
  RunControl.RecordedByteCount = byteCount_;
  return LimitStep::Rewound;
}

LimitStep RecordingSegments::OpenNextSegment() {
  // A file of the next number made by someone else is never replaced: the recording goes on in the next
  // free number.
  std::uint32_t segment = segment_;
  std::string path;
  do {
    // If ".02" is taken, ".03" is tried. segment_ keeps the old number until a file is open, for
    // the count of tries and the log line below.
    path = SegmentPath(baseName_, ++segment);
    fd_ = CreateExclusive(path);
  } while (fd_ < 0 && errno == EEXIST && segment - segment_ < static_cast<std::uint32_t>(kMostNameSuffixes));
  if (fd_ < 0) {
    const int error = errno;
    fileName_ = path;
    Fail("cannot create", error, fileName_);
    return LimitStep::Failed;
  }
  if (segment != segment_ + 1) {
    RunLogWrite("\n%-25s Recording: %s is taken, the recording goes on in %s", LogTimeNow().text,
                SegmentPath(baseName_, segment_ + 1).c_str(), path.c_str());
  }
  segment_ = segment;
  fileName_ = path;
  // A continuation segment has no header or image, so its records start at the first byte.
  firstRecordOffset_ = 0;
  fileBytes_ = 0;
  fileFrames_ = 0;
  RunControl.RecordingFileName.Store(path);
  RunControl.RecordingSegment = static_cast<int>(segment_);
  RunControl.RecordingFileOpen = true;
  return LimitStep::NextSegment;
}

LimitStep RecordingSegments::NewRecording() {
  const RecordingStart started = Begin();
  // Only the open failure is reported here, as Begin has passed a write failure to Fail already.
  if (started == RecordingStart::OpenFailed) Fail("cannot create", createError_, fileName_);
  if (started != RecordingStart::Started) return LimitStep::Failed;
  WarnOfShortMedia(plan_.kind);
  return LimitStep::NewRecording;
}

bool RecordingSegments::Close() {
  // Closing again does no harm: without an open file the result just tells whether the recording
  // has failed.
  if (fd_ < 0) return !failed_;
  GiveBackClaimedSpace();
  flusher_.Start();
  // fd_ is emptied in the same step, so nothing here closes the descriptor a second time. The
  // claimed space had to go back before this.
  flusher_.Hand(std::exchange(fd_, -1), fileName_);
  RunControl.RecordingFileOpen = false;
  return CheckFlushes();
}

bool RecordingSegments::CheckFlushes() {
  if (failed_) return false;
  const std::optional<std::pair<std::string, int>> failure = flusher_.TakeFailure();
  if (!failure) return true;
  // The path is that of the segment that failed, which can be an earlier one than the file now
  // open; Fail closes the open one.
  Fail("cannot flush", failure->second, failure->first);
  return false;
}

bool RecordingSegments::Finish() {
  const bool closed = Close();
  flusher_.WaitFlushed();
  // The second check catches errors of the last segments, known only after the wait. It is skipped
  // when Close has failed, so that failure is not reported twice.
  return closed && CheckFlushes();
}

// Syncs on the calling thread instead of through the flusher, and needs fd_ still open for the
// claimed space.
void RecordingSegments::CloseFile(bool remove) {
  GiveBackClaimedSpace();
  if (remove) {
    ::close(fd_);
    ::unlink(fileName_.c_str());
  } else {
    // What reached the file before the failure is on the disk as a closed segment's is.
    ::fsync(fd_);
    ::close(fd_);
  }
  fd_ = -1;
  RunControl.RecordingFileOpen = false;
}

// The error comes in as a value because closing the file can change errno. failed_ is not reset
// here, so later calls of Close and Finish return false.
void RecordingSegments::Fail(const char* what, int error, const std::string& path) {
  if (fd_ >= 0) CloseFile();
  failed_ = true;
  RunControl.RecordingActive = false;
  const char* reason = std::strerror(error);
  RunLogWrite("\n%-25s Recording stopped: %s %s: %s", LogTimeNow().text, what, path.c_str(), reason);
  failure_ = "Recording stopped: " + std::string(what) + " " + path + ": " + reason +
             ".\nEverything recorded before this is kept in the file.";
}

// Empty when nothing has failed since the last call.
std::string RecordingSegments::TakeFailure() { return std::exchange(failure_, {}); }

}  // namespace cvx
