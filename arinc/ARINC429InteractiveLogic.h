// What the "ARINC429 Interactive Data Display and Editor" does, apart from its widgets: the entry it is
// bound to at each show, the live word of a receive entry, and the word, SDI, SSM, parity and rate of a
// transmit entry sent to the adapter ("SET TX ->") or the entry deleted at the close.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cvx {

inline constexpr std::string_view kA429InteractiveCaption = "ARINC429 Interactive Data Display and Editor";

// The information panel's read-only edits, in the order the window shows them.
enum class A429InfoField {
  Name,
  Description,
  TreePath,
  Size,
  DataType,
  Units,
  MinScale,
  MaxScale,
  Resolution,
  BusRate
};
inline constexpr std::size_t kA429InfoFields = 10;

struct A429InfoRow {
  std::string_view label;  // empty for the bus rate, whose label changes with the entry
  std::string_view editName;
};
inline constexpr std::array<A429InfoRow, kA429InfoFields> kA429InfoRows = {{
    {"Name", "SelectedParameterName"},
    {"Description", "SelectedParameterDescription"},
    {"Tree Path", "SelectedParameterTreePath"},
    {"Size", "SelectedParameterSize"},
    {"Data Type", "SelectedParameterDataType"},
    {"Units", "SelectedParameterUnits"},
    {"Min Scale", "SelectedParameterMinScale"},
    {"Max Scale", "SelectedParameterMaxScale"},
    {"Resolution", "SelectedParameterResolution"},
    {"", "SelectedParameterBusRate"},
}};

// "Display Units": the index of a choice is its display kind - 100.
inline constexpr int kA429UnitsChoices = 7;
inline constexpr int kA429Hex19MsChoice = 1;

// The upper panel's texts of a word. The SDI and SSM buttons read "0" or "1".
struct A429WordTexts {
  std::string sdiMs, sdiLs, ssmMs, ssmLs;
  std::string label;   // "   %3.3o  "
  std::string parity;  // " 1 " or " 0 " (after a send "1" or "0")
  std::string rate;    // " %3.1f", "0.0" for 0
  std::string data;    // the word in the chosen kind
};

// The rate edit's typing limit: the widest rate the window writes there (" 1000.0") and one character
// more, so that a character typed into any rate it shows is taken.
inline constexpr int kA429RateTyping = 8;

// What a show fills.
struct A429InteractiveShown {
  bool transmit = false;  // RXPANEL "TX" on yellow, SetTXButton and ParityGroup shown; else "RX" on lime
  int parityChoice = 0;   // "TX Parity": 0 ODD, 1 EVEN, as the stored word has it
  int unitsChoice = kA429Hex19MsChoice;
  std::array<std::string, kA429InfoFields> info;  // 8-bit Windows-1252
  std::string busRateLabel;
  // A transmit entry's stored word; a receive entry's first refresh.
  A429WordTexts word;
  std::string packetCount;  // "RX CNT: %u ", receive entries only
};

// What the operator set in the upper panel of a transmit entry.
struct A429TypedWord {
  std::string sdiMs, sdiLs, ssmMs, ssmLs;  // the buttons' captions
  std::string data;
  std::string rate;
  int parityChoice = 0;
  int unitsChoice = kA429Hex19MsChoice;
};

struct A429SendOutcome {
  // Set when a rate out of range made way for the stored one, which the rate edit shows again.
  std::optional<std::string> rateEdit;
  // Set when the word was defined on the adapter and stored in the entry: what the window shows then.
  std::optional<A429WordTexts> sent;
  std::string busRate;
};

struct A429LiveTexts {
  A429WordTexts word;
  std::string packetCount;
};

class ARINC429InteractiveLogic {
 public:
  // FormShow: binds the window to the channel-map entry (its index, channel number, adapter, channel and
  // label) and gives what it shows, unitsChoice HEX19MS. An index that is no ARINC-429 entry binds
  // nothing and shows empty texts.
  A429InteractiveShown FormShow(std::int32_t entry);
  bool Transmit() const { return bound_.has_value() && transmit_; }

  // Arinc429::UpdateInteractiveForm (every 50 ms for a receive entry): the word, period and count the
  // label table holds for the entry's keys; keys outside adapter 1..254, channel 0..3 and label 0..255
  // read as a label never received.
  A429LiveTexts UpdateInteractiveForm(int unitsChoice) const;

  // UpdateDataIfTX: a transmit entry's stored word in the kind chosen; nothing for a receive entry,
  // which follows at its next refresh.
  std::optional<std::string> UpdateDataIfTX(int unitsChoice) const;

  // SDIMSCLICK .. SSMLSCLICK of a transmit entry: "0" becomes "1", any other caption "0".
  static std::string ToggledCaption(std::string_view caption);

  // SetNewArinc429Value (SET TX or a double click in the data edit), transmit entries only. The data is
  // read in the kind (too long or not what the kind takes: the messages, and the truncated or zero field
  // goes on); a rate that is no number, an adapter outside 1..254, a transmit channel without a master
  // rate, no free slot, or an entry no longer in the map: the message, nothing sent or stored. A rate
  // outside 1.0 .. 1000.0 ms: the message, and the stored rate goes on. The word is defined on the adapter
  // first, then word, rate and slot are stored under the mutex and the map counts as edited.
  A429SendOutcome SetNewArinc429Value(const A429TypedWord& typed);

  // After "Delete This Parameter" was confirmed: the bound entry is removed under the mutex and the map
  // counts as edited; no file is written (the MAP's exports follow the operator's next save of it). False,
  // after a box, when the entry is no longer in the map; false when the mutex was not had.
  bool DeleteBoundEntry();

 private:
  // What identifies the entry: a sort or a delete moves it to another index, its channel and keys stay.
  struct Binding {
    std::int32_t entry = -1;
    std::uint32_t channelNumber = 0;
    std::int32_t adapter = 0;
    std::int32_t channel = 0;
    std::int32_t label = 0;
  };
  // The bound entry's index now, -1 when it is no longer in the map.
  std::int32_t FindBound() const;
  bool StoreSentWord(std::uint32_t word, double rateMs, std::uint32_t slot);

  std::optional<Binding> bound_;
  bool transmit_ = false;
};

}  // namespace cvx
