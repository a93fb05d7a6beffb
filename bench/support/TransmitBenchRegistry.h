// The transmit benchmarks' registry and produce configuration, built once per run by the fixture builder.
//
// 80 slots whose transmit lists fill 12,056 of the 12,288 bytes with 2,000 CRC-checked blocks of 480
// bytes, and 8,192 configured parameters (Float, Int and Uint in turn) on input channels 0 to 8,191.
#pragma once

#include <string>

namespace cvx::bench {

inline constexpr unsigned kTransmitBenchSlots = 80;
inline constexpr unsigned kTransmitBenchMessagesPerSlot = 5;
inline constexpr unsigned kTransmitBenchBlocksPerMessage = 5;
inline constexpr unsigned kTransmitBenchBlockBytes = 480;
inline constexpr unsigned kTransmitBenchParameters = 8192;

struct TransmitBenchFiles {
  bool built = false;
  std::string registry;
  std::string config;
};

// Also makes a base folder of its own for the run (the produce configuration writes its log there).
const TransmitBenchFiles& TransmitBenchRegistry();

}  // namespace cvx::bench
