// What the parameter transmitter's tests share: receivers on consecutive loopback ports standing for the
// ports of a destination's blocks, and the words of a received parameter block read from its wire layout.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/engine/RemoteCommandPeers.h"

namespace cvx::testing {

// count receivers on 127.0.0.1 at base, base + 1, ...; empty when no free run of ports was found.
class BlockReceivers {
 public:
  explicit BlockReceivers(std::uint16_t count) {
    for (int attempt = 0; attempt < 50 && peers_.empty(); ++attempt) {
      auto first = std::make_unique<UdpPeer>("127.0.0.1");
      const std::uint16_t base = first->Port();
      if (!first->Bound() || base > 65535 - count) continue;
      std::vector<std::unique_ptr<UdpPeer>> run;
      run.push_back(std::move(first));
      for (std::uint16_t b = 1; b < count; ++b) {
        auto next = std::make_unique<UdpPeer>("127.0.0.1", static_cast<std::uint16_t>(base + b));
        if (!next->Bound()) break;
        run.push_back(std::move(next));
      }
      if (run.size() == count) {
        base_ = base;
        peers_ = std::move(run);
      }
    }
  }
  bool Ready() const { return !peers_.empty(); }
  std::uint16_t Base() const { return base_; }
  UdpPeer& Block(std::uint16_t b) { return *peers_[b]; }

 private:
  std::uint16_t base_ = 0;
  std::vector<std::unique_ptr<UdpPeer>> peers_;
};

inline std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t word = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&word, bytes.data() + offset, 4);
  return word;
}
// Slot s of a block: its value word at 8 + 4 s, its status byte at 1032 + s.
inline std::uint32_t SlotValue(const std::vector<std::uint8_t>& block, std::uint32_t slot) {
  return WordAt(block, 8 + 4 * slot);
}
inline std::uint8_t SlotStatus(const std::vector<std::uint8_t>& block, std::uint32_t slot) {
  return 1032 + slot < block.size() ? block[1032 + slot] : 0xFF;
}

}  // namespace cvx::testing
