#include "transmit/ProducedInputs.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace cvx {

ProducedInputs::ProducedInputs() : scratch_(4 * kMaxInputWords) {}

void ProducedInputs::Clear() {
  inputs_.clear();
  blocks_.clear();
  due_.clear();
  for (auto& blocks : blocksOfPort_) blocks.clear();
  for (auto& blocks : blocksOfBufferSet_) blocks.clear();
  flippedSets_ = 0;
  statusesCleared_ = false;
}

void ProducedInputs::Resolve(std::span<const PddTxConfigEntry> entries, const PddClass& pdd) {
  Clear();
  for (const PddTxConfigEntry& entry : entries) {
    const std::uint32_t channel = entry.dpAddress >> 3;
    if (entry.parameterIndex < 0 || entry.produced != 1 || channel >= kParamTxChannels) continue;
    const std::optional<PddFieldTarget> target = pdd.ResolveField(entry.typeCode, entry.parameterIndex);
    if (!target) continue;
    const bool multiWord = entry.typeCode == kPddTypeBinary || entry.typeCode == kPddTypeText;
    inputs_.push_back({*target, channel, multiWord ? std::min(entry.dpSize, kMaxInputWords) : 1});
  }
  // Inputs of different blocks write different buffers and statuses only add up, so the order between
  // blocks does not change a byte; each block's own inputs keep their order.
  std::stable_sort(inputs_.begin(), inputs_.end(),
                   [](const Input& a, const Input& b) { return a.target.group < b.target.group; });
  GroupByBlock(pdd);
  MarkEveryBlockDue();
}

void ProducedInputs::GroupByBlock(const PddClass& pdd) {
  for (std::uint32_t i = 0; i < inputs_.size(); ++i) {
    const std::uint32_t group = inputs_[i].target.group;
    if (blocks_.empty() || blocks_.back().group != group) blocks_.push_back({group, i, 0, false});
    ++blocks_.back().count;
  }
  for (std::uint32_t b = 0; b < blocks_.size(); ++b) {
    const BlockInputs& block = blocks_[b];
    blocksOfBufferSet_[pdd.BufferSetOf(block.group)].push_back(b);
    std::uint32_t ports = 0;  // bit p: some input reads a value word or status byte of port p
    for (std::uint32_t i = block.first; i < block.first + block.count; ++i) {
      const Input& input = inputs_[i];
      const std::uint32_t last = std::min(input.channel + std::max(input.words, 1u), kParamTxChannels) - 1;
      for (std::uint32_t port = input.channel / kParamTxBlockChannels; port <= last / kParamTxBlockChannels; ++port) {
        ports |= 1u << port;
      }
    }
    for (std::uint32_t port = 0; port < kParamTxBlocks; ++port) {
      if (ports >> port & 1) blocksOfPort_[port].push_back(b);
    }
  }
}

void ProducedInputs::MarkDue(std::uint32_t block) {
  if (blocks_[block].due) return;
  blocks_[block].due = true;
  due_.push_back(block);
}

void ProducedInputs::MarkEveryBlockDue() {
  for (std::uint32_t b = 0; b < blocks_.size(); ++b) MarkDue(b);
}

void ProducedInputs::Apply(PddClass& pdd, const VkuPortBuffers& ports) {
  if (!statusesCleared_) {
    // Blocks without inputs keep status 0 from here on; the others are given theirs whole when written.
    pdd.ClearBlockStatuses();
    statusesCleared_ = true;
  }
  for (std::uint32_t port = 0; port < kParamTxBlocks; ++port) {
    if (ports.Version(port) == portVersions_[port]) continue;
    portVersions_[port] = ports.Version(port);
    for (const std::uint32_t block : blocksOfPort_[port]) MarkDue(block);
  }
  for (std::uint32_t set = 0; set < kPddBufferSets; ++set) {
    if (!(flippedSets_ >> set & 1)) continue;
    for (const std::uint32_t block : blocksOfBufferSet_[set]) MarkDue(block);
  }
  flippedSets_ = 0;
  for (const std::uint32_t block : due_) WriteBlock(blocks_[block], pdd, ports);
  due_.clear();
}

void ProducedInputs::WriteBlock(BlockInputs& block, PddClass& pdd, const VkuPortBuffers& ports) {
  std::uint32_t status = 0;
  for (std::uint32_t i = block.first; i < block.first + block.count; ++i) {
    const Input& input = inputs_[i];
    if (input.target.kind == PddFieldKind::Bytes) {
      pdd.WriteBytes(input.target, InputWords(input, ports));
    } else {
      pdd.WriteWord(input.target, ports.Word(input.channel));
    }
    status |= ports.Status(input.channel);
  }
  pdd.SetBlockStatus(block.group, status);
  block.due = false;
}

// Word k of a value that spans several channels comes from channel + k, wherever its port is.
std::span<const std::uint8_t> ProducedInputs::InputWords(const Input& input, const VkuPortBuffers& ports) {
  for (std::uint32_t k = 0; k < input.words; ++k) {
    const std::uint32_t value = ports.Word(input.channel + k);
    std::memcpy(scratch_.data() + 4 * k, &value, sizeof value);
  }
  return std::span<const std::uint8_t>(scratch_.data(), 4 * std::size_t{input.words});
}

}  // namespace cvx
