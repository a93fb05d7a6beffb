#include "engine/Recording.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "engine/ASCBDReader.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/TimeStamps.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "platform/UiDispatcher.h"

namespace cvx {

AscbdRecorder AscbdRecording;

namespace {

using namespace std::chrono_literals;

// Names tried for a recording or a segment before the folder counts as full.
constexpr int kMostNameSuffixes = 9999;
// A batch is written at the latest when this much waits, or when its oldest record is this old, even
// while the socket it comes from is never empty: a frame reaches the file within 50 ms.
constexpr std::size_t kPendingCapacity = 256 * 1024;
constexpr auto kPendingAge = 50ms;
constexpr std::uint64_t kRecordsPerSecond = 80;
constexpr std::uint64_t kAbcBytesPerSecond = kRecordsPerSecond * kAbcRecordBytes;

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

iovec Part(std::span<const std::uint8_t> bytes) { return {const_cast<std::uint8_t*>(bytes.data()), bytes.size()}; }

template <typename T>
std::span<const std::uint8_t> BytesOf(const T& record) {
  return {reinterpret_cast<const std::uint8_t*>(&record), sizeof record};
}

int CreateExclusive(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// The recording's name before the extension, from the settings as the Record action names it.
std::string RecordingName() {
  const std::string stamp = LastSettings.LegacyZebExtensionMode ? MakeCTimeStampName() : MakeTimeStampName();
  std::string base(FixedText(LastSettings.RecordingBasePath));
  if (base.empty()) return Paths.recordingsFolder + "Capture_Frame_" + stamp;
  base = PathWithoutExtension(base);
  SetFixedText(LastSettings.RecordingBasePath, base);
  return base + "_" + stamp;
}

// The decoder's registry image from its start, as long as the recording stores it.
std::optional<std::vector<std::uint8_t>> TakeRegistryImage(bool& is5Mb) {
  MutexLock lock("MappedParametersMutex", 5000ms);
  if (!lock) return std::nullopt;
  is5Mb = RegistryNeeds5MbImage(PddReceive.byteLength);
  const std::uint8_t* image = PddReceive.image->bytes;
  return std::vector<std::uint8_t>(image, image + RecordedImageBytes(is5Mb));
}

void TellOperator(const std::string& text) {
  auto show = [text] { ShowError(text, "Corvexanth ASCB"); };
  // Queued even on the user-interface thread: the box never runs inside a caller's lock or loop.
  if (UiDispatcher* ui = AppDispatcher()) {
    ui->Queue(show);
  } else {
    show();
  }
}

bool ComputeRecordTimeLeft(std::uint64_t bytesPerSecond) {
  struct statvfs volume {};
  if (::statvfs(RecordingFolder().c_str(), &volume) != 0) return false;
  RunControl.RecordTimeLeftSeconds = std::uint64_t{volume.f_bavail} * volume.f_frsize / bytesPerSecond;
  return true;
}

}  // namespace

AscbdRecorder::AscbdRecorder(std::uint32_t framesPerMinute) : framesPerMinute_(framesPerMinute) {
  copies_.reserve(kPendingCapacity);
}

// At exit the run-control state may be gone already: only the file is closed.
AscbdRecorder::~AscbdRecorder() {
  if (fd_ >= 0) ::close(fd_);
}

RecordingStart AscbdRecorder::Start() {
  RunControl.RecordingActive = false;
  const std::string name = RecordingName();
  bool is5Mb = false;
  const std::optional<std::vector<std::uint8_t>> image = TakeRegistryImage(is5Mb);
  if (!image) return RecordingStart::OpenFailed;
  AscbdRecordingHeader header{};
  header.StartTime = static_cast<std::uint32_t>(std::time(nullptr));
  if (is5Mb) std::memcpy(header.ImageMarker, kRecordedImage5MbMarker.data(), kRecordedImage5MbMarker.size());
  const std::span<const std::uint8_t> preamble[] = {BytesOf(header), *image};
  const RecordingStart result = Begin(name, RecordingKind::Ascbd, preamble);
  if (result == RecordingStart::Started) Playback.RecordedRegistryIs5Mb = is5Mb;
  return result;
}

RecordingStart AscbdRecorder::StartAbc() {
  RunControl.RecordingActive = false;
  return Begin(RecordingName(), RecordingKind::Abc, {});
}

RecordingStart AscbdRecorder::Begin(const std::string& name, RecordingKind kind,
                                    std::span<const std::span<const std::uint8_t>> preamble) {
  std::string failure;
  RecordingStart result;
  {
    std::lock_guard lock(mutex_);
    CloseFile();
    // Under the lock, so a record being appended to the recording before cannot number on from it.
    if (kind == RecordingKind::Abc) RunControl.AbcRecordCounter = 0;
    result = CreateFirstSegment(name);
    if (result == RecordingStart::Started) {
      std::vector<iovec> parts;
      std::uint64_t preambleBytes = 0;
      for (const auto& bytes : preamble) {
        parts.push_back(Part(bytes));
        preambleBytes += bytes.size();
      }
      if (const int error = parts.empty() ? 0 : WriteAll(fd_, parts.data(), static_cast<int>(parts.size()));
          error != 0) {
        Fail("cannot write", error);
        failure = std::exchange(pendingFailure_, {});
        result = RecordingStart::WriteFailed;
      } else {
        kind_ = kind;
        firstRecordOffset_ = preambleBytes;
        byteCount_ = firstRecordOffset_;
        RunControl.RecordedByteCount = byteCount_;
        RunControl.RecordingActive = true;
      }
    }
  }
  if (!failure.empty()) TellOperator(failure);
  if (result != RecordingStart::Started) return result;
  RunControl.StatusErrorLogArmed = true;
  RunLogWrite("\n%-25s Status Error Log ARMED", LogTimeNow().text);
  return result;
}

RecordingStart AscbdRecorder::CreateFirstSegment(const std::string& name) {
  for (int suffix = 1; suffix <= kMostNameSuffixes; ++suffix) {
    const std::string base = suffix == 1 ? name : name + "_" + std::to_string(suffix);
    const std::string path = SegmentPath(base, 1);
    fd_ = CreateExclusive(path);
    if (fd_ < 0 && errno == EEXIST) continue;
    if (fd_ < 0) return RecordingStart::OpenFailed;
    baseName_ = base;
    fileName_ = path;
    segment_ = 1;
    RunControl.RecordingBaseName.Store(base);
    RunControl.RecordingFileName.Store(path);
    RunControl.RecordingSegment = 1;
    RunControl.RecordingFileOpen = true;
    return RecordingStart::Started;
  }
  return RecordingStart::OpenFailed;
}

AppendOutcome AscbdRecorder::Append(const RecordParts& record, RecordWrite write) {
  // Checked before the lock too, so a reader never waits while a recording is being started.
  if (!RunControl.RecordingActive) return AppendOutcome::NotRecording;
  std::string failure;
  AppendOutcome outcome;
  {
    std::lock_guard lock(mutex_);
    outcome = AppendLocked(record, write);
    failure = std::exchange(pendingFailure_, {});
  }
  if (!failure.empty()) TellOperator(failure);
  return outcome;
}

AppendOutcome AscbdRecorder::AppendAbcFrame(int bus, AbcFrame frame, std::uint32_t discreteInputs, RecordWrite write) {
  if (!RunControl.RecordingActive) return AppendOutcome::NotRecording;
  std::string failure;
  AppendOutcome outcome;
  {
    std::lock_guard lock(mutex_);
    // The counter is read and moved on under the lock, so each record of the recording has its own number.
    const AbcRecordHeader header = MakeAbcRecordHeader(bus, discreteInputs, RunControl.AbcRecordCounter,
                                                       static_cast<std::uint32_t>(std::time(nullptr)));
    outcome = AppendLocked(RecordParts{{BytesOf(header), frame}}, write);
    if (outcome != AppendOutcome::NotRecording && outcome != AppendOutcome::Failed) ++RunControl.AbcRecordCounter;
    failure = std::exchange(pendingFailure_, {});
  }
  if (!failure.empty()) TellOperator(failure);
  return outcome;
}

AppendOutcome AscbdRecorder::AppendLocked(const RecordParts& record, RecordWrite write) {
  if (!RunControl.RecordingActive || fd_ < 0) return AppendOutcome::NotRecording;
  if (pendingBytes_ + record.Bytes() > kPendingCapacity && !WritePending()) return AppendOutcome::Failed;
  Batch(record, write);
  if ((write == RecordWrite::Now || BatchDue(std::chrono::steady_clock::now())) && !WritePending()) {
    return AppendOutcome::Failed;
  }
  byteCount_ += record.Bytes();
  RunControl.RecordedByteCount = byteCount_;
  return ApplyFileLimit(record.Bytes());
}

void AscbdRecorder::Batch(const RecordParts& record, RecordWrite write) {
  if (pendingRecordBytes_.empty()) pendingSince_ = std::chrono::steady_clock::now();
  for (const std::span<const std::uint8_t> bytes : record.parts) {
    if (bytes.empty()) continue;
    if (write == RecordWrite::InPlace) {
      pendingParts_.push_back(Part(bytes));
      continue;
    }
    // Never beyond the reserve: a batch is written before it would outgrow it.
    assert(copies_.size() + bytes.size() <= copies_.capacity());
    std::uint8_t* copy = copies_.data() + copies_.size();
    copies_.insert(copies_.end(), bytes.begin(), bytes.end());
    // Copies made one after another are written as one part.
    iovec* last = pendingParts_.empty() ? nullptr : &pendingParts_.back();
    if (last && static_cast<std::uint8_t*>(last->iov_base) + last->iov_len == copy) {
      last->iov_len += bytes.size();
    } else {
      pendingParts_.push_back({copy, bytes.size()});
    }
  }
  pendingRecordBytes_.push_back(record.Bytes());
  pendingBytes_ += record.Bytes();
}

bool AscbdRecorder::BatchDue(std::chrono::steady_clock::time_point now) const {
  return !pendingRecordBytes_.empty() && now - pendingSince_ >= kPendingAge;
}

void AscbdRecorder::Flush() {
  std::string failure;
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || pendingRecordBytes_.empty()) return;
    WritePending();
    failure = std::exchange(pendingFailure_, {});
  }
  if (!failure.empty()) TellOperator(failure);
}

std::uint32_t AscbdRecorder::TakeWrittenRecords() {
  std::lock_guard lock(mutex_);
  return std::exchange(writtenRecords_, 0);
}

bool AscbdRecorder::WritePending() {
  if (pendingRecordBytes_.empty()) return true;
  std::size_t written = 0;
  const int error = WriteAll(fd_, pendingParts_.data(), static_cast<int>(pendingParts_.size()), &written);
  // Only whole records count as recorded; a failure can leave the last one cut.
  for (const std::size_t bytes : pendingRecordBytes_) {
    if (bytes > written) break;
    written -= bytes;
    ++writtenRecords_;
  }
  ClearPending();
  if (error == 0) return true;
  Fail("cannot write", error);
  return false;
}

void AscbdRecorder::ClearPending() {
  pendingParts_.clear();
  pendingRecordBytes_.clear();
  pendingBytes_ = 0;
  copies_.clear();
}

std::uint64_t AscbdRecorder::SegmentLimitBytes(std::size_t recordBytes) const {
  const std::uint32_t minutes = LastSettings.FileLimitMinutes;
  if (kind_ == RecordingKind::Abc) return AbcRecordingLimitBytes(minutes, framesPerMinute_);
  const bool countsHeader = !LastSettings.LegacyZebExtensionMode || segment_ == 1;
  return RecordingLimitBytes(minutes, framesPerMinute_, recordBytes, countsHeader);
}

AppendOutcome AscbdRecorder::ApplyFileLimit(std::size_t recordBytes) {
  const bool legacy = LastSettings.LegacyZebExtensionMode != 0;
  if (byteCount_ < SegmentLimitBytes(recordBytes)) return AppendOutcome::Written;
  if (!WritePending()) return AppendOutcome::Failed;
  if (LastSettings.CircularRecording) {
    if (::lseek(fd_, static_cast<off_t>(firstRecordOffset_), SEEK_SET) < 0) {
      const int error = errno;
      Fail("cannot rewind", error);
      return AppendOutcome::Failed;
    }
    byteCount_ = firstRecordOffset_;
    RunControl.RecordedByteCount = byteCount_;
    return AppendOutcome::Rewound;
  }
  CloseFile();
  byteCount_ = 0;
  RunControl.RecordedByteCount = 0;
  if (legacy) return OpenNextSegment();
  RunControl.RecordingActive = false;
  return AppendOutcome::NewRecordingNeeded;
}

AppendOutcome AscbdRecorder::OpenNextSegment() {
  // A file of the next number made by someone else is never replaced: the recording goes on in the next
  // free number.
  std::uint32_t segment = segment_;
  std::string path;
  do {
    path = SegmentPath(baseName_, ++segment);
    fd_ = CreateExclusive(path);
  } while (fd_ < 0 && errno == EEXIST && segment - segment_ < static_cast<std::uint32_t>(kMostNameSuffixes));
  if (fd_ < 0) {
    const int error = errno;
    fileName_ = path;
    Fail("cannot create", error);
    return AppendOutcome::Failed;
  }
  if (segment != segment_ + 1) {
    RunLogWrite("\n%-25s Recording: %s is taken, the recording goes on in %s", LogTimeNow().text,
                SegmentPath(baseName_, segment_ + 1).c_str(), path.c_str());
  }
  segment_ = segment;
  fileName_ = path;
  firstRecordOffset_ = 0;
  RunControl.RecordingFileName.Store(path);
  RunControl.RecordingSegment = static_cast<int>(segment_);
  RunControl.RecordingFileOpen = true;
  return AppendOutcome::NextSegment;
}

void AscbdRecorder::Fail(const char* what, int error) {
  CloseFile();
  RunControl.RecordingActive = false;
  const char* reason = std::strerror(error);
  RunLogWrite("\n%-25s Recording stopped: %s %s: %s", LogTimeNow().text, what, fileName_.c_str(), reason);
  pendingFailure_ = "Recording stopped: " + std::string(what) + " " + fileName_ + ": " + reason +
                    ".\nEverything recorded before this is kept in the file.";
}

void AscbdRecorder::CloseFile() {
  // Records still waiting here had no file left to go to: only a failed write closes with any.
  ClearPending();
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  RunControl.RecordingFileOpen = false;
}

void AscbdRecorder::Stop() {
  std::string failure;
  {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) WritePending();
    failure = std::exchange(pendingFailure_, {});
    CloseFile();
    RunControl.RecordingActive = false;
  }
  if (!failure.empty()) TellOperator(failure);
}

bool AscbdRecorder::IsOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

bool ComputeAscbdRecordTimeLeft() {
  // eASCB-MAX records are a third longer than eASCB ones: the estimate follows the stream received.
  const std::uint32_t received = AscbdLive.LastRecordBytes;
  const std::uint64_t recordBytes = received != 0 ? received : RecordBytes(AscbdRecordKind::Eascb);
  return ComputeRecordTimeLeft(kRecordsPerSecond * recordBytes);
}

bool ComputeAbcRecordTimeLeft() { return ComputeRecordTimeLeft(kAbcBytesPerSecond); }

std::string RecordingFolder() {
  const std::string path(FixedText(LastSettings.RecordingBasePath));
  if (path.empty()) return Paths.recordingsFolder;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace cvx
