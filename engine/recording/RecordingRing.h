// The ring that carries a live reader's frame records to the recording's writer thread: one producer (the
// reader, under the recorder's lock) and one consumer (the writer). Each record lies whole in it with its
// length, so what cannot be put in is always a whole frame. Its address space is reserved when the first
// recording starts, and the kernel gives it pages only as records fill it, in huge pages where the system
// has them: a ring the writer keeps up with goes round in its front. The pages stay with the ring for the
// recordings after it (RingStore).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/ZeroedTable.h"

namespace cvx {

// Two seconds of a full gigabit link (125 MB a second) and more.
inline constexpr std::size_t kRecordingRingBytes = std::size_t{256} << 20;
static_assert(kRecordingRingBytes >= 2 * 125'000'000);
// Where a producer that finds the ring empty starts again, once past it (an eighth of a smaller ring): a
// few of the writer's batches, so that the bytes the reader receives and the writer takes go round in
// memory the processor's cache still holds, not in cold memory across the ring.
inline constexpr std::size_t kRecordingRingFrontBytes = std::size_t{4} << 20;

// One record as the consumer sees it; its bytes stay where they are until it is released.
struct RingRecord {
  std::uint8_t* bytes = nullptr;
  std::uint32_t length = 0;
  // Records the producer could not put in just before this one.
  std::uint32_t droppedBefore = 0;
};

class RecordingRing {
 public:
  // The address space is rounded up to whole pages; Valid is false when the system would not give it.
  // From 2 MiB on it lies on a 2 MiB boundary and asks for huge pages: a 256 MiB ring then takes 128
  // page faults, not 65,536.
  explicit RecordingRing(std::size_t bytes);
  RecordingRing(const RecordingRing&) = delete;
  RecordingRing& operator=(const RecordingRing&) = delete;

  bool Valid() const { return base_ != nullptr; }

  // What one record of this many bytes takes of the ring.
  static std::size_t EntryBytes(std::size_t recordBytes);

  // Producer side: copies the parts, one after another, in as one record. False, nothing copied, when it
  // does not fit. consumerWaiting is set when the consumer had taken every record before this one, so it
  // may be asleep and must be woken.
  bool Push(std::span<const std::span<const std::uint8_t>> parts, std::uint32_t droppedBefore, bool& consumerWaiting);

  // Producer side, for records written in place: room for up to records.size() records of recordBytes
  // each, one after another, whose bytes the producer writes at records[k]; how many there is room for.
  // None is in the ring until it is committed, and they are committed or skipped in order; a Push, or
  // the next Reserve, gives back what is left of the room.
  std::size_t Reserve(std::size_t recordBytes, std::span<std::uint8_t*> records);
  // The next record reserved goes in, as Push would have put it in. False when none is reserved.
  bool Commit(std::uint32_t droppedBefore, bool& consumerWaiting);
  // The next record reserved takes its place in the ring, but the consumer never sees it.
  void Skip();

  // Consumer side: where the first record not released lies.
  std::size_t Tail() const { return tail_.load(std::memory_order_relaxed); }
  // The record at the cursor, which then points past it; nothing when the producer has put in no more,
  // and at the end of a run of records that lie one after another (release them, then go on). A cursor
  // that goes on to the front from the first record not released gives the producer the whole ring
  // behind it at once.
  std::optional<RingRecord> Next(std::size_t& cursor);
  // Gives the space of every record before the cursor back to the producer.
  void Release(std::size_t cursor);
  // Gives the pages of the next bytes the producer will fill their memory now, so that the producer
  // does not stop for them itself; the contents are left as they are. One thread at a time, beside the
  // producer and the consumer; true when there were pages to prepare.
  bool PrepareAhead(std::size_t bytes);
  // Producer side: whether the producer has come within half of that many bytes of the pages prepared,
  // while there are pages left to prepare.
  bool NearsUnprepared(std::size_t bytes) const;
  // Whether records at the cursor lie past the front, where a producer that finds the ring empty goes
  // back to its start.
  bool PastFront(std::size_t cursor) const { return cursor >= FrontBytes(); }
  // What the records not released take of the ring, as either side or a third thread sees it now.
  std::size_t UsedBytes() const;
  std::size_t Capacity() const { return capacity_; }
  // Empty again, its pages kept, for the next producer and consumer; neither of the last may use it still.
  void Clear();

 private:
  std::size_t FrontBytes() const { return std::min(capacity_ / 8, kRecordingRingFrontBytes); }
  void WriteEntry(std::size_t at, std::span<const std::span<const std::uint8_t>> parts, std::uint32_t length,
                  std::uint32_t droppedBefore);
  void WriteHead(std::size_t at, std::uint32_t length, std::uint32_t droppedBefore);
  // Where an entry of need bytes goes, and whether the producer sends the consumer to the front for it;
  // nothing when there is no room for it.
  struct Place {
    std::size_t at = 0;
    std::size_t room = 0;  // from at, with what the producer always keeps
    bool toFront = false;
  };
  std::optional<Place> PlaceFor(std::size_t need) const;
  // Puts in the entry written at place, need bytes long, sending the consumer to the front first if
  // asked; whether the consumer may be asleep: it had taken every record before it, or a wake is owed.
  bool Publish(const Place& place, std::size_t need);

  // The room Reserve gave: the next of its records is at + next * EntryBytes(recordBytes).
  struct Reserved {
    Place place;
    std::uint32_t recordBytes = 0;
    std::size_t count = 0;
    std::size_t next = 0;
  };
  // Puts in the next record reserved, with its head, as Publish does.
  bool PublishReserved(std::uint32_t length, std::uint32_t droppedBefore);
  void Abandon() { reserved_ = {}; }
  Reserved reserved_;
  // A record was passed over while the consumer had taken every one before it.
  bool wakeOwed_ = false;

  std::size_t capacity_ = 0;
  ZeroPages pages_;
  std::uint8_t* base_ = nullptr;
  // PrepareAhead's: the bytes from the start whose pages are in memory already, and whether the system
  // takes the request for them.
  std::atomic<std::size_t> prepared_{0};
  std::atomic<bool> preparing_{true};
  // Only the producer moves head_, only the consumer tail_. Both are sequentially consistent, so of a
  // producer that publishes a record and then looks at the tail and a consumer that releases and then
  // looks at the head, at least one sees the other's move: no record is left with the consumer asleep.
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

// The rings of one recorder's recordings. A ring its recording's writer has let go is the next
// recording's, with the pages it has in memory, so a recording that starts does not pay for their faults
// again; the rings go back to the system with the store and the last recording that holds one.
class RingStore : public std::enable_shared_from_this<RingStore> {
 public:
  // A kept ring of that many bytes, else a new one (not Valid when the system gives no space); it comes
  // back here, emptied, when its last holder lets it go, unless one is kept already.
  std::shared_ptr<RecordingRing> Take(std::size_t bytes);
  // The rings kept for the next recordings.
  std::size_t Kept() const;

 private:
  void GiveBack(RecordingRing* ring);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<RecordingRing>> kept_;
};

}  // namespace cvx
