#include "arinc/AddARINC429Logic.h"

#include <algorithm>

#include "arinc/A429EntryChecks.h"
#include "engine/Arinc429Word.h"
#include "engine/FormatText.h"
#include "engine/TextUtil.h"
#include "engine/TypedNumber.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/Channelmap.h"
#include "platform/Dialogs.h"

namespace cvx {

namespace {

// The description field holds 100 bytes with its end.
constexpr std::size_t kDescriptionBytes = 100;

void Refuse(const std::string& text, DialogIcon icon = DialogIcon::None) {
  AppDialogs().MessageBox(text, kArinc429MessageCaption, DialogButtons::Ok, icon);
}

// An octal number with blanks around it; nothing for any other text. Held just past the label range.
std::optional<std::int32_t> TypedOctal(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '7') return std::nullopt;
    value = std::min(value * 8 + (c - '0'), kA429Labels);
  }
  return value;
}

std::string AdapterIdText(int id) { return FormatText(" %d ", id); }

}  // namespace

AddA429Controls AddARINC429Logic::FormShow() {
  AddA429Controls shown;
  shown.label = "377";
  shown.rate = "100.0";
  shown.description = u"ARINC-429 Data";
  adapterIds_ = AdapterLink.LiveIds();
  adapterLines_.clear();
  for (const int id : adapterIds_) adapterLines_.push_back(KestrelIdText(id));
  selectedLine_ = adapterIds_.empty() ? -1 : 0;
  adapterId_ = adapterIds_.empty() ? 0 : adapterIds_.front();
  shown.adapterId = AdapterIdText(adapterIds_.empty() ? 1 : adapterId_);
  return shown;
}

std::optional<std::string> AddARINC429Logic::UseKestrel10DblClick(int line) {
  if (line < 0 || line >= static_cast<int>(adapterIds_.size())) return std::nullopt;
  selectedLine_ = line;
  adapterId_ = adapterIds_[static_cast<std::size_t>(line)];
  return AdapterIdText(adapterId_);
}

const std::array<std::vector<std::string>, kA429ReceiveChannels>& AddARINC429Logic::RefreshLabelLists(
    std::string_view adapterIdText) {
  if (const std::optional<std::int32_t> typed = TypedInteger(adapterIdText)) refreshAdapterId_ = *typed;
  for (int n = 0; n < kA429ReceiveChannels; ++n) {
    std::vector<HeardLabel>& heard = heard_[static_cast<std::size_t>(n)];
    std::vector<std::string>& lines = lines_[static_cast<std::size_t>(n)];
    heard.clear();
    lines.clear();
    for (int label = 0; label < kA429Labels; ++label) {
      const A429LabelReading reading = A429LabelTable.Read(refreshAdapterId_, n, label);
      if (reading.Freshness == 0) continue;
      heard.push_back({static_cast<std::uint32_t>(label), reading.Period});
      lines.push_back(FormatText("%3.3o  %3.1f MS", static_cast<unsigned>(label), reading.Period / 1000.0));
    }
  }
  return lines_;
}

std::optional<PickedA429Label> AddARINC429Logic::RXListClick(int channel, int line) const {
  if (channel < 0 || channel >= kA429ReceiveChannels) return std::nullopt;
  const std::vector<HeardLabel>& heard = heard_[static_cast<std::size_t>(channel)];
  if (line < 0 || line >= static_cast<int>(heard.size())) return std::nullopt;
  const HeardLabel& picked = heard[static_cast<std::size_t>(line)];
  return PickedA429Label{FormatText(" %3.3o", picked.label), channel, FormatText("%4.1f", picked.periodUs / 1000.0)};
}

bool AddARINC429Logic::OKClick(const AddA429Controls& typed) {
  if (const std::optional<std::int32_t> id = TypedInteger(typed.adapterId)) adapterId_ = *id;
  if (!IsAdapterId(adapterId_)) {
    Refuse(kA429AdapterIdMessage);
    return false;
  }
  const std::optional<std::int32_t> label = TypedOctal(typed.label);
  if (!label || *label < 1 || *label >= kA429Labels) {
    Refuse("ARINC-429 Label must be in range 001..377 Octal, Please correct");
    return false;
  }
  const std::optional<double> rate = TypedFloat(typed.rate);
  if (!rate) {
    Refuse(NotAFloatMessage(typed.rate), DialogIcon::Error);
    return false;
  }
  if (!IsA429EntryRate(*rate)) {
    Refuse(kA429EntryRateMessage);
    return false;
  }
  if (!ChannelMapHasRoom()) {
    AppDialogs().MessageBox("Parameter display is full", "Corvexanth Diz Adazez", DialogButtons::Ok, DialogIcon::None);
    return false;
  }
  char description[kDescriptionBytes];
  CopyWideToAnsi(description, typed.description, sizeof description);
  return AddArinc429ParameterToMap(adapterId_, *label, description, typed.units, typed.parity, typed.channel, *rate);
}

}  // namespace cvx
