#include "engine/A429LabelTable.h"

namespace cvx {

A429LabelTableState A429LabelTable;

namespace {
constexpr std::size_t kEntries = std::size_t{kA429AdapterRows} * kA429ReceiveChannels * kA429Labels;
}

A429LabelTableState::A429LabelTableState() : entries_(kEntries) {}

bool A429LabelTableState::InTable(std::int32_t adapter, std::int32_t channel, std::int32_t label) {
  return adapter >= 0 && adapter < kA429AdapterRows && channel >= 0 && channel < kA429ReceiveChannels && label >= 0 &&
         label < kA429Labels;
}

std::size_t A429LabelTableState::IndexOf(std::int32_t adapter, std::int32_t channel, std::int32_t label) {
  return (static_cast<std::size_t>(adapter) * kA429ReceiveChannels + static_cast<std::size_t>(channel)) * kA429Labels +
         static_cast<std::size_t>(label);
}

A429LabelEntry* A429LabelTableState::Find(std::int32_t adapter, std::int32_t channel, std::int32_t label) {
  return InTable(adapter, channel, label) ? &entries_[IndexOf(adapter, channel, label)] : nullptr;
}

A429LabelReading A429LabelTableState::Read(std::int32_t adapter, std::int32_t channel, std::int32_t label) const {
  if (!InTable(adapter, channel, label)) return {};
  const A429LabelEntry& entry = entries_[IndexOf(adapter, channel, label)];
  const std::uint64_t wordPeriod = entry.WordPeriod.load(std::memory_order_relaxed);
  const std::uint64_t countFreshness = entry.CountFreshness.load(std::memory_order_relaxed);
  return {A429HighHalf(wordPeriod), A429LowHalf(wordPeriod), A429LowHalf(countFreshness),
          A429HighHalf(countFreshness)};
}

void A429LabelTableState::Clear() { entries_.Zero(); }

}  // namespace cvx
