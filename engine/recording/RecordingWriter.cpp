#include "engine/recording/RecordingWriter.h"

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/abc/AbcFormat.h"
#include "engine/recording/Recording.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

// In the ring's front a write waits until this much is in the ring, or until its oldest record is this
// old: a few large writes cost the disk and the processor far less than one for each frame, and a frame
// still reaches the file within 50 ms. Past the front everything is written at once, so that the ring
// empties and the reader goes back to the pages in use.
constexpr std::size_t kBatchBytes = 1 << 20;
constexpr auto kBatchAge = 50ms;
// The ring's pages are in memory this far ahead of the reader: more than the reader fills in one of the
// preparer's pauses, even at a full link.
constexpr std::size_t kPreparedAhead = 32 << 20;
constexpr std::chrono::milliseconds kPreparedPause = 5ms;
// With the pages ahead prepared the preparer sleeps until the reader asks again; this is only the
// longest it sleeps.
constexpr std::chrono::milliseconds kUntilAsked = 10s;
// One write takes at most this much of the ring, so that its space goes back to the reader in steps.
constexpr std::size_t kMostBatchBytes = 1 << 20;
constexpr std::size_t kMostBatchRecords = IOV_MAX;
// The longest the writer sleeps with an empty ring; a record or the end wakes it at once.
constexpr auto kIdleWait = 100ms;

}  // namespace

RingPreparer::RingPreparer(RecordingRing& ring) : ring_(ring) {
  SetName("rec-pages");
  // As the reader's: the reader must find the pages ready however busy the machine is.
  SetPriority(ThreadPriority::Highest);
}

RingPreparer::~RingPreparer() { Stop(); }

void RingPreparer::Ask() {
  if (!asked_.exchange(true)) Wake();
}

void RingPreparer::Execute() {
  // Soon again while the reader moves into new pages; a reader that goes round in those it has never
  // wakes it.
  for (;;) {
    asked_ = false;
    const bool prepared = ring_.PrepareAhead(kPreparedAhead);
    if (!SleepFor(prepared ? kPreparedPause : kUntilAsked)) return;
  }
}

RecordingWriter::RecordingWriter(RecordingPlan plan, std::shared_ptr<RecordingRing> ring,
                                 std::atomic<std::uint32_t>& recorded, std::function<void()> beforeWrite)
    : kind_(plan.kind),
      heldRing_(std::move(ring)),
      ring_(*heldRing_),
      preparer_(ring_),
      segments_(std::move(plan)),
      recorded_(recorded),
      beforeWrite_(std::move(beforeWrite)) {
  SetName("rec-writer");
  // Above the other work of the program, below the readers, which must never wait for it.
  SetPriority(ThreadPriority::AboveNormal);
  batch_.reserve(kMostBatchRecords);
  parts_.reserve(kMostBatchRecords);
  recordBytes_.reserve(kMostBatchRecords);
}

RecordingWriter::~RecordingWriter() { Stop(); }

RecordingStart RecordingWriter::Begin() {
  if (!ring_.Valid()) {
    RunLogWrite("\n%-25s Recording: no address space for the recording's ring", LogTimeNow().text);
    return RecordingStart::OpenFailed;
  }
  // The first pages are prepared while the file's header and registry image are written.
  preparer_.Start();
  const RecordingStart result = segments_.Begin();
  fileName_.Store(segments_.FileName());
  if (result == RecordingStart::WriteFailed) TellRecordingOperator(segments_.TakeFailure());
  return result;
}

AppendOutcome RecordingWriter::Push(std::span<const std::span<const std::uint8_t>> parts) {
  if (failed_) return AppendOutcome::NotRecording;
  const bool burstEnds = EndsBurst();
  bool writerWaiting = false;
  if (!ring_.Push(parts, burstEnds ? droppedRun_ : 0, writerWaiting)) return Dropped();
  return Queued(burstEnds, writerWaiting);
}

std::size_t RecordingWriter::Reserve(std::size_t recordBytes, std::span<std::uint8_t*> records) {
  if (failed_) return 0;
  return ring_.Reserve(recordBytes, records);
}

AppendOutcome RecordingWriter::Commit() {
  if (failed_) return AppendOutcome::NotRecording;
  const bool burstEnds = EndsBurst();
  bool writerWaiting = false;
  if (!ring_.Commit(burstEnds ? droppedRun_ : 0, writerWaiting)) return Dropped();
  return Queued(burstEnds, writerWaiting);
}

bool RecordingWriter::EndsBurst() const { return droppedRun_ != 0 && ring_.UsedBytes() < ring_.Capacity() / 2; }

AppendOutcome RecordingWriter::Dropped() {
  ++droppedRun_;
  ++RunControl.RecordingDroppedFrames;
  return AppendOutcome::Dropped;
}

AppendOutcome RecordingWriter::Queued(bool burstEnds, bool writerWaiting) {
  if (burstEnds) droppedRun_ = 0;
  if (writerWaiting) Wake();
  if (ring_.NearsUnprepared(kPreparedAhead)) preparer_.Ask();
  return AppendOutcome::Queued;
}

void RecordingWriter::OnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

void RecordingWriter::Finish() {
  // No Push follows: a burst of drops still open is the last.
  trailingDrops_ = droppedRun_;
  Terminate();
}

bool RecordingWriter::WaitClosed(std::chrono::milliseconds limit) {
  std::unique_lock lock(closedMutex_);
  return closedChanged_.wait_for(lock, limit, [this] { return Told(); });
}

ClosedFile RecordingWriter::LastFile() const {
  std::lock_guard lock(closedMutex_);
  return lastFile_;
}

void RecordingWriter::Execute() {
  bool writing = true;
  for (;;) {
    // Every record put in before the end was asked for is in the ring when WriteQueued looks.
    const bool ending = Terminated();
    writing = WriteQueued(ending);
    if (!writing || ending) break;
    if (waitingSince_) {
      WaitReadableUntil({}, *waitingSince_ + kBatchAge);
    } else {
      WaitReadable({}, kIdleWait);
    }
  }
  if (writing) {
    if (const std::uint32_t dropped = trailingDrops_) LogDropped(dropped);
    writing = segments_.Finish();
  }
  preparer_.Stop();
  segments_.EndFlushes();
  if (!writing) {
    failed_ = true;
    if (const std::string failure = segments_.TakeFailure(); !failure.empty()) TellRecordingOperator(failure);
  }
  MarkClosed();
}

bool RecordingWriter::WriteQueued(bool ending) {
  for (;;) {
    std::size_t cursor = ring_.Tail();
    batch_.clear();
    std::uint64_t batched = 0;
    bool atLimit = false;
    while (!atLimit && batch_.size() < kMostBatchRecords && batched < kMostBatchBytes) {
      const std::optional<RingRecord> record = ring_.Next(cursor);
      if (!record) break;
      atLimit = segments_.ReachesLimit(batched, record->length);
      batch_.push_back(*record);
      batched += record->length;
    }
    if (batch_.empty()) {
      waitingSince_.reset();
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!waitingSince_) waitingSince_ = now;
    const bool young = batched < kBatchBytes && now - *waitingSince_ < kBatchAge;
    if (!ending && !atLimit && young && !ring_.PastFront(ring_.Tail())) return true;
    waitingSince_.reset();
    if (!WriteBatch(cursor)) return false;
    if (!atLimit) continue;
    const LimitStep step = segments_.ApplyFileLimit();
    fileName_.Store(segments_.FileName());
    if (step == LimitStep::Failed) return false;
    // The count in the status strip is the current file's.
    if (step != LimitStep::Rewound) RunControl.RecordingDroppedFrames = 0;
  }
}

bool RecordingWriter::WriteBatch(std::size_t cursor) {
  parts_.clear();
  recordBytes_.clear();
  for (const RingRecord& record : batch_) {
    if (record.droppedBefore != 0) LogDropped(record.droppedBefore);
    if (kind_ == RecordingKind::Abc) StampAbcRecord(record);
    parts_.push_back({record.bytes, record.length});
    recordBytes_.push_back(record.length);
  }
  if (beforeWrite_) beforeWrite_();
  std::uint32_t whole = 0;
  const bool written = segments_.Write(parts_, recordBytes_, &whole);
  ring_.Release(cursor);
  recorded_ += whole;
  return written && segments_.CheckFlushes();
}

void RecordingWriter::StampAbcRecord(const RingRecord& record) {
  AbcRecordHeader header{};
  if (record.length < sizeof header) return;
  std::memcpy(&header, record.bytes, sizeof header);
  header.WriteTime = static_cast<std::uint32_t>(std::time(nullptr));
  header.RecordCounter = RunControl.AbcRecordCounter++;
  std::memcpy(record.bytes, &header, sizeof header);
}

void RecordingWriter::LogDropped(std::uint32_t frames) const {
  RunLogWrite("\n%-25s Recording: the disk fell behind, %u frames were not recorded in %s", LogTimeNow().text, frames,
              segments_.FileName().c_str());
}

void RecordingWriter::MarkClosed() {
  const ClosedFile file = failed_ ? ClosedFile{} : segments_.LastFile();
  if (!failed_) RunLogWrite("\n%-25s %s", LogTimeNow().text, ClosedRecordingText(file).c_str());
  std::function<void()> onClosed;
  {
    std::lock_guard lock(closedMutex_);
    lastFile_ = file;
    closed_ = true;
    onClosed = onClosed_;
  }
  closedChanged_.notify_all();
  if (onClosed) onClosed();
  // Whoever waited for the close may go on to tear down what the call used (a test its dispatcher).
  {
    std::lock_guard lock(closedMutex_);
    told_ = true;
  }
  closedChanged_.notify_all();
}

}  // namespace cvx
