/*
 * Produces the inspector's texts and applies its edits to the channel map, without touching
 * widgets. Each refresh takes the map mutex, compares the selected row, its entry and the map
 * revision with the binding last described, and makes a new description only when they differ;
 * live texts are made each time. A format change or a delete takes the same mutex with a longer
 * wait and goes ahead only while that binding still holds. Both then mark the map as modified and
 * have the view redraw the grid once the lock is released.
 */
#include "ui/inspector/InspectorLogic.h"

#include <algorithm>
#include <chrono>

#include "engine/FormatText.h"
#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/channels/AscbdEntry.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "ui/tree/AscbdParameterDetails.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

// The refresh runs on the user-interface thread every 25 ms: it skips a tick rather than wait for a
// formatter pass. Changes wait as long as the other edits of the map do.
constexpr auto kRefreshWait = 10ms;
constexpr auto kEditWait = 5000ms;
// The formatter's value buffer: no Binary parameter of a registry is longer.
constexpr std::int32_t kMaxBinaryBytes = 0x10000;

std::string& Field(InspectorDescription& description, InspectorField field) {
  return description.fields[static_cast<std::size_t>(field)];
}

bool IsAscbdEntry(std::int32_t entry) {
  // The range is tested before Entry() is called, so an index of -1 or one past the end is simply
  // not an ASCB-D entry.
  return entry >= 0 && entry < ChannelMap.Count() &&
         InspectorWindowFor(ChannelMap.Entry(entry).SourceKind) == InspectorWindow::Ascbd;
}

bool HasDisplayFormat(std::int32_t typeCode) {
  return typeCode == static_cast<std::int32_t>(kPddTypeInt) || typeCode == static_cast<std::int32_t>(kPddTypeUint) ||
         typeCode == static_cast<std::int32_t>(kPddTypeStatus) || typeCode == static_cast<std::int32_t>(kPddTypeEnum);
}

std::int32_t TypeCodeOf(const ChannelMapEntry& entry) {
  // 7 is the result whenever GetDataTypeCode writes no code of its own.
  std::int32_t code = 7;
  GetDataTypeCode(FixedText(entry.DataType), code);
  return code;
}

// The parameter's bytes as the registry holds them now, at most the entry's size; none when the registry
// does not hold it.
std::vector<std::string> ByteItems(const ChannelMapEntry& entry) {
  // The key is passed as function ID, function instance, application instance and parameter ID,
  // the meanings Describe gives to Key[0] to Key[3].
  const auto key = [&](int k) { return static_cast<std::uint32_t>(entry.Key[k]); };
  const std::int32_t index = FindPddParameter(key(0), key(1), key(2), key(3), kPddTypeBinary);
  if (index < 0) return {};
  // A negative size becomes 0 and yields no items; one above 65536 is cut to that. The buffer
  // starts as zeros, so bytes the registry does not write read as 0.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::clamp(entry.SourceSize, 0, kMaxBinaryBytes)), 0);
  GetPddBinaryValue(index, bytes);
  std::vector<std::string> items;
  items.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bit 7 is printed first: a byte 0 holding 0xA5 gives "Byte 0 : 10100101".
    const auto bit = [&](int b) { return (bytes[i] >> b) & 1; };
    items.push_back(FormatText("Byte %d : %d%d%d%d%d%d%d%d", static_cast<int>(i), bit(7), bit(6), bit(5), bit(4),
                               bit(3), bit(2), bit(1), bit(0)));
  }
  return items;
}

InspectorDescription Describe(std::int32_t entryIndex) {
  InspectorDescription description;
  if (!IsAscbdEntry(entryIndex)) return description;
  const ChannelMapEntry& entry = ChannelMap.Entry(entryIndex);
  const std::string_view dataType = FixedText(entry.DataType);
  const std::int32_t typeCode = TypeCodeOf(entry);
  Field(description, InspectorField::Name) = FixedText(entry.Name);
  Field(description, InspectorField::Description) = FixedText(entry.Description);
  Field(description, InspectorField::TreePath) = FixedText(entry.FullName);
  Field(description, InspectorField::DataType) = dataType;
  Field(description, InspectorField::Size) =
      FormatText(AscbdSizeCountsBytes(dataType) ? "%d-Bytes" : "%d-Bits", entry.SourceSize);
  Field(description, InspectorField::Units) = FixedText(entry.Units);
  Field(description, InspectorField::MinScale) = FormatText("%lf", entry.Minimum);
  Field(description, InspectorField::MaxScale) = FormatText("%lf", entry.Maximum);
  Field(description, InspectorField::Resolution) = FormatText("%lf", entry.Resolution);
  Field(description, InspectorField::BusRate) = BusRateText(entry.Rate);
  Field(description, InspectorField::ParameterId) = FormatText("%d", entry.Key[3]);
  Field(description, InspectorField::FunctionId) = FormatText("%d", entry.Key[0]);
  Field(description, InspectorField::ApplicationInstance) = FormatText("%d", entry.Key[2]);
  Field(description, InspectorField::FunctionInstance) = FormatText("%d", entry.Key[1]);
  description.formatShown = HasDisplayFormat(typeCode);
  // Source kinds 0 to 2 double as indexes into kDisplayFormatItems, so 2 selects "Hexadecimal
  // (Base 16)". Another kind, such as 5, gives -1.
  description.formatIndex = entry.SourceKind >= 0 && entry.SourceKind <= 2 ? entry.SourceKind : -1;
  description.bytesShown = typeCode == static_cast<std::int32_t>(kPddTypeBinary);
  // The bytes are read only when a description is made, so the list is a snapshot and does not
  // follow the live value at each tick.
  if (description.bytesShown) description.byteItems = ByteItems(entry);
  return description;
}

// In ASCB-D playback the time of the frame played last, else the selected adapter's.
std::uint64_t InspectedIrigTime() {
  return LastSettings.AcquisitionMode == kModeAscbDPlayback ? Frames.PlaybackIrig.load()
                                                            : AdapterLink.SelectedAdapterIrigTime.load();
}

InspectorLiveTexts LiveTexts(int row, std::int32_t entryIndex) {
  InspectorLiveTexts live;
  // Filled before the entry is checked, so the frame count and time keep running on a row without
  // an ASCB-D entry.
  Live(live, InspectorLiveField::FrameCount) = HexWordText(Frames.DisplayFrameNumber);
  Live(live, InspectorLiveField::IrigTime) = PackedIrigDayTimeText(InspectedIrigTime());
  if (!IsAscbdEntry(entryIndex)) return live;
  FillEntryLiveTexts(live, ChannelMap.Entry(entryIndex), ChannelGrid.DisplayRowOfRow(row));
  return live;
}

}  // namespace

void FillEntryLiveTexts(InspectorLiveTexts& live, const ChannelMapEntry& entry, std::int32_t displayRow) {
  // Without a display row the value, status and group status are left as the caller passed them,
  // which is empty in LiveTexts.
  if (DisplayTableState::IsDisplayRow(displayRow)) {
    // The texts of a row off the grid's view are made from the next pass on.
    DisplayReaders.InspectorReads(displayRow);
    const DisplayTextRow& texts = DisplayTable.Row(displayRow);
    Live(live, InspectorLiveField::Value) = FixedText(texts.Value);
    Live(live, InspectorLiveField::Status) = FixedText(texts.Status);
    Live(live, InspectorLiveField::GroupStatus) = FixedText(texts.GroupStatus);
  }
  Live(live, InspectorLiveField::Units) = FixedText(entry.Units);
  // The cast keeps the bit pattern: a stored -1 is shown as the word 0xFFFFFFFF.
  const auto raw = static_cast<std::uint32_t>(entry.TypeCode);
  Live(live, InspectorLiveField::RawHex) = HexWordText(raw);
  Live(live, InspectorLiveField::RawBinary) = BinaryWordText(raw);
}

InspectorWindow InspectorWindowFor(std::int32_t sourceKind) {
  switch (SourceRangeOf(sourceKind)) {
    case SourceRange::AscbD: return InspectorWindow::Ascbd;
    case SourceRange::Arinc429: return InspectorWindow::Arinc429;
    case SourceRange::Analog: return InspectorWindow::Analog;
    default: return InspectorWindow::None;
  }
}

// Row and entry index alone are not enough. If a sort puts another parameter at index 4 while row
// 2 still maps to 4, only the revision tells the two apart.
InspectorState::Binding InspectorState::CurrentBinding() {
  const int row = MapEditing.SelectedGridRow;
  return {row, ChannelGrid.EntryOfRow(row), ChannelMap.Revision()};
}

std::int32_t InspectorState::DescribedAscbdEntry() const {
  // The binding is compared first, so an entry index that the map has since reused for another
  // parameter is never returned.
  if (!described_ || !(*described_ == CurrentBinding()) || !IsAscbdEntry(described_->entry)) return -1;
  return described_->entry;
}

std::optional<InspectorRefresh> InspectorState::UpdateInspectorFields() {
  MutexLock lock("MappedParametersMutex", kRefreshWait);
  // described_ is left untouched, so a change of entry missed on this tick is still noticed on a
  // later one.
  if (!lock) return std::nullopt;
  InspectorRefresh refresh;
  const Binding now = CurrentBinding();
  if (!described_ || !(*described_ == now)) {
    refresh.description = Describe(now.entry);
    // From here on, refreshes with the same binding carry live texts only, until the row, entry or
    // revision changes or Show() clears it.
    described_ = now;
  }
  refresh.live = LiveTexts(now.row, now.entry);
  return refresh;
}

// Choosing "Decimal (Base 10)" passes index 1, which becomes the entry's SourceKind. The edit
// changes the revision, so the new one is stored in the binding; otherwise the next refresh would
// describe the entry again for the inspector's own edit.
bool InspectorState::DispFormatCBoxChange(int index, MapEditView& view) {
  if (index < 0 || index >= static_cast<int>(kDisplayFormatItems.size())) return false;
  {
    MutexLock lock("MappedParametersMutex", kEditWait);
    if (!lock) return false;
    // Looked up under the lock, since the map or the selection may have changed after the last
    // refresh.
    const std::int32_t entry = DescribedAscbdEntry();
    if (entry < 0 || !HasDisplayFormat(TypeCodeOf(ChannelMap.Entry(entry)))) return false;
    // An edit of the entry: the formatter writes its rows again, whatever they showed.
    ChannelMap.EditEntry(entry).SourceKind = index;
    BuildChannelGrid();
    MapEditing.MapModifiedFlag = true;
    // Still the entry described; should the build have moved it off the row, the next refresh says so.
    described_->revision = ChannelMap.Revision();
  }
  // Runs after the block has released the mutex.
  view.ShowChannelGrid();
  return true;
}

bool InspectorState::DeleteInspectedEntry(MapEditView& view) {
  {
    MutexLock lock("MappedParametersMutex", kEditWait);
    if (!lock) return false;
    const std::int32_t entry = DescribedAscbdEntry();
    // A failed delete returns before the modified flag is set and before the grid is redrawn.
    if (entry < 0 || !DeleteMapEntry(entry)) return false;
    MapEditing.MapModifiedFlag = true;
  }
  view.ShowChannelGrid();
  return true;
}

}  // namespace cvx
