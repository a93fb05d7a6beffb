/*
 * Decides which adapter the status window works on and what its buttons ask of it. The selection
 * lives in AdapterLink.SelectedAdapterId, shared with the other adapter windows, while items_ and
 * selectedRow_ mirror it for the list box. The button methods read the shared id afresh at each
 * click.
 */
#include "rxsetup/Kestrel10Logic.h"

#include "engine/FormatText.h"
#include "engine/adapter/AdapterTables.h"
#include "rxsetup/AdapterPresence.h"

namespace cvx {

namespace {

// Byte 6's primary-receiver bit of each bus, and the requests for its primary and its backup receiver.
struct BusSwitch {
  std::uint8_t primaryBit;
  std::uint8_t askPrimary;
  std::uint8_t askBackup;
};
// Indexed by bus number, 0 or 1.
constexpr BusSwitch kBusSwitches[2] = {{0x01, 1, 2}, {0x02, 4, 8}};

}  // namespace

void Kestrel10Logic::KestrelFormCreate() {
  items_.clear();
  selectedRow_ = -1;
  const int selected = AdapterLink.SelectedAdapterId.load();
  for (const int id : AdapterLink.LiveIds()) {
    if (id == selected) selectedRow_ = static_cast<int>(items_.size());
    items_.push_back({KestrelIdText(id), id});
  }
  if (items_.empty()) {
    AdapterLink.SelectedAdapterId = 0;
    return;
  }
  // The former selection is no longer live: with ids 3 and 7 live and 5 selected, row 0 and so id
  // 3 take over.
  if (selectedRow_ < 0) selectedRow_ = 0;
  AdapterLink.SelectedAdapterId = static_cast<std::uint8_t>(items_[selectedRow_].id);
}

void Kestrel10Logic::OnDoubleListBoxClick(int row) {
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  selectedRow_ = row;
  AdapterLink.SelectedAdapterId = static_cast<std::uint8_t>(items_[row].id);
}

void Kestrel10Logic::RequestOtherReceiver(int bus) {
  const int id = AdapterForCommand(nullptr);
  if (id == 0) return;
  const BusSwitch& bits = kBusSwitches[bus];
  const bool primary = (AdapterLink.StatusSnapshot(id).BusMediaFlags & bits.primaryBit) != 0;
  // For bus 1, flags with 0x02 set post 8, the backup; with it clear they post 4, the primary.
  PostRxSwitchCommand(primary ? bits.askBackup : bits.askPrimary, id);
}

RecordingWindowChoice Kestrel10Logic::RecCtlButtonClick() const {
  const int id = AdapterLink.SelectedAdapterId.load();
  // Liveness is tested first, so the last status of an adapter that has gone does not decide.
  if (!AdapterLink.IsLive(id) || HasCapability(AdapterLink.StatusSnapshot(id), kCapabilityMultiStream)) {
    return RecordingWindowChoice::MultiStream;
  }
  return RecordingWindowChoice::SingleStream;
}

std::optional<std::uint32_t> Kestrel10Logic::GetSysCfgButtonClick() const {
  const int id = AdapterForCommand(kAdapterNoLongerConnectedText);
  if (id == 0) return std::nullopt;
  return AdapterLink.Address(id);
}

void Kestrel10Logic::SetFromPCButtonClick() const {
  const int id = AdapterLink.SelectedAdapterId.load();
  if (HasCapability(AdapterLink.StatusSnapshot(id), kCapabilitySetTime)) SendSetTimeFromPc(id, commandPort_);
}

}  // namespace cvx
