#include "engine/Recording.h"

#include <sys/statvfs.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "engine/ASCBABCThread.h"
#include "engine/ASCBDReader.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"

namespace cvx {

AscbdRecorder AscbdRecording;

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kRecordsPerSecond = 80;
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
  return kind == RecordingKind::Abc ? AbcLive.RecordedFrames : AscbdLive.RecordedFrames;
}

bool ComputeRecordTimeLeft(std::uint64_t bytesPerSecond) {
  struct statvfs volume {};
  if (::statvfs(RecordingFolder().c_str(), &volume) != 0) return false;
  RunControl.RecordTimeLeftSeconds = std::uint64_t{volume.f_bavail} * volume.f_frsize / bytesPerSecond;
  return true;
}

}  // namespace

AscbdRecorder::AscbdRecorder(RecorderOptions options) : options_(std::move(options)) {}

// At exit the run-control state may be gone already: it is touched only for a recording still running,
// which a normal end has stopped before.
AscbdRecorder::~AscbdRecorder() {
  if (writer_) Stop();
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
      std::make_shared<RecordingWriter>(std::move(plan), options_.ringBytes, RecordedFramesOf(kind), options_.beforeWrite);
  const RecordingStart result = writer->Begin();
  if (result != RecordingStart::Started) return result;
  RunControl.RecordingDroppedFrames = 0;
  writer->Start();
  {
    std::lock_guard lock(mutex_);
    writer_ = std::move(writer);
  }
  RunControl.RecordingActive = true;
  return result;
}

AppendOutcome AscbdRecorder::Append(const RecordParts& record) { return Push(RecordingKind::Ascbd, record.parts); }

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

std::shared_ptr<RecordingWriter> AscbdRecorder::TakeWriter() {
  std::lock_guard lock(mutex_);
  RunControl.RecordingActive = false;
  if (writer_) ending_ = std::move(writer_);
  return ending_;
}

void AscbdRecorder::Stop() {
  // A second caller while the first waits for the writer waits for it too: neither returns before the
  // file is on the disk.
  const std::shared_ptr<RecordingWriter> ending = TakeWriter();
  if (!ending) return;
  ending->Finish();
  std::lock_guard lock(mutex_);
  if (ending_ == ending) ending_.reset();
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
