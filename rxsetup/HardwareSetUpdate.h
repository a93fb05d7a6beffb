// What a saved hardware set's tab of the receive set-up does, apart from its widgets: "Update Hardware"
// makes the set current in the receive set-up and provisions the MAU NIC and the adapter with its files
// over FTP, marking each file sent. Qt-free; user-interface thread.
#pragma once

#include <array>

#include "rxsetup/ConfigBusReaderCore.h"
#include "rxsetup/HardwareSets.h"
#include "ui/main/MainRepaint.h"

namespace cvx {

// The adapter's files in the order they are put, each under its fixed name.
struct AdapterFileSlot {
  SetField field;
  const char* remoteName;
};
extern const std::array<AdapterFileSlot, 8> kAdapterFileOrder;

inline constexpr const char* kHardwareUpdatedText = "Files transferred successfully.  Reset issued to Kestrel-10.";

// The tab's window, which shows the edits' colours and the receive set-up's controls while the
// transfers block it.
class HardwareSetView {
 public:
  virtual ~HardwareSetView() = default;
  virtual void ShowFileColours() = 0;
  virtual void ShowReceiveSetup() = 0;
};

class HardwareSetUpdate {
 public:
  explicit HardwareSetUpdate(const HardwareSetRecord& record) : record_(record) {}

  const HardwareSetRecord& Record() const { return record_; }
  // Lime once the field's file was sent in this update; the window's colour otherwise.
  IndicatorColour Colour(SetField field) const { return colours_[static_cast<std::size_t>(field)]; }

  // The set's database, configuration, MAP and the adapter's NIC and consume ESCAPE registries into the
  // settings and the receive set-up (the configuration found by its name; the stored index serves while
  // it still names it), then the MAU NIC's registries, the adapter's eight files in their order and the
  // adapter's reset. A path too long for the settings or a database that is not there stops before
  // the settings change, a configuration no longer in the database before anything is sent; the first
  // failure stops the rest, the files sent staying lime. Success ends in its box, the colours back to
  // the window's.
  void UpdateHardwareClick(ConfigBusReaderCore& receive, HardwareSetView& view);

 private:
  bool MakeSetCurrent(ConfigBusReaderCore& receive, HardwareSetView& view);
  bool SelectSetConfiguration(ConfigBusReaderCore& receive);
  bool SendFiles(HardwareSetView& view);
  void Mark(SetField field, HardwareSetView& view);

  HardwareSetRecord record_;
  std::array<IndicatorColour, kSetFieldCount> colours_{};
};

}  // namespace cvx
