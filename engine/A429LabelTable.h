// The ARINC-429 receive table: per adapter, receive channel and label, the last word an adapter reported,
// its period, a reception count and a freshness count. The ARINC-429 receiver is its only writer; the
// formatter and the ARINC-429 windows read it without a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ZeroedTable.h"

namespace cvx {

// Two 32-bit fields in one 64-bit value, the first in the low half: the layout of a datagram's (word,
// period) pair, so that the receiver stores a pair as it came, with one load and one store.
constexpr std::uint64_t A429Halves(std::uint32_t low, std::uint32_t high) {
  return std::uint64_t{low} | std::uint64_t{high} << 32;
}
constexpr std::uint32_t A429LowHalf(std::uint64_t halves) { return static_cast<std::uint32_t>(halves); }
constexpr std::uint32_t A429HighHalf(std::uint64_t halves) { return static_cast<std::uint32_t>(halves >> 32); }

// Each half of an entry is written whole by the receiver, so a reader sees a word with the period that
// came with it; the count and freshness may be those of the reception before or after.
struct A429LabelEntry {
  // Low: the word (label in bits 0..7); high: its period in microseconds, as the adapter measured it.
  std::atomic<std::uint64_t> WordPeriod{0};
  // Low: receptions since the receiver started, modulo 2^32; high: the freshness, 5000 at each reception
  // and 0 when the label is not received.
  std::atomic<std::uint64_t> CountFreshness{0};
};
static_assert(sizeof(A429LabelEntry) == 16);
// The table is stored without constructors: a zero-filled page must be entries of zeros.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// Rows for every last address octet, so any sender fits.
inline constexpr int kA429AdapterRows = 256;
inline constexpr int kA429ReceiveChannels = 4;
inline constexpr int kA429Labels = 256;

// One reader's copy of an entry.
struct A429LabelReading {
  std::uint32_t Period = 0;
  std::uint32_t Word = 0;
  std::uint32_t Count = 0;
  std::uint32_t Freshness = 0;
};

class A429LabelTableState {
 public:
  A429LabelTableState();

  // The entry, or null for keys outside the table.
  A429LabelEntry* Find(std::int32_t adapter, std::int32_t channel, std::int32_t label);
  // Keys outside the table read as a label never received: all zero.
  A429LabelReading Read(std::int32_t adapter, std::int32_t channel, std::int32_t label) const;
  // Every entry back to zero (the receiver's start); the memory of the entries received is given back.
  void Clear();

 private:
  static bool InTable(std::int32_t adapter, std::int32_t channel, std::int32_t label);
  static std::size_t IndexOf(std::int32_t adapter, std::int32_t channel, std::int32_t label);

  // 4 MiB, reserved once at start; only the rows of the adapters heard take memory.
  ZeroedArray<A429LabelEntry> entries_;
};

extern A429LabelTableState A429LabelTable;

}  // namespace cvx
