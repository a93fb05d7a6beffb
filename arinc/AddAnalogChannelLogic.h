// The "Add Analog Channel " window without Qt: its defaults, the adapters it lists, the live preview of the
// input being added, and what "ADD" checks before the channel map takes the entry. User-interface thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arinc/AnalogScaling.h"

namespace cvx {

inline constexpr std::string_view kAddAnalogCaption = "Add Analog Channel ";
inline constexpr std::array<std::string_view, 4> kAnalogChannelItems = {"Channel 0", "Channel 1", "Channel 2",
                                                                        "Channel 3"};
inline constexpr std::string_view kAnalogIdCaption = "Corvexanth ANALOG Input Parameter Processing";
inline constexpr std::string_view kAnalogIdMessage = "Kestrel ID must be in range 1..254 Decimal, Please correct";
// The most characters of a name, description, data type or units the channel map is given.
inline constexpr int kAnalogTextLength = 99;

// " Day %3.3d %2.2d:%2.2d:%2.6f " of the IRIG words of the adapter's last status datagram, as both analog
// windows show it.
std::string AnalogAdapterIrigText(int adapterId);

// What the window's controls hold (texts in UTF-8, as Qt gives them).
struct AddAnalogControls {
  std::string idText;  // IDManualEdit
  int channel = 1;     // AnalogChannelGroup
  std::string name;
  std::string description;
  std::string dataType;
  std::string units;
  AnalogScalingTexts scaling;
  bool applyScaling = false;  // ScalingCheckBox, "Apply Scaling"
};

// What a refresh shows.
struct AddAnalogPreview {
  std::string irigTime;  // IRIGTimeEdit
  // AnalogValuePanel; nothing while a scaling edit holds no number: the panel keeps what it showed.
  std::optional<std::string> value;
};

class AddAnalogLogic {
 public:
  // OnFormShow: channel 1, the defaults of the texts and the scaling (units and "Apply Scaling" keep what
  // they hold), and the live adapters listed. With one listed the first is the chosen adapter and its id
  // goes into the id edit as " %d "; with none the chosen id is 0 and the edit says " 1 ".
  void OnFormShow(AddAnalogControls& controls);
  // ActiveKestrelListBox's lines, "KestrelID: %3.3d".
  const std::vector<std::string>& AdapterLines() const { return adapterLines_; }
  // A line chosen in the list: its adapter into the id edit.
  void ActiveKestrelListBoxClick(int line, AddAnalogControls& controls) const;

  // ANALOG_Inspector_Thread::UpdateAddAnalogForm: the IRIG time and the input's count of the adapter in
  // the id edit while it holds 1..254 (else SelectedAdapterId), in volts, or scaled and held within the
  // limits with "Apply Scaling" (an empty edit counts as its default).
  static AddAnalogPreview UpdateAddAnalogForm(const AddAnalogControls& controls);

  // OKButtonClick ("ADD"): the id edit's number becomes the chosen id (a text that is none leaves it);
  // refused with a box for an id outside 1..254, a full display, or a scaling edit that is no finite
  // number. Otherwise the entry is added (the addition takes the map's mutex itself) with the texts in
  // Windows-1252, each cut at 99 characters. True when the entry was added: the window then closes.
  bool OKButtonClick(const AddAnalogControls& controls);
  int ChosenAdapterId() const { return chosenId_; }

 private:
  std::vector<int> adapterIds_;
  std::vector<std::string> adapterLines_;
  int chosenId_ = 0;
};

}  // namespace cvx
