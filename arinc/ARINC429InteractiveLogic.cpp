#include "arinc/ARINC429InteractiveLogic.h"

#include <chrono>
#include <vector>

#include "arinc/A429EntryChecks.h"
#include "arinc/A429TransmitWords.h"
#include "arinc/Arinc429Settings.h"
#include "engine/A429LabelTable.h"
#include "engine/Arinc429Word.h"
#include "engine/FormatText.h"
#include "engine/TypedNumber.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "ui/tree/AscbdParameterDetails.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr auto kMapWait = 5000ms;

void Tell(const std::string& text, DialogIcon icon = DialogIcon::None) {
  AppDialogs().MessageBox(text, kArinc429MessageCaption, DialogButtons::Ok, icon);
}

void TellEntryGone() { Tell("This ARINC-429 parameter is no longer in the Channel MAP.", DialogIcon::Error); }

std::int32_t KindOfChoice(int unitsChoice) {
  return kA429Hex19Ls + (unitsChoice >= 0 && unitsChoice < kA429UnitsChoices ? unitsChoice : kA429Hex19MsChoice);
}

bool IsTransmitChannel(std::int32_t channel) { return channel == 4 || channel == 5; }

bool IsArinc429Entry(std::int32_t entry) {
  return entry >= 0 && entry < ChannelMap.Count() &&
         SourceRangeOf(ChannelMap.Entry(entry).SourceKind) == SourceRange::Arinc429;
}

std::string Bit(std::uint32_t word, int bit) { return ((word >> bit) & 1u) ? "1" : "0"; }

std::string RateText(double ms) { return ms == 0 ? std::string("0.0") : FormatText(" %3.1f", ms); }

A429WordTexts WordTexts(std::uint32_t word, double rateMs, int unitsChoice) {
  A429WordTexts texts;
  texts.sdiMs = Bit(word, 9);
  texts.sdiLs = Bit(word, 8);
  texts.ssmMs = Bit(word, 30);
  texts.ssmLs = Bit(word, 29);
  texts.label = FormatText("   %3.3o  ", Arinc429Label(word));
  texts.parity = (word >> 31) ? " 1 " : " 0 ";
  texts.rate = RateText(rateMs);
  texts.data = FormatArinc429Word(word, KindOfChoice(unitsChoice));
  return texts;
}

// The caption "1" sets the bit, any other clears it.
std::uint32_t WithBit(std::uint32_t word, int bit, std::string_view caption) {
  return caption == "1" ? (word | (1u << bit)) : (word & ~(1u << bit));
}

std::uint32_t TypedWord(std::uint32_t stored, std::uint32_t field, const A429TypedWord& typed) {
  std::uint32_t word = Arinc429WithDataField(Arinc429Label(stored), field);
  word = WithBit(word, 9, typed.sdiMs);
  word = WithBit(word, 8, typed.sdiLs);
  word = WithBit(word, 30, typed.ssmMs);
  word = WithBit(word, 29, typed.ssmLs);
  return WithArinc429Parity(word, typed.parityChoice == 1 ? Arinc429Parity::Even : Arinc429Parity::Odd);
}

// The slot the entry's word holds on its adapter, or the request for a new one when it has none yet.
std::uint32_t SlotOf(std::int32_t key0) {
  return key0 >= 0 && key0 < kA429SlotsPerChannel ? static_cast<std::uint32_t>(key0) : kNewArinc429TxSlot;
}

}  // namespace

A429InteractiveShown ARINC429InteractiveLogic::FormShow(std::int32_t entryIndex) {
  A429InteractiveShown shown;
  bound_.reset();
  transmit_ = false;
  if (!IsArinc429Entry(entryIndex)) return shown;
  const ChannelMapEntry& entry = ChannelMap.Entry(entryIndex);
  bound_ = Binding{entryIndex, entry.ChannelNumber, entry.Key[1], entry.Key[2], entry.Key[3]};
  transmit_ = IsTransmitChannel(entry.Key[2]);
  const auto word = static_cast<std::uint32_t>(entry.WordTemplate);
  shown.transmit = transmit_;
  // Each show starts from the parity the stored word has, so that a send keeps it.
  shown.parityChoice = static_cast<int>(ParityOfArinc429Word(word));
  const auto info = [&](A429InfoField field) -> std::string& { return shown.info[static_cast<std::size_t>(field)]; };
  info(A429InfoField::Name) = FixedText(entry.Name);
  info(A429InfoField::Description) = FixedText(entry.Description);
  info(A429InfoField::TreePath) = FixedText(entry.FullName);
  info(A429InfoField::Size) = FormatText("%d-Bits", entry.SourceSize);
  info(A429InfoField::DataType) = FixedText(entry.DataType);
  info(A429InfoField::Units) = FixedText(entry.Units);
  info(A429InfoField::MinScale) = FormatText("%lf", entry.Minimum);
  info(A429InfoField::MaxScale) = FormatText("%lf", entry.Maximum);
  info(A429InfoField::Resolution) = FormatText("%lf", entry.Resolution);
  info(A429InfoField::BusRate) = BusRateText(entry.Rate);
  shown.busRateLabel = transmit_ ? "   Set TX Rate   " : "Expected RX Rate";
  if (transmit_) {
    shown.word = WordTexts(word, entry.Rate, shown.unitsChoice);
  } else {
    A429LiveTexts live = UpdateInteractiveForm(shown.unitsChoice);
    shown.word = std::move(live.word);
    shown.packetCount = std::move(live.packetCount);
  }
  return shown;
}

A429LiveTexts ARINC429InteractiveLogic::UpdateInteractiveForm(int unitsChoice) const {
  A429LabelReading reading;
  if (bound_ && IsAdapterId(bound_->adapter) && bound_->channel >= 0 && bound_->channel < kA429ReceiveChannels) {
    reading = A429LabelTable.Read(bound_->adapter, bound_->channel, bound_->label);
  }
  return {WordTexts(reading.Word, reading.Period / 1000.0, unitsChoice), FormatText("RX CNT: %u ", reading.Count)};
}

std::optional<std::string> ARINC429InteractiveLogic::UpdateDataIfTX(int unitsChoice) const {
  if (!Transmit()) return std::nullopt;
  const std::int32_t entry = FindBound();
  if (entry < 0) return std::nullopt;
  return FormatArinc429Word(static_cast<std::uint32_t>(ChannelMap.Entry(entry).WordTemplate),
                            KindOfChoice(unitsChoice));
}

std::string ARINC429InteractiveLogic::ToggledCaption(std::string_view caption) { return caption == "0" ? "1" : "0"; }

std::int32_t ARINC429InteractiveLogic::FindBound() const {
  if (!bound_) return -1;
  const auto same = [this](std::int32_t index) {
    const ChannelMapEntry& entry = ChannelMap.Entry(index);
    return SourceRangeOf(entry.SourceKind) == SourceRange::Arinc429 && entry.ChannelNumber == bound_->channelNumber &&
           entry.Key[1] == bound_->adapter && entry.Key[2] == bound_->channel && entry.Key[3] == bound_->label;
  };
  if (bound_->entry < ChannelMap.Count() && same(bound_->entry)) return bound_->entry;
  for (std::int32_t index = 0; index < ChannelMap.Count(); ++index) {
    if (same(index)) return index;
  }
  return -1;
}

A429SendOutcome ARINC429InteractiveLogic::SetNewArinc429Value(const A429TypedWord& typed) {
  A429SendOutcome outcome;
  if (!Transmit()) return outcome;
  const std::int32_t entry = FindBound();
  if (entry < 0) {
    TellEntryGone();
    return outcome;
  }
  const ChannelMapEntry& stored = ChannelMap.Entry(entry);
  // Everything typed is read and checked before anything is sent or stored.
  const Arinc429FieldText field = ReadArinc429FieldText(typed.data, KindOfChoice(typed.unitsChoice));
  for (const std::string& message : field.messages) Tell(message);
  const std::optional<double> typedRate = TypedFloat(typed.rate);
  if (!typedRate) {
    Tell(NotAFloatMessage(typed.rate), DialogIcon::Error);
    return outcome;
  }
  double rate = *typedRate;
  if (!IsA429EntryRate(rate)) {
    Tell(kA429EntryRateMessage);
    rate = stored.Rate;
    outcome.rateEdit = RateText(rate);
  }
  const std::int32_t adapter = bound_->adapter;
  const auto txChannel = static_cast<std::uint32_t>(bound_->channel - 4);
  if (!IsAdapterId(adapter)) {
    Tell(kA429AdapterIdMessage, DialogIcon::Error);
    return outcome;
  }
  const double masterRate = Arinc429Transmit.TxMasterRate(static_cast<std::uint32_t>(adapter), txChannel);
  if (!(masterRate > 0.0)) {
    Tell(FormatText("Transmit channel TX%u of Kestrel-10 %d has no master rate. Set it under ARINC-429 Setup before "
                    "adding transmit labels.",
                    txChannel, adapter),
         DialogIcon::Error);
    return outcome;
  }
  const std::uint32_t word = TypedWord(static_cast<std::uint32_t>(stored.WordTemplate), field.field, typed);
  const std::optional<std::uint32_t> slot = Arinc429Transmit.DefineArinc429TxWord(
      SlotOf(stored.Key[0]), txChannel, TruncSaturated<std::uint32_t>(rate / masterRate), word,
      static_cast<std::uint8_t>(adapter));
  if (!slot) {
    ShowNoFreeTxSlot(adapter, txChannel);
    return outcome;
  }
  if (!StoreSentWord(word, rate, *slot)) return outcome;
  A429WordTexts sent = WordTexts(word, rate, typed.unitsChoice);
  sent.parity = (word >> 31) ? "1" : "0";
  outcome.sent = std::move(sent);
  outcome.busRate = BusRateText(rate);
  return outcome;
}

bool ARINC429InteractiveLogic::StoreSentWord(std::uint32_t word, double rateMs, std::uint32_t slot) {
  bool gone = false;
  {
    MutexLock lock("MappedParametersMutex", kMapWait);
    if (!lock) return false;
    const std::int32_t entry = FindBound();
    gone = entry < 0;
    if (!gone) {
      ChannelMapEntry& edited = ChannelMap.EditEntry(entry);
      edited.WordTemplate = static_cast<std::int32_t>(word);
      edited.Rate = rateMs;
      edited.Key[0] = static_cast<std::int32_t>(slot);
      BuildChannelGrid();
      MapEditing.MapModifiedFlag = true;
    }
  }
  if (gone) TellEntryGone();
  return !gone;
}

bool ARINC429InteractiveLogic::DeleteBoundEntry() {
  bool gone = false;
  {
    MutexLock lock("MappedParametersMutex", kMapWait);
    if (!lock) return false;
    const std::int32_t entry = FindBound();
    gone = entry < 0 || !DeleteMapEntry(entry);
    if (!gone) MapEditing.MapModifiedFlag = true;
  }
  if (gone) {
    TellEntryGone();
    return false;
  }
  bound_.reset();
  return true;
}

}  // namespace cvx
