// The ASCB-A/B/C frames the A/B/C reader keeps for the formatter: per bus the last eight frames, each in
// the ring slot its byte 23 names, and per bus and slot the position of every message in that frame.
// The reader writes them without a lock; the formatter reads them under "MappedParametersMutex", which
// the reader does not take. So a slot holds two copies: the reader writes the frame and its message
// index into the copy not in use and then names it current, and the formatter reads a word at its
// message's position in one copy, never with the index of one frame and the bytes of the next.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/ZeroedTable.h"

namespace cvx {

inline constexpr int kAbcBuses = 2;
inline constexpr int kAbcRingSlots = 8;
inline constexpr std::size_t kAbcFrameBytes = 2048;
inline constexpr int kAbcMessageIds = 256;
// The message stream starts after the frame's 16 bytes of IRIG time; positions count from there.
inline constexpr std::size_t kAbcStreamStart = 16;
inline constexpr std::size_t kAbcSlotByte = 23;

// Per message id, the position of its label byte counted from the stream start; 0 = not in the frame.
using AbcMessagePositions = std::array<std::uint16_t, kAbcMessageIds>;

class AbcFrameTables {
 public:
  // Reader thread side. The frame and its message index go into the slot of the frame's byte 23 (low 3
  // bits), which is returned; a reader of the slot sees the old frame and index or the new ones.
  int StoreFrame(int bus, std::span<const std::uint8_t, kAbcFrameBytes> frame, const AbcMessagePositions& positions);

  // Formatter side: the little-endian 16-bit word `offset` bytes after the message's label byte, read
  // from the same frame as the message's position. Nothing when the message is not in the slot's frame
  // or the keys reach outside the tables or the frame.
  [[nodiscard]] std::optional<std::uint16_t> ReadMessageWord(int bus, int slot, int messageId, std::size_t offset) const;

  // Every slot empty (program start, tests).
  void Clear();

 private:
  struct Copy {
    std::atomic<std::uint32_t> sequence{0};  // odd while the reader writes this copy
    // Read through atomic_ref, which needs a non-const object.
    mutable std::array<std::uint8_t, kAbcFrameBytes> bytes{};
    std::array<std::atomic<std::uint16_t>, kAbcMessageIds> positions{};
  };
  struct Slot {
    std::array<Copy, 2> copies;
    std::atomic<std::uint32_t> current{0};  // the copy readers use
  };
  static bool InRing(int bus, int slot) { return bus >= 0 && bus < kAbcBuses && slot >= 0 && slot < kAbcRingSlots; }
  static void Publish(Slot& target, std::span<const std::uint8_t, kAbcFrameBytes> frame,
                      const AbcMessagePositions& positions);
  Slot& SlotOf(int bus, int slot) { return slots_[static_cast<std::size_t>(bus * kAbcRingSlots + slot)]; }
  const Slot& SlotOf(int bus, int slot) const { return slots_[static_cast<std::size_t>(bus * kAbcRingSlots + slot)]; }

  // Zero pages: the slots take memory only once an A/B/C reader stores frames.
  ZeroedArray<Slot> slots_{kAbcBuses * kAbcRingSlots};
};

// The ring (AbcFrameRing) and the message index (AbcMessageIndex) of both buses.
extern AbcFrameTables AbcFrames;

}  // namespace cvx
