#include "arinc/Arinc429Commands.h"

#include <thread>

#include "engine/adapter/KEST10Cmd.h"

namespace cvx {

namespace {

std::uint32_t SpeedAndState(bool active, std::int32_t speed) {
  return (active ? kA429FlagActive : kA429FlagInactive) | (speed == 1 ? kA429FlagLowSpeed : kA429FlagHighSpeed);
}

// A busy machine may hold the sender for longer than the pause: the next command of the same kind
// would replace this one unsent.
constexpr std::chrono::seconds kCommandTakenLimit{2};

bool PauseAfter(bool armed) {
  if (!armed) return false;
  std::this_thread::sleep_for(kA429CommandSpacing);
  static_cast<void>(AdapterCommandMailboxes.WaitAllTaken(kCommandTakenLimit));
  return true;
}

}  // namespace

std::uint32_t A429RxConfigFlags(bool active, std::int32_t speed) {
  return SpeedAndState(active, speed) | kA429FlagChannelConfig;
}

std::uint32_t A429TxConfigFlags(bool active, std::int32_t speed) {
  return SpeedAndState(active, speed) | kA429FlagChannelConfig | kA429FlagTransmitConfig;
}

bool ArmA429RxControl(std::uint32_t channel, std::uint32_t flags, std::uint32_t pollRateUs, int id) {
  return PauseAfter(PostA429RxControl(channel, flags, pollRateUs, id));
}

bool ArmA429TxControl(std::uint32_t channel, std::uint32_t flags, std::uint32_t masterRateUs, std::uint32_t slotCount,
                      std::uint32_t wordGap, int id) {
  return PauseAfter(PostA429TxControl(channel, flags, masterRateUs, slotCount, wordGap, id));
}

bool ArmA429TxData(std::uint32_t channel, std::uint32_t slot, std::uint32_t rateMultiple, std::uint32_t word, int id) {
  return PauseAfter(PostA429TxData(channel, slot, rateMultiple, word, id));
}

bool ArmA717RxControl(std::uint32_t action, std::uint32_t wordsPerSubFrame, int id) {
  return PauseAfter(PostA717RxControl(0, action, wordsPerSubFrame, id));
}

}  // namespace cvx
