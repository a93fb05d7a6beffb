/*
 * Passes frames from one writer to readers without a lock. Publish fills the copy of a slot that
 * is not current, marks it with an odd sequence meanwhile and then makes it current;
 * ReadMessageWord reads the current copy and tries again if its sequence moved. Publish does not
 * guard against a second writer, so StoreFrame and Clear must not run at the same time on a slot.
 */
#include "engine/abc/AbcFrameRing.h"

namespace cvx {

AbcFrameTables AbcFrames;

namespace {
// A read is tried again only when the reader wrote the same slot twice while it ran (two frame periods
// of that bus); the bound keeps a pass from spinning should that keep happening.
constexpr int kReadAttempts = 1000;
}  // namespace


void AbcFrameTables::Publish(Slot& target, std::span<const std::uint8_t, kAbcFrameBytes> frame,
                             const AbcMessagePositions& positions) {
  const std::uint32_t spare = 1 - target.current.load(std::memory_order_relaxed);
  Copy& copy = target.copies[spare];
  const std::uint32_t sequence = copy.sequence.load(std::memory_order_relaxed);
  copy.sequence.store(sequence + 1, std::memory_order_relaxed);
  // Keeps the odd sequence ahead of the data: a reader that picks up any new byte then also finds
  // the sequence changed.
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t i = 0; i < kAbcFrameBytes; ++i) {
    std::atomic_ref<std::uint8_t>(copy.bytes[i]).store(frame[i], std::memory_order_relaxed);
  }
  for (std::size_t id = 0; id < positions.size(); ++id) copy.positions[id].store(positions[id], std::memory_order_relaxed);
  copy.sequence.store(sequence + 2, std::memory_order_release);
  // Comes last, so that readers are sent to this copy only once it is complete.
  target.current.store(spare, std::memory_order_release);
}

int AbcFrameTables::StoreFrame(int bus, std::span<const std::uint8_t, kAbcFrameBytes> frame,
                               const AbcMessagePositions& positions) {
  // The mask gives 0 to 7, so only a bad bus can fail the test below; the slot is returned even
  // then.
  const int slot = frame[kAbcSlotByte] & 7;
  if (InRing(bus, slot)) Publish(SlotOf(bus, slot), frame, positions);
  return slot;
}

std::optional<std::uint16_t> AbcFrameTables::ReadMessageWord(int bus, int slot, int messageId, std::size_t offset) const {
  if (!InRing(bus, slot) || messageId < 0 || messageId >= kAbcMessageIds || offset >= kAbcFrameBytes) return {};
  const Slot& source = SlotOf(bus, slot);
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const Copy& copy = source.copies[source.current.load(std::memory_order_acquire)];
    const std::uint32_t before = copy.sequence.load(std::memory_order_acquire);
    // Odd means the writer has come round to this copy again; the next attempt loads current
    // afresh.
    if (before & 1) continue;
    const std::uint16_t position = copy.positions[static_cast<std::size_t>(messageId)].load(std::memory_order_relaxed);
    const std::size_t byte = kAbcStreamStart + position + offset;
    // Both bytes must lie in the frame, so the last start allowed is byte 2046.
    const bool inFrame = position != 0 && byte + 2 <= kAbcFrameBytes;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (inFrame) {
      low = std::atomic_ref<std::uint8_t>(copy.bytes[byte]).load(std::memory_order_relaxed);
      high = std::atomic_ref<std::uint8_t>(copy.bytes[byte + 1]).load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    // The fence keeps the data loads before this check. A changed sequence means the position and
    // the bytes may come from different frames, so even a "not in the frame" result is discarded.
    if (copy.sequence.load(std::memory_order_relaxed) != before) continue;
    if (!inFrame) return {};
    // Bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(low | high << 8);
  }
  return {};
}

void AbcFrameTables::Clear() {
  static const std::array<std::uint8_t, kAbcFrameBytes> empty{};
  for (int bus = 0; bus < kAbcBuses; ++bus) {
    // All positions become 0, so every read of the slot finds no message.
    for (int slot = 0; slot < kAbcRingSlots; ++slot) Publish(SlotOf(bus, slot), empty, {});
  }
}

}  // namespace cvx
