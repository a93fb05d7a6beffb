#include "engine/recording/Recording.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "platform/UiDispatcher.h"

namespace cvx {

AscbdRecorder AscbdRecording;
RecordedFrameCounts RecordingCounts;

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kRecordsPerSecond = 80;
constexpr std::uint64_t kBytesPerMegabyte = 1048576;
constexpr std::uint64_t kAbcBytesPerSecond = kRecordsPerSecond * kAbcRecordBytes;

template <typename T>
std::span<const std::uint8_t> BytesOf(const T& record) {
  return {reinterpret_cast<const std::uint8_t*>(&record), sizeof record};
}

// The recording's name before "_" and the stamp, from the settings as the Record action names it.
std::string RecordingNamePrefix() {
  std::string base(FixedText(LastSettings.RecordingBasePath));
  if (base.empty()) return Paths.recordingsFolder + "Capture_Frame";
  base = PathWithoutExtension(base);
  SetFixedText(LastSettings.RecordingBasePath, base);
  return base;
}

// The decoder's registry image from its start, as long as the recording stores it.
std::optional<std::vector<std::uint8_t>> TakeRegistryImage(bool& is5Mb) {
  MutexLock lock("MappedParametersMutex", 5000ms);
  if (!lock) return std::nullopt;
  is5Mb = RegistryNeeds5MbImage(PddReceive.byteLength);
  const std::uint8_t* image = PddReceive.image->bytes;
  return std::vector<std::uint8_t>(image, image + RecordedImageBytes(is5Mb));
}

std::atomic<std::uint32_t>& RecordedFramesOf(RecordingKind kind) {
  return kind == RecordingKind::Abc ? RecordingCounts.Abc : RecordingCounts.Ascbd;
}

bool ComputeRecordTimeLeft(std::uint64_t bytesPerSecond) {
  struct statvfs volume {};
  if (::statvfs(RecordingFolder().c_str(), &volume) != 0) return false;
  RunControl.RecordTimeLeftSeconds = std::uint64_t{volume.f_bavail} * volume.f_frsize / bytesPerSecond;
  return true;
}

}  // namespace

// The writers of the recordings that were stopped or failed, until their closes have ended.
struct AscbdRecorder::Closes {
  std::mutex mutex;
  std::vector<std::shared_ptr<RecordingWriter>> writers;
  std::optional<ClosedFile> lastClosed;
  std::function<void()> listener;

  // The writers that have closed are let go (their threads joined outside the lock); true when any was.
  bool Reap() {
    std::vector<std::shared_ptr<RecordingWriter>> closed;
    {
      std::lock_guard lock(mutex);
      for (auto writer = writers.begin(); writer != writers.end();) {
        if (!(*writer)->Closed()) {
          ++writer;
          continue;
        }
        if (ClosedFile file = (*writer)->LastFile(); !file.name.empty()) lastClosed = std::move(file);
        // With no user-interface thread to hand its end to, a writer tells of it on its own thread, which
        // cannot join or destroy itself: the next caller lets it go.
        if ((*writer)->IsCallingThread()) {
          ++writer;
          continue;
        }
        closed.push_back(std::move(*writer));
        writer = writers.erase(writer);
      }
    }
    // A closed writer hands nothing more to the user-interface thread: its join serves no call inside the
    // caller.
    for (const auto& writer : closed) writer->Join();
    return !closed.empty();
  }
  bool Pending() {
    std::lock_guard lock(mutex);
    return std::any_of(writers.begin(), writers.end(), [](const auto& writer) { return !writer->Closed(); });
  }
  // Once a writer has closed: on the user-interface thread, or on the writer itself where there is none.
  void Ended() {
    Reap();
    std::function<void()> told;
    {
      std::lock_guard lock(mutex);
      told = listener;
    }
    if (told) told();
  }
};

AscbdRecorder::AscbdRecorder(RecorderOptions options)
    : options_(std::move(options)), rings_(std::make_shared<RingStore>()), closes_(std::make_shared<Closes>()) {}

// At exit the run-control state may be gone already: it is touched only for a recording still running,
// which a normal end has stopped and waited for before.
AscbdRecorder::~AscbdRecorder() {
  OnClosed(nullptr);
  if (writer_) Stop();
  WaitClosed();
  closes_->Reap();
}

RecordingStart AscbdRecorder::Start() {
  Stop();
  RecordingPlan plan{RecordingKind::Ascbd, RecordingNamePrefix(), {}, false, options_.framesPerMinute};
  std::optional<std::vector<std::uint8_t>> image = TakeRegistryImage(plan.image5Mb);
  if (!image) return RecordingStart::OpenFailed;
  plan.registryImage = std::move(*image);
  const bool is5Mb = plan.image5Mb;
  const RecordingStart result = Begin(std::move(plan));
  if (result == RecordingStart::Started) Playback.RecordedRegistryIs5Mb = is5Mb;
  return result;
}

RecordingStart AscbdRecorder::StartAbc() {
  Stop();
  return Begin({RecordingKind::Abc, RecordingNamePrefix(), {}, false, options_.framesPerMinute});
}

RecordingStart AscbdRecorder::Begin(RecordingPlan plan) {
  const RecordingKind kind = plan.kind;
  auto writer =
      std::make_shared<RecordingWriter>(std::move(plan), rings_->Take(options_.ringBytes), RecordedFramesOf(kind),
                                        options_.beforeWrite);
  const RecordingStart result = writer->Begin();
  if (result != RecordingStart::Started) return result;
  RunControl.RecordingDroppedFrames = 0;
  writer->OnClosed([closes = std::weak_ptr<Closes>(closes_)] {
    auto ended = [closes] {
      if (const std::shared_ptr<Closes> alive = closes.lock()) alive->Ended();
    };
    if (UiDispatcher* ui = AppDispatcher()) {
      ui->Queue(ended);
    } else {
      ended();
    }
  });
  {
    std::lock_guard lock(closes_->mutex);
    closes_->writers.push_back(writer);
    closes_->lastClosed.reset();
  }
  writer->Start();
  {
    std::lock_guard lock(mutex_);
    writer_ = std::move(writer);
    ++started_;
  }
  RunControl.RecordingActive = true;
  return result;
}

AppendOutcome AscbdRecorder::Append(const RecordParts& record) { return Push(RecordingKind::Ascbd, record.parts); }

AscbdRecordRoom::Lease AscbdRecorder::Reserve(std::size_t recordBytes, std::span<std::uint8_t*> records) {
  if (!RunControl.RecordingActive) return {};
  std::lock_guard lock(mutex_);
  if (!writer_ || writer_->Kind() != RecordingKind::Ascbd) return {};
  const std::size_t count = writer_->Reserve(recordBytes, records);
  if (count == 0) return {};
  roomOf_ = started_;
  return {count, writer_->Ring()};
}

AppendOutcome AscbdRecorder::CommitReceived(std::span<const std::uint8_t> record) {
  std::lock_guard lock(mutex_);
  if (!writer_ || writer_->Kind() != RecordingKind::Ascbd) return AppendOutcome::NotRecording;
  if (roomOf_ == started_) return writer_->Commit();
  const std::span<const std::uint8_t> parts[] = {record};
  return writer_->Push(parts);
}

void AscbdRecorder::SkipReceived() {
  std::lock_guard lock(mutex_);
  if (writer_ && roomOf_ == started_) writer_->Skip();
}

AppendOutcome AscbdRecorder::AppendAbcFrame(int bus, AbcFrame frame, std::uint32_t discreteInputs) {
  if (!RunControl.RecordingActive) return AppendOutcome::NotRecording;
  // The writer stamps the time and the record number as it writes the record.
  const AbcRecordHeader header = MakeAbcRecordHeader(bus, discreteInputs, 0, 0);
  const std::span<const std::uint8_t> parts[] = {BytesOf(header), frame};
  return Push(RecordingKind::Abc, parts);
}

AppendOutcome AscbdRecorder::Push(RecordingKind kind, std::span<const std::span<const std::uint8_t>> parts) {
  // Checked before the lock too, so a reader takes no lock while nothing records.
  if (!RunControl.RecordingActive) return AppendOutcome::NotRecording;
  std::lock_guard lock(mutex_);
  if (!writer_ || writer_->Kind() != kind) return AppendOutcome::NotRecording;
  return writer_->Push(parts);
}

void AscbdRecorder::Stop() {
  std::shared_ptr<RecordingWriter> ending;
  {
    std::lock_guard lock(mutex_);
    RunControl.RecordingActive = false;
    ending = std::move(writer_);
  }
  if (ending) ending->Finish();
}

bool AscbdRecorder::Closing() {
  closes_->Reap();
  return closes_->Pending();
}

std::optional<ClosingRecording> AscbdRecorder::ClosingProgress() {
  std::lock_guard lock(closes_->mutex);
  for (const auto& writer : closes_->writers) {
    if (!writer->Closed()) return ClosingRecording{writer->FileName(), writer->BytesToWrite()};
  }
  return std::nullopt;
}

bool AscbdRecorder::WaitClosed(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::shared_ptr<RecordingWriter> open;
    {
      std::lock_guard lock(closes_->mutex);
      for (const auto& writer : closes_->writers) {
        if (!writer->Told()) open = writer;
      }
    }
    if (!open) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    open->WaitClosed(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
}

std::optional<ClosedFile> AscbdRecorder::LastClosed() const {
  closes_->Reap();
  std::lock_guard lock(closes_->mutex);
  return closes_->lastClosed;
}

void AscbdRecorder::OnClosed(std::function<void()> listener) {
  std::lock_guard lock(closes_->mutex);
  closes_->listener = std::move(listener);
}

std::string ClosedRecordingText(const ClosedFile& file) {
  return FormatText("Recording closed: %s (%llu MB, %u frames)", file.name.c_str(),
                    static_cast<unsigned long long>(file.bytes / kBytesPerMegabyte), file.frames);
}

std::string ClosingRecordingText(const ClosingRecording& closing) {
  const std::uint64_t megabytes = (closing.bytesToWrite + kBytesPerMegabyte - 1) / kBytesPerMegabyte;
  return FormatText("Closing %s: %llu MB to write", closing.fileName.c_str(), static_cast<unsigned long long>(megabytes));
}

bool ComputeAscbdRecordTimeLeft() {
  // eASCB-MAX records are a third longer than eASCB ones: the estimate follows the stream received.
  const std::uint32_t received = RecordingCounts.LastAscbdRecordBytes;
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
