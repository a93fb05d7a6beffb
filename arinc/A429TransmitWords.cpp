#include "arinc/A429TransmitWords.h"

#include "arinc/Arinc429Commands.h"
#include "arinc/Arinc429Settings.h"
#include "engine/adapter/AdapterTables.h"

namespace cvx {

A429TransmitWords Arinc429Transmit;

double A429TransmitWords::TxMasterRate(std::uint32_t adapterId, std::uint32_t txChannel) const {
  return A429Settings.TxMasterRate(adapterId, txChannel);
}

std::optional<std::uint32_t> A429TransmitWords::DefineArinc429TxWord(std::uint32_t slot, std::uint32_t txChannel,
                                                                     std::uint32_t rateMultiple, std::uint32_t word,
                                                                     std::uint8_t adapterId) {
  if (txChannel >= kA429TxChannels || !IsAdapterId(adapterId)) return std::nullopt;
  const bool newSlot = slot >= kA429SlotsPerChannel;
  if (newSlot) {
    const std::optional<std::uint32_t> taken = A429Settings.TakeSlot(adapterId, txChannel);
    if (!taken) return std::nullopt;
    slot = *taken;
  }
  ArmA429TxData(txChannel, slot, rateMultiple, word, adapterId);
  if (newSlot) ArmA429TxControl(txChannel, kA429FlagSlotCountUpdate, 0, slot + 1, 0, adapterId);
  return slot;
}

void A429TransmitWords::RestartTxSlots(std::uint8_t adapterId, std::uint32_t txChannel) {
  A429Settings.RestartSlots(adapterId, txChannel);
}

}  // namespace cvx
