#include "engine/recording/RecordingRing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace cvx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record of the length whose bytes say which one it is.
Bytes Numbered(std::uint32_t number, std::size_t length) {
  Bytes record(length);
  for (std::size_t i = 0; i < length; ++i) record[i] = static_cast<std::uint8_t>(number * 7 + i);
  if (length >= 4) std::memcpy(record.data(), &number, 4);
  return record;
}

bool Push(RecordingRing& ring, const Bytes& record, std::uint32_t droppedBefore = 0) {
  const std::span<const std::uint8_t> parts[] = {std::span(record).first(record.size() / 3),
                                                std::span(record).subspan(record.size() / 3)};
  bool waiting = false;
  return ring.Push(parts, droppedBefore, waiting);
}

bool Holds(const RingRecord& record, std::uint32_t number, std::size_t length) {
  const Bytes want = Numbered(number, length);
  return record.length == length && std::memcmp(record.bytes, want.data(), length) == 0;
}

// Takes every record the ring holds, releasing at each run's end; their first words.
std::vector<std::uint32_t> TakeAll(RecordingRing& ring) {
  std::vector<std::uint32_t> numbers;
  for (;;) {
    std::size_t cursor = ring.Tail();
    std::optional<RingRecord> record = ring.Next(cursor);
    if (!record) return numbers;
    for (; record; record = ring.Next(cursor)) {
      std::uint32_t number = 0;
      std::memcpy(&number, record->bytes, 4);
      numbers.push_back(number);
    }
    ring.Release(cursor);
  }
}

// The consumer takes a few records, checking each against those put in, and gives back what it took now
// and then; rounds counts its returns to the front.
void TakeSome(RecordingRing& ring, std::mt19937& random, std::size_t& cursor,
              std::vector<std::pair<std::uint32_t, std::size_t>>& inRing, std::size_t& rounds) {
  for (std::uint32_t k = random() % 4; k > 0 && !inRing.empty(); --k) {
    const std::size_t before = cursor;
    const std::optional<RingRecord> record = ring.Next(cursor);
    if (!record) break;
    if (cursor < before) ++rounds;
    ASSERT_TRUE(Holds(*record, inRing.front().first, inRing.front().second)) << inRing.front().first;
    inRing.erase(inRing.begin());
  }
  if (random() % 2) ring.Release(cursor);
}

constexpr std::size_t kPage = 4096;
constexpr std::size_t kRecord = 0x6200;

TEST(RecordingRing, HoldsAsManyWholeRecordsAsFitAgainAfterItStartsOverAtItsFront) {
  // 31 pages hold five eASCB records and what they take besides.
  RecordingRing ring(31 * kPage);
  ASSERT_TRUE(ring.Valid());
  ASSERT_LE(5 * RecordingRing::EntryBytes(kRecord) + 8, 31 * kPage);
  ASSERT_GT(6 * RecordingRing::EntryBytes(kRecord), 31 * kPage);
  std::uint32_t number = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::uint32_t first = number + 1;
    // The consumer holds the first record of the round (it is being written) while the rest arrive.
    ASSERT_TRUE(Push(ring, Numbered(++number, kRecord)));
    std::size_t cursor = ring.Tail();
    const std::optional<RingRecord> held = ring.Next(cursor);
    ASSERT_TRUE(held);
    EXPECT_TRUE(Holds(*held, first, kRecord));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Push(ring, Numbered(++number, kRecord))) << k;
    EXPECT_FALSE(Push(ring, Numbered(number + 1, kRecord)));
    ring.Release(cursor);
    const std::vector<std::uint32_t> taken = TakeAll(ring);
    ASSERT_EQ(taken.size(), 4u);
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(taken[k], first + 1 + k);
  }
}

TEST(RecordingRing, RecordsOfEveryLengthComeOutWholeInOrderRoundAndRoundUnlessRefused) {
  RecordingRing ring(16 * kPage);
  ASSERT_TRUE(ring.Valid());
  std::mt19937 random(11);
  std::vector<std::pair<std::uint32_t, std::size_t>> inRing;
  std::uint32_t number = 0, refused = 0, refusedInAll = 0;
  std::size_t rounds = 0, cursor = ring.Tail();
  for (int step = 0; step < 20000; ++step) {
    if (random() % 3 != 0) {
      const std::size_t length = 4 + random() % (random() % 4 == 0 ? 20000 : 300);
      ++number;
      if (Push(ring, Numbered(number, length), refused)) {
        inRing.emplace_back(number, length);
        refused = 0;
      } else {
        ++refused;
        ++refusedInAll;
      }
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(TakeSome(ring, random, cursor, inRing, rounds));
  }
  EXPECT_GT(rounds, 50u);
  EXPECT_LT(refusedInAll, number / 2);
}

// Records written in place, some passed over and the rest of a room given back, between pushed ones.
TEST(RecordingRing, RecordsWrittenInPlaceComeOutInOrderAmongThePushedAndThosePassedOverNever) {
  RecordingRing ring(16 * kPage);
  ASSERT_TRUE(ring.Valid());
  std::mt19937 random(5);
  std::vector<std::pair<std::uint32_t, std::size_t>> inRing;
  std::uint32_t number = 0;
  std::size_t rounds = 0, placed = 0, cursor = ring.Tail();
  for (int step = 0; step < 20000; ++step) {
    const std::uint32_t action = random() % 4;
    const std::size_t length = 4 + random() % (random() % 4 == 0 ? 12000 : 300);
    if (action == 0) {
      if (Push(ring, Numbered(++number, length))) inRing.emplace_back(number, length);
      continue;
    }
    if (action == 1) {
      std::array<std::uint8_t*, 5> records{};
      const std::size_t room = ring.Reserve(length, std::span(records).first(1 + random() % 5));
      // Some of the room is used, in order; what is left goes back.
      for (std::size_t k = 0, used = random() % (room + 1); k < used; ++k) {
        const Bytes record = Numbered(++number, length);
        std::memcpy(records[k], record.data(), length);
        if (random() % 3 == 0) {
          ring.Skip();
          continue;
        }
        bool waiting = false;
        ASSERT_TRUE(ring.Commit(0, waiting));
        inRing.emplace_back(number, length);
        ++placed;
      }
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(TakeSome(ring, random, cursor, inRing, rounds));
  }
  EXPECT_GT(rounds, 50u);
  EXPECT_GT(placed, 2000u);
  bool waiting = false;
  EXPECT_FALSE(ring.Commit(0, waiting)) << "nothing is reserved after the last room was given back";
}

TEST(RecordingRing, ARecordCommittedAfterOnesPassedOverWakesAConsumerThatHadTakenEverything) {
  RecordingRing ring(16 * kPage);
  ASSERT_TRUE(ring.Valid());
  ASSERT_TRUE(Push(ring, Numbered(1, 100)));
  ASSERT_EQ(TakeAll(ring), std::vector<std::uint32_t>{1});
  std::array<std::uint8_t*, 3> records{};
  ASSERT_EQ(ring.Reserve(100, records), 3u);
  ring.Skip();
  ring.Skip();
  const Bytes record = Numbered(4, 100);
  std::memcpy(records[2], record.data(), record.size());
  bool waiting = false;
  ASSERT_TRUE(ring.Commit(7, waiting));
  EXPECT_TRUE(waiting);
  std::size_t cursor = ring.Tail();
  const std::optional<RingRecord> taken = ring.Next(cursor);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(Holds(*taken, 4, 100));
  EXPECT_EQ(taken->droppedBefore, 7u);
}

TEST(RecordingRing, AProducerAndAConsumerOnTwoThreadsLoseNothingButTheRefusedAndTellTheirCount) {
  RecordingRing ring(64 * kPage);
  ASSERT_TRUE(ring.Valid());
  constexpr std::uint32_t kRecords = 100000;
  std::atomic<bool> done{false};
  std::vector<bool> refused(kRecords + 1, false);
  std::thread producer([&] {
    std::uint32_t dropped = 0;
    for (std::uint32_t n = 1; n <= kRecords; ++n) {
      if (Push(ring, Numbered(n, 4 + n % 3000), dropped)) {
        dropped = 0;
      } else {
        refused[n] = true;
        ++dropped;
      }
    }
    done = true;
  });
  std::uint32_t expected = 1;
  bool intact = true, counted = true;
  for (;;) {
    const bool last = done.load();
    bool took = false;
    std::size_t cursor = ring.Tail();
    while (const std::optional<RingRecord> record = ring.Next(cursor)) {
      took = true;
      std::uint32_t number = 0;
      std::memcpy(&number, record->bytes, 4);
      counted = counted && number - expected == record->droppedBefore;
      intact = intact && Holds(*record, number, 4 + number % 3000);
      expected = number + 1;
    }
    ring.Release(cursor);
    if (took) continue;
    if (last) break;
    std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(intact);
  EXPECT_TRUE(counted) << "each record counts the refused just before it";
  std::uint32_t missing = 0;
  for (std::uint32_t n = expected; n <= kRecords; ++n) missing += !refused[n];
  EXPECT_EQ(missing, 0u);
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(RecordingRing, ARingItsConsumerKeepsUpWithTouchesOnlyItsFront) {
  constexpr std::size_t kRing = std::size_t{128} << 20;
  RecordingRing ring(kRing);
  ASSERT_TRUE(ring.Valid());
  const std::size_t before = ResidentBytes();
  const Bytes record = Numbered(1, kRecord);
  for (int n = 0; n < 20000; ++n) {
    ASSERT_TRUE(Push(ring, record));
    ASSERT_EQ(TakeAll(ring).size(), 1u);
  }
  // 490 MB went through it; the front is a thirty-second of this ring, and the last record may end past it
  // in the next huge page.
  static_assert(kRecordingRingFrontBytes < kRing / 8);
  EXPECT_LT(ResidentBytes() - before, kRecordingRingFrontBytes + (4u << 20));
}

TEST(RecordingRing, AProducerNearingThePagesNotPreparedAsksForThemAndNeverOnceAllArePrepared) {
  constexpr std::size_t kRing = std::size_t{16} << 20;
  constexpr std::size_t kAhead = std::size_t{4} << 20;
  RecordingRing ring(kRing);
  ASSERT_TRUE(ring.Valid());
  EXPECT_TRUE(ring.NearsUnprepared(kAhead)) << "nothing is prepared before the first preparation";
  ASSERT_TRUE(ring.PrepareAhead(kAhead));
  EXPECT_FALSE(ring.NearsUnprepared(kAhead));
  EXPECT_FALSE(ring.PrepareAhead(kAhead)) << "no pages ahead to prepare yet";

  // Records of the front, kept in the ring, move the producer to half the distance prepared.
  const Bytes record = Numbered(1, kRecord);
  std::size_t pushed = 0;
  while (!ring.NearsUnprepared(kAhead)) {
    ASSERT_TRUE(Push(ring, record));
    pushed += RecordingRing::EntryBytes(kRecord);
  }
  EXPECT_GE(pushed + kAhead / 2, kAhead);
  EXPECT_LE(pushed + kAhead / 2, kAhead + RecordingRing::EntryBytes(kRecord));
  ASSERT_TRUE(ring.PrepareAhead(kAhead));
  EXPECT_FALSE(ring.NearsUnprepared(kAhead));

  // Once the whole ring is prepared, no producer position asks again.
  while (ring.PrepareAhead(kRing)) {
  }
  while (Push(ring, record)) EXPECT_FALSE(ring.NearsUnprepared(kAhead));
}

TEST(RingStore, ARingLetGoIsTheNextTakenEmptyWithThePagesItFilledAndOneIsKept) {
  constexpr std::size_t kRing = std::size_t{64} << 20;
  constexpr int kRecords = 400;  // about 10 MB of the ring
  auto store = std::make_shared<RingStore>();
  const Bytes record = Numbered(1, kRecord);
  std::shared_ptr<RecordingRing> first = store->Take(kRing);
  ASSERT_TRUE(first->Valid());
  const RecordingRing* const kept = first.get();
  for (int n = 0; n < kRecords; ++n) ASSERT_TRUE(Push(*first, record));
  EXPECT_EQ(store->Kept(), 0u);
  first.reset();
  EXPECT_EQ(store->Kept(), 1u);

  std::shared_ptr<RecordingRing> again = store->Take(kRing);
  EXPECT_EQ(again.get(), kept);
  EXPECT_EQ(again->UsedBytes(), 0u);
  EXPECT_TRUE(TakeAll(*again).empty()) << "the last recording's records are gone";
  const std::size_t before = ResidentBytes();
  for (int n = 0; n < kRecords; ++n) ASSERT_TRUE(Push(*again, record));
  EXPECT_LT(ResidentBytes() - before, kRecords * kRecord / 4) << "the pages were faulted in again";
  EXPECT_EQ(TakeAll(*again).size(), static_cast<std::size_t>(kRecords));

  // A ring of another size is a new one; of two let go, one is kept.
  std::shared_ptr<RecordingRing> other = store->Take(kRing / 2);
  EXPECT_NE(other.get(), kept);
  EXPECT_EQ(other->Capacity(), kRing / 2);
  again.reset();
  other.reset();
  EXPECT_EQ(store->Kept(), 1u);
  // A ring outlives its store: it is then freed with its last holder.
  std::shared_ptr<RecordingRing> last = store->Take(kRing);
  std::weak_ptr<RingStore> gone = store;
  store.reset();
  EXPECT_TRUE(gone.expired());
  ASSERT_TRUE(Push(*last, record));
}

}  // namespace
}  // namespace cvx
