/*
 * Holds the decisions behind the settings dialog: which adapter is selected, what its controls
 * show, and whether typed values may be used. Showing the form loads the settings file, lists the
 * live adapters and selects the first; each selection copies that adapter's record into controls_
 * for the window to display. Applying checks the typed values against a copy of the record, then
 * stores the copy, arms every channel of that direction and saves the file, in that order. The
 * selected id lives in A429Settings, with 0 meaning none.
 */
#include "arinc/ARINC429SetupLogic.h"

#include <optional>

#include "arinc/Arinc429Commands.h"
#include "engine/TypedNumber.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "platform/Dialogs.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

constexpr const char* kCaption = "Corvexanth";

void Refuse(const std::string& text) { AppDialogs().MessageBox(text, kCaption, DialogButtons::Ok, DialogIcon::Error); }

// The rate an edit gives: its number, the stored rate when it is empty, or nothing after the box that
// says why it cannot be used.
std::optional<double> RateOfEdit(const std::string& text, double stored) {
  if (text.empty()) return stored;
  const std::optional<double> typed = TypedFloat(text);
  if (!typed) {
    Refuse(NotAFloatMessage(text));
    return std::nullopt;
  }
  if (!IsValidA429Rate(*typed)) {
    Refuse("ARINC-429 Rate must be above 0 MS, Please correct");
    return std::nullopt;
  }
  return typed;
}

// Follows RateOfEdit: an empty text keeps the stored gap, so "" with 4 stored gives 4, and an
// empty result means the message has already been shown and the caller must stop.
std::optional<std::int32_t> WordGapOfEdit(const std::string& text, std::int32_t stored) {
  if (text.empty()) return stored;
  const std::optional<std::int32_t> typed = TypedInteger(text);
  if (!typed) Refuse(NotAnIntegerMessage(text));
  return typed;
}

// Folds every choice but 1 into 0, including the -1 of a button group with nothing checked, so a
// record only ever receives 0 or 1 from here.
std::int32_t ChoiceIndex(std::int32_t choice) { return choice == 1 ? 1 : 0; }

}  // namespace

std::string A429RateText(double ms) { return FormatText("%.15g", ms); }

void ARINC429SetupLogic::OnFormShow() {
  A429Settings.Load(Paths.a429SettingsFile);
  adapterIds_ = AdapterLink.LiveIds();
  adapterLines_.clear();
  // The lines are built in the order of adapterIds_, so a row in the list is also the index of its
  // id.
  for (const int id : adapterIds_) adapterLines_.push_back(KestrelIdText(id));
  UseKestrel10DblClick(adapterLines_.empty() ? -1 : 0);
}

void ARINC429SetupLogic::UseKestrel10DblClick(int line) {
  const bool listed = line >= 0 && line < static_cast<int>(adapterIds_.size());
  selectedLine_ = listed ? line : -1;
  A429Settings.SelectAdapter(listed ? static_cast<std::uint32_t>(adapterIds_[static_cast<std::size_t>(line)]) : 0);
  ShowSelectedRecord();
}

void ARINC429SetupLogic::ShowSelectedRecord() {
  const A429AdapterSettings record = A429Settings.Adapter(A429Settings.SelectedAdapter());
  for (int n = 0; n < kA429RxChannels; ++n) {
    const A429RxChannelSettings& rx = record.Rx[n];
    controls_.rx[static_cast<std::size_t>(n)] = {rx.Active != 0, rx.Speed, A429RateText(rx.PollRateMs)};
  }
  for (int t = 0; t < kA429TxChannels; ++t) {
    const A429TxChannelSettings& tx = record.Tx[t];
    // The gap is shown as an unsigned number, so a stored -1 would appear as 4294967295.
    controls_.tx[static_cast<std::size_t>(t)] = {tx.Active != 0, tx.Speed, tx.Parity, A429RateText(tx.MasterRateMs),
                                                 FormatText("%u", static_cast<std::uint32_t>(tx.WordGapBits))};
  }
}

// Returns 0 after the message, and both apply methods take 0 as the sign to stop before touching
// anything.
int ARINC429SetupLogic::SelectedAdapterOrRefuse() const {
  const std::uint32_t id = A429Settings.SelectedAdapter();
  if (IsAdapterId(static_cast<int>(id))) return static_cast<int>(id);
  Refuse("No Kestrel-10 Present or Selected");
  return 0;
}

// A failed save is only reported: the record in memory and the channels already armed keep the new
// values, so false from here does not mean that nothing was applied.
bool ARINC429SetupLogic::SaveSettings() const {
  const FileResult saved = A429Settings.Save(Paths.a429SettingsFile);
  if (!saved) {
    Refuse("The ARINC-429 settings could not be saved to " + Paths.a429SettingsFile + ": " +
           OpenErrorText(saved.error));
  }
  return saved.ok;
}

bool ARINC429SetupLogic::ApplyRxButtonClick(const A429SetupControls& typed) {
  const int id = SelectedAdapterOrRefuse();
  if (id == 0) return false;
  A429AdapterSettings record = A429Settings.Adapter(static_cast<std::uint32_t>(id));
  // All rates are parsed before any field is written. A bad edit ends the method at the first
  // message, with nothing stored or armed.
  std::array<double, kA429RxChannels> rates{};
  for (int n = 0; n < kA429RxChannels; ++n) {
    const std::optional<double> rate =
        RateOfEdit(typed.rx[static_cast<std::size_t>(n)].pollRate, record.Rx[n].PollRateMs);
    if (!rate) return false;
    rates[static_cast<std::size_t>(n)] = *rate;
  }
  for (int n = 0; n < kA429RxChannels; ++n) {
    const A429RxChannelControls& controls = typed.rx[static_cast<std::size_t>(n)];
    record.Rx[n].Active = controls.active ? 1 : 0;
    record.Rx[n].Speed = ChoiceIndex(controls.speed);
    record.Rx[n].Reserved = 0;
    record.Rx[n].PollRateMs = rates[static_cast<std::size_t>(n)];
  }
  A429Settings.StoreAdapter(static_cast<std::uint32_t>(id), record);
  // Inactive channels are armed too, with their active flag off, so that unticking a channel takes
  // effect as well.
  for (int n = 0; n < kA429RxChannels; ++n) {
    const A429RxChannelSettings& rx = record.Rx[n];
    ArmA429RxControl(static_cast<std::uint32_t>(n), A429RxConfigFlags(rx.Active != 0, rx.Speed),
                     A429RateMicroseconds(rx.PollRateMs), id);
  }
  return SaveSettings();
}

bool ARINC429SetupLogic::ApplyTxButtonClick(const A429SetupControls& typed) {
  const int id = SelectedAdapterOrRefuse();
  if (id == 0) return false;
  A429AdapterSettings record = A429Settings.Adapter(static_cast<std::uint32_t>(id));
  for (int t = 0; t < kA429TxChannels; ++t) {
    const A429TxChannelControls& controls = typed.tx[static_cast<std::size_t>(t)];
    // Refers into the local copy, so the fields can be written while later channels are still
    // unchecked; returning early simply discards the copy.
    A429TxChannelSettings& tx = record.Tx[t];
    const std::optional<double> rate = RateOfEdit(controls.masterRate, tx.MasterRateMs);
    if (!rate) return false;
    const std::optional<std::int32_t> gap = WordGapOfEdit(controls.wordGap, tx.WordGapBits);
    if (!gap) return false;
    tx.Active = controls.active ? 1 : 0;
    tx.Speed = ChoiceIndex(controls.speed);
    tx.Parity = ChoiceIndex(controls.parity);
    tx.MasterRateMs = *rate;
    tx.WordGapBits = *gap;
  }
  // Only a whole record checked is stored: a bad edit of channel 1 leaves channel 0 as it was too.
  A429Settings.StoreAdapter(static_cast<std::uint32_t>(id), record);
  // Runs only once both channels' edits have passed, and reads the values from the record just
  // stored rather than from the typed texts.
  for (int t = 0; t < kA429TxChannels; ++t) {
    const A429TxChannelSettings& tx = record.Tx[t];
    ArmA429TxControl(static_cast<std::uint32_t>(t), A429TxConfigFlags(tx.Active != 0, tx.Speed),
                     A429RateMicroseconds(tx.MasterRateMs), 0, static_cast<std::uint32_t>(tx.WordGapBits), id);
  }
  return SaveSettings();
}

}  // namespace cvx
