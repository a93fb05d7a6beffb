// What the "Kestrel-10 Status and Control " window does, apart from its widgets: the list of live
// adapters and the selection, the receive switches, the choice of recording window, Get Sys Config's
// checks and the clock set from the PC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/adapter/KEST10Cmd.h"

namespace cvx {

struct AdapterListItem {
  std::string text;  // "KestrelID: %3.3d"
  int id = 0;
};

enum class RecordingWindowChoice { MultiStream, SingleStream };

class Kestrel10Logic {
 public:
  // The clock from the PC goes to this port of the adapter.
  explicit Kestrel10Logic(std::uint16_t commandPort = kAdapterCommandPort) : commandPort_(commandPort) {}

  // On each showing: one item per live adapter, ids ascending. The selected adapter stays selected
  // while it is live (a showing must not move the other adapter windows to another card); else the
  // first item is, and with no item SelectedAdapterId becomes 0.
  void KestrelFormCreate();
  // A click on a list row (-1: on no item, which changes nothing).
  void OnDoubleListBoxClick(int row);

  // Arms RxSwitch for the bus's other receiver, as the status last reported it.
  void ASCB0_switchChange() { RequestOtherReceiver(0); }
  void ASCB1_switchChange() { RequestOtherReceiver(1); }

  // Multi-stream for no live adapter or one that can; else single-stream.
  RecordingWindowChoice RecCtlButtonClick() const;
  // The address to fetch the system configuration from, or nothing after the box that says why not.
  std::optional<std::uint32_t> GetSysCfgButtonClick() const;
  // Sends the PC's local time to an adapter that can take it; nothing at all otherwise.
  void SetFromPCButtonClick() const;

  const std::vector<AdapterListItem>& Items() const { return items_; }
  // The selected row, -1 for none.
  int SelectedRow() const { return selectedRow_; }

 private:
  void RequestOtherReceiver(int bus);

  std::uint16_t commandPort_;
  std::vector<AdapterListItem> items_;
  int selectedRow_ = -1;
};

}  // namespace cvx
