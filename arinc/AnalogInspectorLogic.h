// The "Analog Inspector Form" without Qt: the analog channel-map entry it was shown for, described once,
// its live texts from the entry's own display row, and its delete. User-interface thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/inspector/InspectorLogic.h"

namespace cvx {

inline constexpr std::string_view kAnalogInspectorCaption = "Analog Inspector Form";

// The ten SelectedParameter* edits: the inspectors' fields from Name to BusRate, with their labels and
// edit names (kInspectorFieldRows).
inline constexpr std::size_t kAnalogInspectorFields = 10;
static_assert(static_cast<std::size_t>(InspectorField::BusRate) == kAnalogInspectorFields - 1);
using AnalogInspectorDescription = std::array<std::string, kAnalogInspectorFields>;

// The live edits' names, by InspectorLiveField; their labels are the ASCB-D inspector's.
inline constexpr std::array<std::string_view, kInspectorLiveFields> kAnalogLiveEditNames = {
    "DataEdit",       "StatusEdit",        "GroupStatusEdit", "UnitsEdit",
    "RawDataHexEdit", "RawDataBinaryEdit", "FrameCountEdit",  "IRIGTimeEdit"};

class AnalogInspectorState {
 public:
  // FormShow: the window is bound to the entry and KeepInspectedParameter is 1 again. The description
  // (8-bit Windows-1252): name, description, full name, "32 Bits", data type, units, "%lf" of minimum,
  // maximum and resolution, "%6.2lf ms " of the rate; every text empty for an index without an analog
  // entry.
  AnalogInspectorDescription FormShow(std::int32_t entry);

  // AnalogInspThread::UpdateInspector (every 25 ms): nothing when "MappedParametersMutex" was not had
  // within a short wait. The value, status and group-status texts of the entry's own display row, its
  // units, its raw word (the converter count) in hex and binary, CurrentFrameNumber and the selected
  // adapter's IRIG time. The entry's texts are empty once it is no longer in the map.
  std::optional<InspectorLiveTexts> UpdateInspector();

  // After "Delete This Parameter" was confirmed: the bound entry, found again, is deleted under the mutex
  // and the map counts as edited; no file is written (the MAP's exports follow the operator's next save of
  // it). False when the entry is no longer in the map or the mutex was not had.
  bool DeleteInspectedEntry();

  // The bound entry's index now, -1 when it is gone. The caller holds the mutex where the map can change.
  std::int32_t InspectedEntry();

 private:
  // What tells the bound entry from every other: it may move in the map while the window shows.
  struct Binding {
    std::int32_t index = -1;
    std::int32_t sourceKind = 0;
    std::int32_t adapter = 0;
    std::int32_t input = 0;
    std::uint32_t channel = 0;
    std::string name;
  };
  bool IsBound(std::int32_t index) const;

  std::optional<Binding> bound_;
};

}  // namespace cvx
