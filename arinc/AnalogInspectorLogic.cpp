#include "arinc/AnalogInspectorLogic.h"

#include <chrono>
#include <vector>

#include "arinc/AddAnalogChannelLogic.h"
#include "arinc/AnalogScaling.h"
#include "engine/FormatText.h"
#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "ui/inspector/InspectorPeers.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

// As the ASCB-D inspector: a refresh skips a tick rather than wait for a formatter pass; the delete
// waits as long as the other edits of the map.
constexpr auto kRefreshWait = 10ms;
constexpr auto kEditWait = 5000ms;

bool IsAnalogEntry(std::int32_t index) {
  return index >= 0 && index < ChannelMap.Count() &&
         SourceRangeOf(ChannelMap.Entry(index).SourceKind) == SourceRange::Analog;
}

}  // namespace

bool AnalogInspectorState::IsBound(std::int32_t index) const {
  if (!bound_ || !IsAnalogEntry(index)) return false;
  const ChannelMapEntry& entry = ChannelMap.Entry(index);
  return entry.SourceKind == bound_->sourceKind && entry.Key[1] == bound_->adapter && entry.Key[2] == bound_->input &&
         entry.ChannelNumber == bound_->channel && FixedText(entry.Name) == bound_->name;
}

std::int32_t AnalogInspectorState::InspectedEntry() {
  if (!bound_) return -1;
  if (IsBound(bound_->index)) return bound_->index;
  // A delete, sort or load moved it, or took it away.
  bound_->index = -1;
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    if (IsBound(i)) {
      bound_->index = i;
      break;
    }
  }
  return bound_->index;
}

AnalogInspectorDescription AnalogInspectorState::FormShow(std::int32_t index) {
  KeepInspectedParameter = 1;
  bound_.reset();
  AnalogInspectorDescription description;
  if (!IsAnalogEntry(index)) return description;
  const ChannelMapEntry& entry = ChannelMap.Entry(index);
  bound_ = Binding{index, entry.SourceKind, entry.Key[1], entry.Key[2], entry.ChannelNumber, std::string(FixedText(entry.Name))};
  const auto set = [&](InspectorField field, std::string text) {
    description[static_cast<std::size_t>(field)] = std::move(text);
  };
  set(InspectorField::Name, std::string(FixedText(entry.Name)));
  set(InspectorField::Description, std::string(FixedText(entry.Description)));
  set(InspectorField::TreePath, std::string(FixedText(entry.FullName)));
  set(InspectorField::Size, "32 Bits");
  set(InspectorField::DataType, std::string(FixedText(entry.DataType)));
  set(InspectorField::Units, std::string(FixedText(entry.Units)));
  set(InspectorField::MinScale, FormatText("%lf", entry.Minimum));
  set(InspectorField::MaxScale, FormatText("%lf", entry.Maximum));
  set(InspectorField::Resolution, FormatText("%lf", entry.Resolution));
  set(InspectorField::BusRate, FormatText("%6.2lf ms ", entry.Rate));
  return description;
}

std::optional<InspectorLiveTexts> AnalogInspectorState::UpdateInspector() {
  MutexLock lock("MappedParametersMutex", kRefreshWait);
  if (!lock) return std::nullopt;
  InspectorLiveTexts live;
  Live(live, InspectorLiveField::FrameCount) = HexWordText(Frames.CurrentFrameNumber);
  Live(live, InspectorLiveField::IrigTime) = AnalogAdapterIrigText(AdapterLink.SelectedAdapterId);
  const std::int32_t index = InspectedEntry();
  if (index < 0) return live;
  // The raw word is the converter's count, which the formatter keeps in the entry's type code.
  const DisplayRows rows = ShownDisplayRows(index);
  FillEntryLiveTexts(live, ChannelMap.Entry(index), rows.count > 0 ? rows.first : -1);
  return live;
}

bool AnalogInspectorState::DeleteInspectedEntry() {
  {
    MutexLock lock("MappedParametersMutex", kEditWait);
    if (!lock) return false;
    const std::int32_t index = InspectedEntry();
    if (index < 0 || !DeleteMapEntry(index)) return false;
    bound_.reset();
    MapEditing.MapModifiedFlag = true;
  }
  return true;
}

}  // namespace cvx
