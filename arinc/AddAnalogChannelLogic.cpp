#include "arinc/AddAnalogChannelLogic.h"

#include <algorithm>

#include "engine/FormatText.h"
#include "engine/IrigTime.h"
#include "engine/TypedNumber.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/AscbdEntry.h"
#include "engine/channels/Channelmap.h"
#include "platform/Dialogs.h"

namespace cvx {

namespace {

std::string IdEditText(int id) { return FormatText(" %d ", id); }

// The adapter whose input the window shows: the one being added while the edit names one.
int PreviewAdapterId(const std::string& idText) {
  const std::optional<std::int32_t> typed = TypedInteger(idText);
  return typed && IsAdapterId(*typed) ? *typed : AdapterLink.SelectedAdapterId.load();
}

std::string EntryText(const std::string& typed) { return AnsiText(typed).substr(0, kAnalogTextLength); }

void Refuse(std::string_view text, std::string_view caption, DialogIcon icon) {
  AppDialogs().MessageBox(std::string(text), std::string(caption), DialogButtons::Ok, icon);
}

}  // namespace

std::string AnalogAdapterIrigText(int adapterId) {
  const AdapterStatusRecord status = AdapterLink.StatusSnapshot(adapterId);
  IrigTimeFields time{};
  DecodeIrigBcdTime(status.IrigWord0, status.IrigWord1, status.IrigWord2, status.IrigWord3, time);
  return IrigDayTimeText(time);
}

void AddAnalogLogic::OnFormShow(AddAnalogControls& controls) {
  controls.channel = 1;
  controls.name = "Analog Channel";
  controls.description = "Enter Description";
  controls.dataType = "ANALOG IN +/-10 VDC";
  controls.scaling = {"1.0", "-10.0", "+10.0", "0.0"};
  adapterIds_ = AdapterLink.LiveIds();
  adapterLines_.clear();
  for (const int id : adapterIds_) adapterLines_.push_back(KestrelIdText(id));
  chosenId_ = adapterIds_.empty() ? 0 : adapterIds_.front();
  controls.idText = IdEditText(adapterIds_.empty() ? 1 : chosenId_);
}

void AddAnalogLogic::ActiveKestrelListBoxClick(int line, AddAnalogControls& controls) const {
  if (line < 0 || line >= static_cast<int>(adapterIds_.size())) return;
  controls.idText = IdEditText(adapterIds_[static_cast<std::size_t>(line)]);
}

AddAnalogPreview AddAnalogLogic::UpdateAddAnalogForm(const AddAnalogControls& controls) {
  const int adapter = PreviewAdapterId(controls.idText);
  AddAnalogPreview preview;
  preview.irigTime = AnalogAdapterIrigText(adapter);
  const std::uint16_t count = AdapterLink.StatusSnapshot(adapter).AnalogInputCounts[std::clamp(controls.channel, 0, 3)];
  const double volts = AnalogCountToVolts(count);
  if (!controls.applyScaling) {
    preview.value = AnalogValueText(volts);
    return preview;
  }
  const AnalogScalingResult scaling = ParseAnalogScaling(controls.scaling);
  if (scaling.scaling) preview.value = AnalogValueText(ScaleAnalogVolts(volts, *scaling.scaling));
  return preview;
}

bool AddAnalogLogic::OKButtonClick(const AddAnalogControls& controls) {
  if (const std::optional<std::int32_t> typed = TypedInteger(controls.idText)) chosenId_ = *typed;
  if (!IsAdapterId(chosenId_)) {
    Refuse(kAnalogIdMessage, kAnalogIdCaption, DialogIcon::None);
    return false;
  }
  if (!ChannelMapHasRoom()) {
    Refuse("Parameter display is full", "Corvexanth Acquisition System", DialogIcon::None);
    return false;
  }
  const AnalogScalingResult scaling = ParseAnalogScaling(controls.scaling);
  if (!scaling.scaling) {
    Refuse(scaling.error, "Corvexanth", DialogIcon::Error);
    return false;
  }
  AnalogChannelToAdd channel;
  channel.AdapterId = chosenId_;
  channel.InputChannel = std::clamp(controls.channel, 0, 3);
  channel.Name = EntryText(controls.name);
  channel.Description = EntryText(controls.description);
  channel.DataType = EntryText(controls.dataType);
  channel.Units = EntryText(controls.units);
  channel.Offset = scaling.scaling->offset;
  channel.Scale = scaling.scaling->scale;
  channel.Resolution = kAnalogResolution;
  channel.Minimum = scaling.scaling->minimum;
  channel.Maximum = scaling.scaling->maximum;
  channel.Rate = 50.0;
  return AddAnalogChannelToMap(channel);
}

}  // namespace cvx
