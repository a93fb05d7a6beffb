// The writer thread of one recording. A live reader puts each frame record in the recording's ring and
// goes on receiving; this thread writes what the ring holds to the recording's files and applies the
// file limit between two records, so reception, decoding and the display never wait for the disk. Only
// when the disk stays slower than the link for longer than the ring holds are frames dropped: whole,
// counted, and one run-log line for each burst of them. The end of a recording is this thread's work too:
// whoever stops it goes on at once while the writer drains the ring and closes the file.
#pragma once

#include <sys/uio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/recording/RecordingRing.h"
#include "engine/recording/RecordingSegments.h"
#include "platform/Guarded.h"
#include "platform/WorkerThread.h"

namespace cvx {

enum class AppendOutcome {
  NotRecording,
  // In the ring: the writer puts it in the file.
  Queued,
  // The ring was full: the frame is not recorded, and counted.
  Dropped,
};

// Keeps the ring's pages ahead of the reader in memory, on a thread that never waits for the disk: a
// page fault costs the reader tens of microseconds in some virtual machines, several for each frame, and
// the writer, held up by the disk just when the ring fills, cannot do it then.
class RingPreparer final : public WorkerThread {
 public:
  explicit RingPreparer(RecordingRing& ring);
  ~RingPreparer() override;

  // The producer's side: wakes the preparer for the pages ahead, once until it has looked at them, so
  // that a producer in new pages makes no call for each record.
  void Ask();

 protected:
  void Execute() override;

 private:
  RecordingRing& ring_;
  std::atomic<bool> asked_{false};
};

class RecordingWriter final : public WorkerThread {
 public:
  // recorded counts the frame records that reached the file. beforeWrite, when set, runs on the writer
  // before each write it makes: a test holds the writer there as a stalled disk would.
  // The ring is the writer's until it is let go.
  RecordingWriter(RecordingPlan plan, std::shared_ptr<RecordingRing> ring, std::atomic<std::uint32_t>& recorded,
                  std::function<void()> beforeWrite = {});
  ~RecordingWriter() override;

  // Before Start: reserves the ring and makes the recording's first segment (RecordingSegments::Begin);
  // OpenFailed also when the ring's space cannot be had. A failure to write has been reported.
  RecordingStart Begin();
  RecordingKind Kind() const { return kind_; }

  // The reader's side, one caller at a time: the parts copied into the ring as one record.
  AppendOutcome Push(std::span<const std::span<const std::uint8_t>> parts);
  // The same for records the reader writes in place (RecordingRing::Reserve): none once the recording
  // has failed. A record committed is queued as one pushed would be.
  std::size_t Reserve(std::size_t recordBytes, std::span<std::uint8_t*> records);
  AppendOutcome Commit();
  void Skip() { ring_.Skip(); }
  // Keeps the ring's memory for whoever reads records it reserved.
  std::shared_ptr<const RecordingRing> Ring() const { return heldRing_; }

  // Before Start: runs on the writer once it has closed the recording, after a Finish or a failure.
  void OnClosed(std::function<void()> onClosed);
  // After the last Push: the writer writes out what the ring holds, flushes the segment to the disk and
  // closes it, while this returns at once.
  void Finish();
  // Whether the writer has closed the recording's last file (after a Finish, or after a failure).
  bool Closed() const { return closed_.load(); }
  // Whether the writer has also told of its close (OnClosed's call has returned): from then on it
  // touches nothing outside itself.
  bool Told() const { return told_.load(); }
  // Until Told, or the limit passes; never on the user-interface thread, which must not wait.
  bool WaitClosed(std::chrono::milliseconds limit);
  // The file being written; any thread.
  std::string FileName() const { return fileName_.Load(); }
  // What is still in the ring, not yet written; any thread.
  std::size_t BytesToWrite() const { return ring_.UsedBytes(); }
  // Once Closed: the last file, its size and the frame records in it; empty when it failed.
  ClosedFile LastFile() const;

 protected:
  void Execute() override;

 private:
  // Writes the records the ring holds, in batches that end at the file limit, but for a last batch that
  // is small and young, unless the writing ends; false once the recording has failed.
  bool WriteQueued(bool ending);
  // Writes the records collected, which lie before the cursor, and gives their space back.
  bool WriteBatch(std::size_t cursor);
  // After a record went in: the burst of drops it ends, the writer woken, the pages ahead asked for.
  AppendOutcome Queued(bool burstEnds, bool writerWaiting);
  AppendOutcome Dropped();
  // Whether the record put in now ends the burst of drops still open.
  bool EndsBurst() const;
  void StampAbcRecord(const RingRecord& record);
  void LogDropped(std::uint32_t frames) const;
  void MarkClosed();

  const RecordingKind kind_;
  const std::shared_ptr<RecordingRing> heldRing_;
  RecordingRing& ring_;
  RingPreparer preparer_;
  RecordingSegments segments_;
  std::atomic<std::uint32_t>& recorded_;
  std::function<void()> beforeWrite_;
  // The batch being written: its records, their bytes as writev takes them, and each one's length.
  std::vector<RingRecord> batch_;
  std::vector<iovec> parts_;
  std::vector<std::size_t> recordBytes_;
  // Since when the records of a batch too small to write yet have waited.
  std::optional<std::chrono::steady_clock::time_point> waitingSince_;
  // Producer side: frames dropped in the burst still open. A burst ends once the ring, with a frame put
  // in, has drained below half: a disk just behind the link would end one at every write otherwise.
  std::uint32_t droppedRun_ = 0;
  std::atomic<std::uint32_t> trailingDrops_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> told_{false};
  mutable std::mutex closedMutex_;
  std::condition_variable closedChanged_;
  std::function<void()> onClosed_;
  Guarded<std::string> fileName_;
  ClosedFile lastFile_;
};

}  // namespace cvx
