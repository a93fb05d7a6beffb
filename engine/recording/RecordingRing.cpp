#include "engine/recording/RecordingRing.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace cvx {

namespace {

struct EntryHead {
  std::uint32_t length;
  std::uint32_t droppedBefore;
};
static_assert(sizeof(EntryHead) == 8);

// Entries start on 8-byte boundaries; a head of this length sends the consumer to the front, and one
// with this bit in its length is a reserved record the producer did not put in.
constexpr std::size_t kAlign = 8;
constexpr std::uint32_t kToFront = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kSkipped = 0x80000000u;
// The producer always leaves room for one head at its position (for a send to the front), and never
// fills the space right up to the consumer, whose position would then look like an empty ring.
constexpr std::size_t kKept = sizeof(EntryHead);

std::size_t RoundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

RecordingRing::RecordingRing(std::size_t bytes)
    : capacity_(RoundUp(bytes, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)))),
      pages_(capacity_, PageSize::Huge, std::nothrow),
      base_(static_cast<std::uint8_t*>(pages_.Data())) {}

std::size_t RecordingRing::EntryBytes(std::size_t recordBytes) { return sizeof(EntryHead) + RoundUp(recordBytes, kAlign); }

bool RecordingRing::Push(std::span<const std::span<const std::uint8_t>> parts, std::uint32_t droppedBefore,
                         bool& consumerWaiting) {
  consumerWaiting = false;
  Abandon();
  std::size_t length = 0;
  for (const auto& part : parts) length += part.size();
  const std::size_t need = EntryBytes(length);
  if (length >= kSkipped || need + kKept > capacity_) return false;
  const std::optional<Place> place = PlaceFor(need);
  if (!place) return false;
  WriteEntry(place->at, parts, static_cast<std::uint32_t>(length), droppedBefore);
  consumerWaiting = Publish(*place, need);
  return true;
}

std::optional<RecordingRing::Place> RecordingRing::PlaceFor(std::size_t need) const {
  const std::size_t head = head_.load(std::memory_order_relaxed);
  const std::size_t tail = tail_.load();
  if (head < tail) {
    if (head + need + kKept > tail) return std::nullopt;
    return Place{head, tail - head, false};
  }
  // An empty ring starts again at its start, where the pages are in use already, once it has gone past
  // its front: until the consumer passes the send to the front, the space before it is all the producer
  // has.
  const bool restart = head == tail && PastFront(tail) && need + kKept <= tail;
  if (!restart && head + need + kKept <= capacity_) return Place{head, capacity_ - head, false};
  if (need + kKept > tail) return std::nullopt;
  return Place{0, tail, true};
}

bool RecordingRing::Publish(const Place& place, std::size_t need) {
  const std::size_t head = head_.load(std::memory_order_relaxed);
  if (place.toFront) std::memcpy(base_ + head, &kToFront, sizeof kToFront);
  head_.store(place.at + need);
  const bool waiting = tail_.load() == head;
  return std::exchange(wakeOwed_, false) || waiting;
}

std::size_t RecordingRing::Reserve(std::size_t recordBytes, std::span<std::uint8_t*> records) {
  Abandon();
  const std::size_t stride = EntryBytes(recordBytes);
  if (records.empty() || recordBytes >= kSkipped || stride + kKept > capacity_) return 0;
  const std::optional<Place> place = PlaceFor(stride);
  if (!place) return 0;
  const std::size_t count = std::min(records.size(), (place->room - kKept) / stride);
  for (std::size_t k = 0; k < count; ++k) records[k] = base_ + place->at + k * stride + sizeof(EntryHead);
  reserved_ = {*place, static_cast<std::uint32_t>(recordBytes), count, 0};
  return count;
}

bool RecordingRing::Commit(std::uint32_t droppedBefore, bool& consumerWaiting) {
  consumerWaiting = false;
  if (reserved_.next >= reserved_.count) return false;
  consumerWaiting = PublishReserved(reserved_.recordBytes, droppedBefore);
  return true;
}

void RecordingRing::Skip() {
  if (reserved_.next >= reserved_.count) return;
  // A consumer that had taken every record sleeps on past this one: the next record put in wakes it.
  wakeOwed_ = PublishReserved(reserved_.recordBytes | kSkipped, 0);
}

bool RecordingRing::PublishReserved(std::uint32_t length, std::uint32_t droppedBefore) {
  const std::size_t stride = EntryBytes(reserved_.recordBytes);
  Place place = reserved_.place;
  place.at += reserved_.next * stride;
  place.toFront = place.toFront && reserved_.next == 0;
  WriteHead(place.at, length, droppedBefore);
  ++reserved_.next;
  return Publish(place, stride);
}

void RecordingRing::WriteEntry(std::size_t at, std::span<const std::span<const std::uint8_t>> parts,
                               std::uint32_t length, std::uint32_t droppedBefore) {
  WriteHead(at, length, droppedBefore);
  std::uint8_t* to = base_ + at + sizeof(EntryHead);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    std::memcpy(to, part.data(), part.size());
    to += part.size();
  }
}

void RecordingRing::WriteHead(std::size_t at, std::uint32_t length, std::uint32_t droppedBefore) {
  const EntryHead entry{length, droppedBefore};
  std::memcpy(base_ + at, &entry, sizeof entry);
}

std::optional<RingRecord> RecordingRing::Next(std::size_t& cursor) {
  for (;;) {
    if (cursor == head_.load()) return std::nullopt;
    EntryHead entry{};
    std::memcpy(&entry, base_ + cursor, sizeof entry);
    if (entry.length == kToFront) {
      if (cursor != Tail()) return std::nullopt;
      // Were the tail left here until the records at the front are written, a producer that restarted
      // at the front of an empty ring would have no more than the space before it.
      cursor = 0;
      Release(0);
      continue;
    }
    const std::size_t at = cursor;
    cursor += EntryBytes(entry.length & ~kSkipped);
    if ((entry.length & kSkipped) == 0) return RingRecord{base_ + at + sizeof entry, entry.length, entry.droppedBefore};
    // Nothing is written for it: at the tail it goes back at once, or a send to the front behind it
    // would wait for a release that never comes.
    if (at == Tail()) Release(cursor);
  }
}

void RecordingRing::Release(std::size_t cursor) { tail_.store(cursor); }

std::size_t RecordingRing::UsedBytes() const {
  const std::size_t head = head_.load();
  const std::size_t tail = tail_.load();
  return head >= tail ? head - tail : capacity_ - tail + head;
}

bool RecordingRing::PrepareAhead(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t upTo = std::min(capacity_, RoundUp(head_.load(std::memory_order_acquire) + bytes, page));
  const std::size_t from = prepared_.load(std::memory_order_relaxed);
  if (!preparing_.load(std::memory_order_relaxed) || upTo <= from) return false;
  // A page the producer writes at the same time is faulted in once, by one of the two; none is cleared.
  const bool taken = PopulatePages(base_ + from, upTo - from);
  preparing_.store(taken, std::memory_order_relaxed);
  prepared_.store(upTo, std::memory_order_relaxed);
  return true;
}

bool RecordingRing::NearsUnprepared(std::size_t bytes) const {
  const std::size_t prepared = prepared_.load(std::memory_order_relaxed);
  return preparing_.load(std::memory_order_relaxed) && prepared < capacity_ &&
         head_.load(std::memory_order_relaxed) + bytes / 2 >= prepared;
}

void RecordingRing::Clear() {
  Abandon();
  wakeOwed_ = false;
  head_.store(0);
  tail_.store(0);
}

std::shared_ptr<RecordingRing> RingStore::Take(std::size_t bytes) {
  std::unique_ptr<RecordingRing> ring;
  {
    std::lock_guard lock(mutex_);
    const std::size_t size = RoundUp(bytes, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
    const auto fits = std::find_if(kept_.begin(), kept_.end(), [&](const auto& kept) { return kept->Capacity() == size; });
    if (fits != kept_.end()) {
      ring = std::move(*fits);
      kept_.erase(fits);
    }
  }
  if (!ring) ring = std::make_unique<RecordingRing>(bytes);
  return std::shared_ptr<RecordingRing>(ring.release(), [store = weak_from_this()](RecordingRing* given) {
    if (const std::shared_ptr<RingStore> alive = store.lock(); alive && given->Valid()) {
      alive->GiveBack(given);
    } else {
      delete given;
    }
  });
}

std::size_t RingStore::Kept() const {
  std::lock_guard lock(mutex_);
  return kept_.size();
}

void RingStore::GiveBack(RecordingRing* ring) {
  std::unique_ptr<RecordingRing> given(ring);
  given->Clear();
  std::lock_guard lock(mutex_);
  // One recording runs at a time: a second ring was only needed while another still closed.
  if (kept_.empty()) kept_.push_back(std::move(given));
}

}  // namespace cvx
