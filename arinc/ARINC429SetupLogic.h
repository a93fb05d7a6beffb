// What the "ARINC-429 SETUP" window does, apart from its widgets: the adapter list, the controls' contents
// for the selected adapter's record, and the two applies that check, store, send and save.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "arinc/Arinc429Settings.h"

namespace cvx {

struct A429RxChannelControls {
  bool active = false;
  std::int32_t speed = 0;  // "Bus Speed": 0 HIGH, 1 LOW
  std::string pollRate;
};

struct A429TxChannelControls {
  bool active = false;
  std::int32_t speed = 0;
  std::int32_t parity = 0;  // 0 ODD, 1 EVEN
  std::string masterRate;
  std::string wordGap;
};

struct A429SetupControls {
  std::array<A429RxChannelControls, kA429RxChannels> rx;
  std::array<A429TxChannelControls, kA429TxChannels> tx;
};

class ARINC429SetupLogic {
 public:
  // The window's show: the settings file read again, every live adapter listed ("KestrelID: %3.3d"),
  // the first one selected, and the controls filled from its record (record 0 when none is live).
  void OnFormShow();
  // A click in the adapter list (-1: no line): that adapter is selected and its record shown.
  void UseKestrel10DblClick(int line);

  // Each checks every edit of its channels first, and on a bad one shows why and changes nothing; else
  // it stores the channels into the selected adapter's record, arms one command a channel, 60 ms apart,
  // and saves the file. Without a selected adapter nothing is stored or sent. True when applied.
  bool ApplyRxButtonClick(const A429SetupControls& typed);
  bool ApplyTxButtonClick(const A429SetupControls& typed);

  const std::vector<std::string>& AdapterLines() const { return adapterLines_; }
  int SelectedLine() const { return selectedLine_; }
  // What the controls show for the selected adapter.
  const A429SetupControls& Controls() const { return controls_; }

 private:
  void ShowSelectedRecord();
  // The selected adapter, or 0 after the box that says there is none.
  int SelectedAdapterOrRefuse() const;
  bool SaveSettings() const;

  std::vector<std::string> adapterLines_;
  std::vector<int> adapterIds_;
  int selectedLine_ = -1;
  A429SetupControls controls_;
};

// A rate as its edit shows it: general format, up to 15 significant digits (50.0 shows "50").
std::string A429RateText(double ms);

}  // namespace cvx
