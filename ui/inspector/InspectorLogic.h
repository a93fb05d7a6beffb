// The ASCB-D parameter inspector without Qt: which window the grid's "Inspect" opens, the texts of the
// entry on SelectedGridRow (its description, made again whenever another entry comes onto that row, and
// its live value, raw word, frame count and IRIG time), its display-format change and its delete.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/tree/MapEditView.h"

namespace cvx {

struct ChannelMapEntry;

inline constexpr std::string_view kInspectorCaption = "ASCB-D Interactive Data Display";

// The window a source kind's entry is inspected in.
enum class InspectorWindow { Ascbd, Arinc429, Analog, None };
// Below 100 the ASCB-D inspector, 100..199 the ARINC-429 interactive window, 200..299 the analog
// inspector, none for the others.
InspectorWindow InspectorWindowFor(std::int32_t sourceKind);

// The description's fields, in the order the window shows them.
enum class InspectorField {
  Name,
  Description,
  TreePath,
  DataType,
  Size,
  Units,
  MinScale,
  MaxScale,
  Resolution,
  BusRate,
  ParameterId,
  FunctionId,
  ApplicationInstance,
  FunctionInstance,
};
inline constexpr std::size_t kInspectorFields = 14;

// The live fields, in the order the window shows them.
enum class InspectorLiveField { Value, Status, GroupStatus, Units, RawHex, RawBinary, FrameCount, IrigTime };
inline constexpr std::size_t kInspectorLiveFields = 8;

// Each field's label and the name of its edit.
struct InspectorFieldRow {
  std::string_view label;
  std::string_view editName;
};
inline constexpr std::array<InspectorFieldRow, kInspectorFields> kInspectorFieldRows = {{
    {"Name", "SelectedParameterName"},
    {"Description", "SelectedParameterDescription"},
    {"Tree Path", "SelectedParameterTreePath"},
    {"Data Type", "SelectedParameterDataType"},
    {"Size", "SelectedParameterSize"},
    {"Units", "SelectedParameterUnits"},
    {"Min Scale", "SelectedParameterMinScale"},
    {"Max Scale", "SelectedParameterMaxScale"},
    {"Resolution", "SelectedParameterResolution"},
    {"Bus Rate", "SelectedParameterBusRate"},
    {"Parameter ID", "SelectedParameterID"},
    {"Function ID", "SelectedParameterFunctionID"},
    {"Application Instance", "SelectedParameterApplicationInstance"},
    {"Function Instance", "SelectedParameterFunctionInstance"},
}};
inline constexpr std::array<InspectorFieldRow, kInspectorLiveFields> kInspectorLiveRows = {{
    {"Value", "ASCBDDataEdit"},
    {"Status", "StatusEdit"},
    {"Group Status", "GroupStatusEdit"},
    {"Units", "UnitsEdit"},
    {"Raw Data (Hex)", "RawDataHexEdit"},
    {"Raw Data (Binary)", "RawDataBinaryEdit"},
    {"Frame Count", "FrameCountEdit"},
    {"IRIG Time", "IRIGTimeEdit"},
}};
inline constexpr std::string_view kByteValueLabel = "Byte Value";
inline constexpr std::string_view kDisplayFormatLabel = "Display Format";
// DispFormatCBox's items; the index is the source kind of an integer-like ASCB-D entry.
inline constexpr std::array<std::string_view, 3> kDisplayFormatItems = {"Binary (Base 2)", "Decimal (Base 10)",
                                                                        "Hexadecimal (Base 16)"};

// What FormShow fills. 8-bit Windows-1252 texts; every text empty for a row without an ASCB-D entry.
struct InspectorDescription {
  std::array<std::string, kInspectorFields> fields;
  // LDispFormat and DispFormatCBox, for Int, Uint, Status and Enum entries; the index is -1 for a source
  // kind outside 0..2.
  bool formatShown = false;
  int formatIndex = -1;
  // LByteValue and ByteValueCBox, for Binary entries: "Byte %d : %d%d%d%d%d%d%d%d" of each byte, bit 7
  // first; no item when the registry does not hold the parameter.
  bool bytesShown = false;
  std::vector<std::string> byteItems;
};

using InspectorLiveTexts = std::array<std::string, kInspectorLiveFields>;

inline std::string& Live(InspectorLiveTexts& live, InspectorLiveField field) {
  return live[static_cast<std::size_t>(field)];
}

// The live texts of the entry itself, for every inspector: the value, status and group status of its
// display row when that is a row of the display table (-1 when it shows none), then its units and its
// raw word in hexadecimal and binary.
void FillEntryLiveTexts(InspectorLiveTexts& live, const ChannelMapEntry& entry, std::int32_t displayRow);

struct InspectorRefresh {
  // Set when another entry came onto SelectedGridRow (or none), and at the first refresh after a show.
  std::optional<InspectorDescription> description;
  InspectorLiveTexts live;
};

// The window's state: which entry it last described. The entry is the one on SelectedGridRow by the
// grid's one mapping; after a sort, a delete, a load or a right click on another row it is another
// entry, and the window describes that one from its next refresh on.
class InspectorState {
 public:
  // FormShow: the next refresh describes the entry afresh.
  void Show() { described_.reset(); }

  // UpdateInspectorFields (every 25 ms): nothing when "MappedParametersMutex" was not had within a short
  // wait. The entry's fields are empty on a row without an ASCB-D entry; the frame count and the IRIG
  // time are always shown.
  std::optional<InspectorRefresh> UpdateInspectorFields();

  // DispFormatCBoxChange: the format index (0 binary, 1 decimal, 2 hexadecimal) becomes the entry's source
  // kind, which the formatter shows it in from its next pass, and the map counts as edited. Refused
  // (false) unless the entry described is still on SelectedGridRow and is an Int, Uint, Status or Enum
  // ASCB-D entry.
  bool DispFormatCBoxChange(int index, MapEditView& view);

  // After "Delete This Parameter" was confirmed: the entry described is removed (DeleteMapEntry, under the
  // mutex) and the map counts as edited; other entries, the grid's selection among them, are left alone.
  // False when that entry is no longer on SelectedGridRow or is not an ASCB-D entry.
  bool DeleteInspectedEntry(MapEditView& view);

 private:
  // What identifies the entry described: the row, the entry on it and the map's revision, which every
  // removal, reorder and edit changes.
  struct Binding {
    int row = 0;
    std::int32_t entry = -1;
    std::uint64_t revision = 0;
    bool operator==(const Binding&) const = default;
  };
  static Binding CurrentBinding();
  // The described ASCB-D entry while it is still on the row, else -1. The caller holds the mutex.
  std::int32_t DescribedAscbdEntry() const;

  std::optional<Binding> described_;
};

}  // namespace cvx
