// The produce configuration's inputs as the transmit thread writes them: each produced entry on an input
// channel resolved once to its field, the entries kept together by block, and the blocks due to be written
// again because a port they read took a datagram or their buffer set flipped since they were written.
//
// Concurrency: none of its own. The transmit thread alone calls it, Apply while holding the VKU input lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "transmit/Pddclass.h"
#include "transmit/VkuUdpInputThread.h"

namespace cvx {

// Input words a multi-word value takes at most.
inline constexpr std::uint32_t kMaxInputWords = 255;

// One record of the produce configuration. The input channel is DP address >> 3.
struct PddTxConfigEntry {
  std::int32_t parameterIndex = -1;  // in the PDD's typed table of the type code
  std::uint32_t typeCode = 0;
  std::uint32_t rate = 0;
  std::uint32_t dpAddress = 0;
  std::uint32_t dpSize = 0;  // in 32-bit words
  std::uint32_t produced = 0;
  std::uint32_t groupIndex = 0;
};

class ProducedInputs {
 public:
  ProducedInputs();

  // The produced entries on input channels 0 to 8,191, resolved against the engine's loaded registry (the
  // one they were looked up in); every block is due.
  void Resolve(std::span<const PddTxConfigEntry> entries, const PddClass& pdd);
  void Clear();
  std::size_t Count() const { return inputs_.size(); }

  // Leaves the engine's inactive buffers and block statuses as clearing every status, then writing each
  // input's value and adding its status in configuration order from these ports would: only the blocks due
  // are written, each whole, so the result is the same whenever the work is done. A block whose ports have
  // not changed and whose buffer set has not flipped already holds what it would be given.
  void Apply(PddClass& pdd, const VkuPortBuffers& ports);
  // After a frame: the buffer sets (bit r for Rate row r) whose toggles flipped. Their blocks have another
  // inactive buffer now, which holds what was sent before.
  void BufferSetsFlipped(std::uint32_t sets) { flippedSets_ |= sets; }

 private:
  struct Input {
    PddFieldTarget target;
    std::uint32_t channel = 0;
    std::uint32_t words = 1;  // the input words a Bytes field takes, from channel on
  };
  // The inputs of one block: inputs_[first, first + count).
  struct BlockInputs {
    std::uint32_t group = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool due = false;
  };

  void GroupByBlock(const PddClass& pdd);
  void MarkDue(std::uint32_t block);
  void MarkEveryBlockDue();
  void WriteBlock(BlockInputs& block, PddClass& pdd, const VkuPortBuffers& ports);
  std::span<const std::uint8_t> InputWords(const Input& input, const VkuPortBuffers& ports);

  std::vector<Input> inputs_;  // by block, each block's in configuration order
  std::vector<BlockInputs> blocks_;
  std::vector<std::uint32_t> due_;
  std::array<std::vector<std::uint32_t>, kParamTxBlocks> blocksOfPort_;
  std::array<std::vector<std::uint32_t>, kPddBufferSets> blocksOfBufferSet_;
  std::array<std::uint64_t, kParamTxBlocks> portVersions_{};  // as last applied
  std::uint32_t flippedSets_ = 0;
  bool statusesCleared_ = false;
  // The bytes of a multi-word input value.
  std::vector<std::uint8_t> scratch_;
};

}  // namespace cvx
