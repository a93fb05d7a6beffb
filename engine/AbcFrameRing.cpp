#include "engine/AbcFrameRing.h"

namespace cvx {

AbcFrameTables AbcFrames;

namespace {
constexpr int kReadAttempts = 1000;
}

AbcFrameTables::AbcFrameTables() : slots_(std::make_unique<Slot[]>(kAbcBuses * kAbcRingSlots)) {}

int AbcFrameTables::StoreFrame(int bus, std::span<const std::uint8_t, kAbcFrameBytes> frame) {
  const int slot = frame[kAbcSlotByte] & 7;
  if (!InRing(bus, slot)) return slot;
  Slot& target = SlotOf(bus, slot);
  const std::uint32_t sequence = target.sequence.load(std::memory_order_relaxed);
  target.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t i = 0; i < kAbcFrameBytes; ++i) {
    std::atomic_ref<std::uint8_t>(target.bytes[i]).store(frame[i], std::memory_order_relaxed);
  }
  target.sequence.store(sequence + 2, std::memory_order_release);
  return slot;
}

void AbcFrameTables::ClearMessagePositions(int bus, int slot) {
  if (!InRing(bus, slot)) return;
  for (auto& position : SlotOf(bus, slot).positions) position.store(0, std::memory_order_relaxed);
}

void AbcFrameTables::SetMessagePosition(int bus, int slot, int messageId, std::uint16_t position) {
  if (!InRing(bus, slot) || messageId < 0 || messageId >= kAbcMessageIds) return;
  SlotOf(bus, slot).positions[static_cast<std::size_t>(messageId)].store(position, std::memory_order_relaxed);
}

std::uint16_t AbcFrameTables::MessagePosition(int bus, int slot, int messageId) const {
  if (!InRing(bus, slot) || messageId < 0 || messageId >= kAbcMessageIds) return 0;
  return SlotOf(bus, slot).positions[static_cast<std::size_t>(messageId)].load(std::memory_order_relaxed);
}

bool AbcFrameTables::ReadWord(int bus, int slot, std::size_t byte, std::uint16_t& word) const {
  if (!InRing(bus, slot) || byte + 2 > kAbcFrameBytes) return false;
  const Slot& source = SlotOf(bus, slot);
  // The reader rewrites a slot in a couple of microseconds; a read that keeps meeting rewrites gives up.
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const std::uint32_t before = source.sequence.load(std::memory_order_acquire);
    const std::uint8_t low = std::atomic_ref<std::uint8_t>(source.bytes[byte]).load(std::memory_order_relaxed);
    const std::uint8_t high = std::atomic_ref<std::uint8_t>(source.bytes[byte + 1]).load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1) == 0 && source.sequence.load(std::memory_order_relaxed) == before) {
      word = static_cast<std::uint16_t>(low | high << 8);
      return true;
    }
  }
  return false;
}

void AbcFrameTables::Clear() {
  for (int bus = 0; bus < kAbcBuses; ++bus) {
    for (int slot = 0; slot < kAbcRingSlots; ++slot) {
      Slot& target = SlotOf(bus, slot);
      for (auto& byte : target.bytes) std::atomic_ref<std::uint8_t>(byte).store(0, std::memory_order_relaxed);
      ClearMessagePositions(bus, slot);
    }
  }
}

}  // namespace cvx
