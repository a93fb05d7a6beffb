// The modules the channel map calls but does not own: ARINC-429 transmit words, the enumeration texts
// of the data-source tree, the ARINC-717 receiver, the ASCB-A/B/C message tables and the byte-count
// prompt. Each owner installs its implementation in ChannelMapPeers at start (the ARINC-717 receiver
// while it exists); a peer left null is taken as absent, as the comments below say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cvx {

// Absent: transmit entries cannot be added, and a loaded MAP defines no transmit words.
class Arinc429TxWords {
 public:
  virtual ~Arinc429TxWords() = default;
  // The master rate in milliseconds of transmit channel 0 or 1 of an adapter; 0.0 when none is set.
  virtual double TxMasterRate(std::uint32_t adapterId, std::uint32_t txChannel) const = 0;
  // Defines one transmit word on an adapter and returns its slot; a slot of 256 or more asks for the
  // adapter's next free slot of that channel. Nothing is sent, and nothing returned for the caller to
  // store, when all 256 slots are taken, for a channel other than 0 and 1 or an adapter id outside 1..254.
  virtual std::optional<std::uint32_t> DefineArinc429TxWord(std::uint32_t slot, std::uint32_t txChannel,
                                                            std::uint32_t rateMultiple, std::uint32_t word,
                                                            std::uint8_t adapterId) = 0;
  // New slots of the channel are handed out from 0 again: a MAP load defines all its words anew, so
  // that a reload replaces the adapter's words instead of adding them a second time.
  virtual void RestartTxSlots(std::uint8_t adapterId, std::uint32_t txChannel) = 0;
};

// The slot that asks DefineArinc429TxWord for the adapter's next free slot.
inline constexpr std::uint32_t kNewArinc429TxSlot = 273;

// The box for a transmit word that DefineArinc429TxWord refused.
void ShowNoFreeTxSlot(std::int32_t adapterId, std::uint32_t txChannel);

// Absent: Enum entries keep enumeration reference 0 (no state texts).
class EnumStateTables {
 public:
  virtual ~EnumStateTables() = default;
  // A reference to the state-text table of an Enum parameter, kept in its channel-map entry for the
  // formatter; 0 when the parameter has none. References stay valid until the tables are reloaded.
  virtual std::int32_t FindEnumStateTexts(std::int32_t functionId, std::int32_t functionParameterId) = 0;
  // The state text of a value in a referenced table, empty for reference 0 or one that is not known. The
  // formatter calls it under "MappedParametersMutex" on every pass, so the tables are reloaded under it.
  virtual std::string_view StateText(std::int32_t reference, std::uint8_t value) const = 0;
};

// Installed only while the ARINC-717 receiver exists.
class Arinc717Receiver {
 public:
  virtual ~Arinc717Receiver() = default;
  // The receiver's 0-based index of the parameter, or -1 when it has none.
  virtual std::int32_t FindParameterIndex(std::string_view parameter, std::string_view application,
                                          std::string_view group) = 0;
};

// Absent: the "_ABC.cfg" export writes a length table of zeros. Declared beside the length table in
// engine/abc/AbcFormat.h; the program installs the A/B/C definition store.
class AbcMessageLengths;

// Absent: a multi-word parameter takes its whole size.
class ByteCountPrompt {
 public:
  virtual ~ByteCountPrompt() = default;
  // Shows the "How Many Bytes to Copy" dialog modally, its edit holding byteCount; the text the
  // operator left in it, or nothing when the dialog was closed without OK.
  virtual std::optional<std::string> AskBytesToCopy(const std::string& parameterName, std::int32_t byteCount) = 0;
};

struct ChannelMapPeerSet {
  Arinc429TxWords* arinc429 = nullptr;
  EnumStateTables* enumStates = nullptr;
  Arinc717Receiver* arinc717 = nullptr;
  AbcMessageLengths* abcMessages = nullptr;
  ByteCountPrompt* byteCount = nullptr;
};

// Set on the user-interface thread; read by the channel-map operations under "MappedParametersMutex".
extern ChannelMapPeerSet ChannelMapPeers;

}  // namespace cvx
