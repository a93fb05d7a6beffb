// How every part of the system defines an ARINC-429 transmit word on an adapter: the channel map's
// arinc429 peer, over the settings' master rates and slot counters.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/channels/ChannelMapPeers.h"

namespace cvx {

class A429TransmitWords final : public Arinc429TxWords {
 public:
  double TxMasterRate(std::uint32_t adapterId, std::uint32_t txChannel) const override;
  // Arms A429TxData for the slot; a new slot is taken from the channel's counter and followed by the
  // slot-count update (slot + 1). Blocks 60 ms a command.
  std::optional<std::uint32_t> DefineArinc429TxWord(std::uint32_t slot, std::uint32_t txChannel,
                                                    std::uint32_t rateMultiple, std::uint32_t word,
                                                    std::uint8_t adapterId) override;
  void RestartTxSlots(std::uint8_t adapterId, std::uint32_t txChannel) override;
};

// The one instance, installed as ChannelMapPeers.arinc429 at program start.
extern A429TransmitWords Arinc429Transmit;

}  // namespace cvx
