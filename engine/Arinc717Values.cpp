#include "engine/Arinc717Values.h"

#include <algorithm>
#include <cstring>

namespace cvx {

Arinc717ValueTable Arinc717Values;

namespace {
constexpr int kReadAttempts = 1000;
}

Arinc717ValueTable::Arinc717ValueTable() : slots_(kArinc717ValueSlots) {}

void Arinc717ValueTable::Store(Slot& slot, std::string_view text, std::uint32_t count) {
  char bytes[kArinc717ValueTextBytes] = {};
  if (!text.empty()) std::memcpy(bytes, text.data(), std::min(text.size(), kArinc717ValueTextBytes - 1));
  const std::uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
  slot.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t w = 0; w < kTextWords; ++w) {
    std::uint64_t word;
    std::memcpy(&word, bytes + 8 * w, 8);
    slot.text[w].store(word, std::memory_order_relaxed);
  }
  slot.count.store(count, std::memory_order_relaxed);
  slot.sequence.store(sequence + 2, std::memory_order_release);
}

void Arinc717ValueTable::Open(std::int32_t parameterCount) {
  const std::int32_t count = std::clamp(parameterCount, 0, kArinc717ValueSlots);
  for (std::int32_t i = 0; i < count; ++i) Store(slots_[static_cast<std::size_t>(i)], {}, 0);
  parameterCount_.store(count, std::memory_order_release);
  open_.store(true, std::memory_order_release);
}

void Arinc717ValueTable::Close() {
  open_.store(false, std::memory_order_release);
  parameterCount_.store(0, std::memory_order_release);
}

void Arinc717ValueTable::Publish(std::int32_t index, std::string_view text, std::uint32_t count) {
  if (index < 0 || index >= parameterCount_.load(std::memory_order_relaxed)) return;
  Store(slots_[static_cast<std::size_t>(index)], text, count);
}

Arinc717Read Arinc717ValueTable::Read(std::int32_t index, char (&text)[kArinc717ValueTextBytes],
                                      std::uint32_t& count) const {
  text[0] = '\0';
  count = 0;
  if (!ReceiverExists()) return Arinc717Read::NoReceiver;
  if (index < 0 || index >= parameterCount_.load(std::memory_order_acquire)) return Arinc717Read::NoParameter;
  const Slot& slot = slots_[static_cast<std::size_t>(index)];
  // The receiver rewrites a slot about once a second, in a few stores; a read that meets a rewrite tries
  // again, and one that keeps meeting them (a receiver stopped in the middle) shows nothing this time.
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const std::uint32_t before = slot.sequence.load(std::memory_order_acquire);
    std::uint64_t words[kTextWords];
    for (std::size_t w = 0; w < kTextWords; ++w) words[w] = slot.text[w].load(std::memory_order_relaxed);
    const std::uint32_t got = slot.count.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1) == 0 && slot.sequence.load(std::memory_order_relaxed) == before) {
      std::memcpy(text, words, sizeof words);
      text[kArinc717ValueTextBytes - 1] = '\0';
      count = got;
      return Arinc717Read::Value;
    }
  }
  return Arinc717Read::Value;
}

}  // namespace cvx
