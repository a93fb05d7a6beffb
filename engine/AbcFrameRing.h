// The ASCB-A/B/C frames the A/B/C reader keeps for the formatter: per bus the last eight frames, each in
// the ring slot its byte 23 names, and per bus and slot the position of every message in that frame.
// The reader writes them without a lock; the formatter reads them under "MappedParametersMutex", which
// the reader does not take, so each slot carries a sequence count and a word is never read half from one
// frame and half from the next.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace cvx {

inline constexpr int kAbcBuses = 2;
inline constexpr int kAbcRingSlots = 8;
inline constexpr std::size_t kAbcFrameBytes = 2048;
inline constexpr int kAbcMessageIds = 256;
// The message stream starts after the frame's 16 bytes of IRIG time; positions count from there.
inline constexpr std::size_t kAbcStreamStart = 16;
inline constexpr std::size_t kAbcSlotByte = 23;

class AbcFrameTables {
 public:
  AbcFrameTables();

  // Reader thread side. The frame goes into the slot of its byte 23 (low 3 bits), which is returned.
  int StoreFrame(int bus, std::span<const std::uint8_t, kAbcFrameBytes> frame);
  // The message index of one bus's slot: cleared before each frame is indexed, then one position per
  // message found (the label byte's position counted from the stream start; 0 = not in the frame).
  void ClearMessagePositions(int bus, int slot);
  void SetMessagePosition(int bus, int slot, int messageId, std::uint16_t position);

  // Formatter side; keys outside the tables read as "not in the frame" (0) and "no word" (false).
  std::uint16_t MessagePosition(int bus, int slot, int messageId) const;
  // The little-endian 16-bit word at a byte of the slot's frame.
  bool ReadWord(int bus, int slot, std::size_t byte, std::uint16_t& word) const;

  // Every slot empty (program start, tests).
  void Clear();

 private:
  struct Slot {
    std::atomic<std::uint32_t> sequence{0};  // odd while the reader rewrites the frame
    // Read through atomic_ref, which needs a non-const object.
    mutable std::array<std::uint8_t, kAbcFrameBytes> bytes{};
    std::array<std::atomic<std::uint16_t>, kAbcMessageIds> positions{};
  };
  static bool InRing(int bus, int slot) { return bus >= 0 && bus < kAbcBuses && slot >= 0 && slot < kAbcRingSlots; }
  Slot& SlotOf(int bus, int slot) { return slots_[static_cast<std::size_t>(bus * kAbcRingSlots + slot)]; }
  const Slot& SlotOf(int bus, int slot) const { return slots_[static_cast<std::size_t>(bus * kAbcRingSlots + slot)]; }

  std::unique_ptr<Slot[]> slots_;
};

// The ring (AbcFrameRing) and the message index (AbcMessageIndex) of both buses.
extern AbcFrameTables AbcFrames;

}  // namespace cvx
