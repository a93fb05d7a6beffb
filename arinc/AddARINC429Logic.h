// What the "ADD ARINC-429 PARAMETER" window does, apart from its widgets: its defaults, the live adapters,
// the labels each receive channel of the chosen adapter hears now, a heard label picked, and the checks
// of OK before the channel map's ARINC-429 addition.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/A429LabelTable.h"

namespace cvx {

inline constexpr std::string_view kAddA429Caption = "ADD ARINC-429 PARAMETER";
// ChannelGroup's items: the channel index 0..5 of the addition (0-3 receive, 4-5 transmit 0 and 1).
inline constexpr std::array<std::string_view, 6> kAddA429ChannelItems = {
    "RX Channel 0 ", "RX Channel 1", "RX Channel 2", "RX Channel 3", "TX Channel 0", "TX Channel 1"};
// UnitsGroup offers the display kinds 100..105.
inline constexpr int kAddA429UnitsChoices = 6;
inline constexpr std::array<std::string_view, 3> kAddA429Instructions = {
    "1. Choose the Kestrel-10 and the adapter channel.",
    "2. Double click a label the adapter receives now, or type the label and its rate.",
    "3. Choose the parity and the display units, then press OK."};

// The controls as the operator leaves them (and as a show fills them).
struct AddA429Controls {
  std::string label;      // ARINClabel, octal
  std::string adapterId;  // IDManualEdit, decimal
  int channel = 0;
  int parity = 0;  // 0 ODD, 1 EVEN
  int units = 1;   // HEX19MS
  std::string rate;
  std::u16string description;  // DescriptionEdit
};

// A heard label picked from a receive channel's list.
struct PickedA429Label {
  std::string label;  // ARINClabel's " %3.3o"
  int channel = 0;
  std::string rate;  // RateEdit's "%4.1f"
};

// RateEdit's typing limit: the widest rate the window writes there ("1000.0") and one character more, so
// that a character typed into any rate it shows is taken.
inline constexpr int kAddA429RateTyping = 7;

class AddARINC429Logic {
 public:
  // FormShow: the defaults, every live adapter listed ("KestrelID: %3.3d") and the first selected; with
  // none, the window's adapter id is 0 and IDManualEdit reads " 1 ".
  AddA429Controls FormShow();
  const std::vector<std::string>& AdapterLines() const { return adapterLines_; }
  int SelectedLine() const { return selectedLine_; }

  // A click in the adapter list (-1: no line): that adapter becomes the window's, and IDManualEdit's
  // new text; nothing for no line.
  std::optional<std::string> UseKestrel10DblClick(int line);

  // addARINC429::RefreshLabelLists: the adapter in IDManualEdit (the previous one while it holds no
  // number), then for each receive channel the labels whose freshness is not 0, one line
  // "%3.3o  %3.1f MS" each in label order. An adapter outside the label table lists nothing.
  const std::array<std::vector<std::string>, kA429ReceiveChannels>& RefreshLabelLists(std::string_view adapterIdText);

  // RX0ListClick .. RX3ListClick: the label and rate of the line as the last refresh listed it.
  std::optional<PickedA429Label> RXListClick(int channel, int line) const;

  // OKClick: checks the adapter id (1..254), the label (001..377 octal), the rate (1.0 .. 1000.0 ms) and
  // the display's room in that order, each refusal in its box; then adds the entry (description as 8-bit
  // Windows-1252 text of at most 99 characters). True when the channel map took it.
  bool OKClick(const AddA429Controls& typed);

 private:
  struct HeardLabel {
    std::uint32_t label;
    std::uint32_t periodUs;
  };

  std::vector<std::string> adapterLines_;
  std::vector<int> adapterIds_;
  int selectedLine_ = -1;
  // The adapter chosen in this window, apart from the other windows' choices.
  int adapterId_ = 0;
  // The refresher's own adapter, read from IDManualEdit at each refresh.
  int refreshAdapterId_ = 0;
  std::array<std::vector<HeardLabel>, kA429ReceiveChannels> heard_;
  std::array<std::vector<std::string>, kA429ReceiveChannels> lines_;
};

}  // namespace cvx
