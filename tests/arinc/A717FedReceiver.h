// A receiver for the ARINC-717 display tests, its parameters added and its sub-frames fed here.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "arinc/ARINC717Class.h"

namespace cvx::testing {

// Parameters sampled in every sub-frame, one piece a row.
class FedReceiver {
 public:
  explicit FedReceiver(std::uint32_t words = 512) : receiver(words) {}

  void Add(const char* name, std::int32_t word, std::int32_t stop, const char* type, bool split = false) {
    ASSERT_EQ(receiver.AddParameter({name, "FDR", "GRP", "u", type, 1.0, word, split, 1, stop, 0}), 0) << name;
  }
  // One sub-frame with these words, extracted whole.
  void Feed(std::uint16_t sync, const std::vector<std::pair<int, std::uint16_t>>& words) {
    std::vector<std::uint8_t> datagram(kA717HeaderBytes + 2u * receiver.WordsPerSubFrame());
    const auto put = [&](int word, std::uint16_t value) { std::memcpy(&datagram[kA717HeaderBytes + 2 * (word - 1)], &value, 2); };
    put(1, sync);
    for (const auto& [word, value] : words) put(word, value);
    ASSERT_TRUE(receiver.AcceptDatagram(datagram));
    for (int slice = 0; slice < kA717Slices; ++slice) receiver.Pass();
  }

  ARINC717Class receiver;
};

}  // namespace cvx::testing
