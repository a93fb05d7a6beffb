// The adapter's ARINC-429 commands, and the ARINC-717 receive command, as this system arms them: their
// flags, and the pause after each arm that lets the command sender send it before the next command of
// the same kind replaces it.
#pragma once

#include <chrono>
#include <cstdint>

namespace cvx {

inline constexpr std::uint32_t kA429FlagActive = 0x01;
inline constexpr std::uint32_t kA429FlagInactive = 0x02;
inline constexpr std::uint32_t kA429FlagHighSpeed = 0x04;
inline constexpr std::uint32_t kA429FlagLowSpeed = 0x08;
inline constexpr std::uint32_t kA429FlagChannelConfig = 0x10;
inline constexpr std::uint32_t kA429FlagSlotCountUpdate = 0x20;
inline constexpr std::uint32_t kA429FlagTransmitConfig = 0x40;

// A receive channel's configuration: active or not, speed 0 HIGH or 1 LOW.
std::uint32_t A429RxConfigFlags(bool active, std::int32_t speed);
// A transmit channel's configuration; the adapter takes no slot count with it (only with the
// slot-count update), so the words defined on the channel go on transmitting.
std::uint32_t A429TxConfigFlags(bool active, std::int32_t speed);

inline constexpr std::chrono::milliseconds kA429CommandSpacing{60};

// Each arms its command for the adapter and pauses the calling thread kA429CommandSpacing; false, at
// once, when the command was not armed (an adapter id outside 1..254).
bool ArmA429RxControl(std::uint32_t channel, std::uint32_t flags, std::uint32_t pollRateUs, int id);
bool ArmA429TxControl(std::uint32_t channel, std::uint32_t flags, std::uint32_t masterRateUs, std::uint32_t slotCount,
                      std::uint32_t wordGap, int id);
bool ArmA429TxData(std::uint32_t channel, std::uint32_t slot, std::uint32_t rateMultiple, std::uint32_t word, int id);
// A717RxControl: 0, the action (start or stop), the words per sub-frame.
bool ArmA717RxControl(std::uint32_t action, std::uint32_t wordsPerSubFrame, int id);

}  // namespace cvx
