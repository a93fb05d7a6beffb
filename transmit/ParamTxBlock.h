// The parameter block datagram: the values and statuses of 256 consecutive input channels, as the
// parameter transmitter sends them and the VKU input ports of live transmission take them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cvx {

inline constexpr std::uint32_t kParamTxBlockBytes = 1292;
inline constexpr std::uint32_t kParamTxBlockChannels = 256;
// Block b carries channels 256 b .. 256 b + 255 and goes to base port + b.
inline constexpr std::uint32_t kParamTxBlocks = 32;
inline constexpr std::uint32_t kParamTxChannels = kParamTxBlocks * kParamTxBlockChannels;

// Status bytes: 0 fresh and valid, 4 corrupt, 8 stale, 12 both.
#pragma pack(push, 1)
struct ParamTxBlock {
  std::uint32_t Length;  // always 1292
  std::uint32_t Reserved4;
  std::uint32_t Value[kParamTxBlockChannels];
  std::uint8_t Status[kParamTxBlockChannels];
  std::uint32_t Reserved1288;
};
#pragma pack(pop)
static_assert(sizeof(ParamTxBlock) == kParamTxBlockBytes);
static_assert(offsetof(ParamTxBlock, Value) == 8);
static_assert(offsetof(ParamTxBlock, Status) == 1032);
static_assert(offsetof(ParamTxBlock, Reserved1288) == 1288);

}  // namespace cvx
