#include "engine/channels/Channelmap.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>
#include <cstring>
#include <numeric>
#include <vector>

#include "engine/Arinc429Word.h"
#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/channels/AscbdEntry.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"

namespace cvx {

ChannelMapTable ChannelMap;

namespace {

constexpr std::chrono::milliseconds kAddWait{1000};
constexpr std::chrono::milliseconds kCounterWait{5000};
constexpr const char* kMapMutex = "MappedParametersMutex";

ChannelDecodeItem UnboundItem(std::int32_t decodeType) {
  ChannelDecodeItem item;
  item.DecodeType = decodeType;
  return item;
}

}  // namespace

namespace {

ChannelMapEntry BuildDefaultEntry() {
  ChannelMapEntry entry;
  std::memset(&entry, 0, sizeof entry);
  SetFixedText(entry.Name, " ");
  SetFixedText(entry.Description, " ");
  SetFixedText(entry.DataType, " ");
  SetFixedText(entry.Units, " ");
  SetFixedText(entry.FullName, " ");
  for (std::int32_t& key : entry.Key) key = -1;
  entry.ChannelNumber = kUnassignedChannel;
  return entry;
}

}  // namespace

ChannelMapEntry DefaultChannelMapEntry() {
  // Built once: every addition starts from it, thousands in one Add Entire.
  static const ChannelMapEntry kDefaults = BuildDefaultEntry();
  return kDefaults;
}

const ChannelMapEntry ChannelMapTable::kDefaultEntry = DefaultChannelMapEntry();
const ChannelDecodeItem ChannelMapTable::kUnboundItem{};

ChannelMapTable::ChannelMapTable()
    : entries_(kChannelMapCapacity), items_(kChannelMapCapacity), counters_(kChannelMapCapacity) {}

void ChannelMapTable::Prepare(std::int32_t index) {
  for (; prepared_ <= index; ++prepared_) {
    entries_[static_cast<std::size_t>(prepared_)] = kDefaultEntry;
    items_[static_cast<std::size_t>(prepared_)] = kUnboundItem;
  }
}

ChannelMapEntry& ChannelMapTable::EditEntry(std::int32_t index) {
  orderedCount_ = std::min(orderedCount_, index);
  ++revision_;
  return Stored(index);
}

void ChannelMapTable::Clear() {
  // The slots used keep their pages: the next additions write them whole, and forgetting them is enough
  // for them to read as the defaults. Giving them back would cost a page fault each on the next refill.
  // The counters' 64 KB are written over for the same reason.
  std::fill_n(counters_.Data(), kChannelMapCapacity, 0u);
  count_ = 0;
  prepared_ = 0;
  orderedCount_ = 0;
  ++revision_;
}

ChannelMapEntry* ChannelMapTable::NextSlot(std::int32_t decodeType) {
  if (count_ >= kChannelMapCapacity) return nullptr;
  const std::int32_t index = count_++;
  // The caller writes the slot whole: it needs no defaults first.
  prepared_ = std::max(prepared_, count_);
  items_[static_cast<std::size_t>(index)] = UnboundItem(decodeType);
  counters_[static_cast<std::size_t>(index)] = 0;
  return &entries_[static_cast<std::size_t>(index)];
}

std::int32_t ChannelMapTable::Append(const ChannelMapEntry& entry, std::int32_t decodeType) {
  ChannelMapEntry* slot = NextSlot(decodeType);
  if (slot == nullptr) return -1;
  *slot = entry;
  return count_ - 1;
}

ChannelMapEntry* ChannelMapTable::AppendDefaults(std::int32_t decodeType) {
  ChannelMapEntry* slot = NextSlot(decodeType);
  if (slot != nullptr) *slot = kDefaultEntry;
  return slot;
}

bool ChannelMapTable::Remove(std::int32_t index) {
  if (index < 0 || index >= count_) return false;
  std::copy(entries_.Data() + index + 1, entries_.Data() + count_, entries_.Data() + index);
  std::copy(items_.Data() + index + 1, items_.Data() + count_, items_.Data() + index);
  std::copy(counters_.Data() + index + 1, counters_.Data() + count_, counters_.Data() + index);
  --count_;
  entries_[static_cast<std::size_t>(count_)] = kDefaultEntry;
  items_[static_cast<std::size_t>(count_)] = kUnboundItem;
  counters_[static_cast<std::size_t>(count_)] = 0;
  // Removing keeps the others' order.
  if (index < orderedCount_) --orderedCount_;
  orderedCount_ = std::min(orderedCount_, count_);
  ++revision_;
  return true;
}

std::int32_t ChannelMapTable::RemoveEach(std::span<const std::int32_t> indexes) {
  std::vector<bool> removed(static_cast<std::size_t>(count_), false);
  for (const std::int32_t index : indexes) {
    if (index >= 0 && index < count_) removed[static_cast<std::size_t>(index)] = true;
  }
  std::int32_t kept = 0;
  std::int32_t keptOrdered = 0;
  for (std::int32_t i = 0; i < count_; ++i) {
    if (removed[static_cast<std::size_t>(i)]) continue;
    if (kept != i) {
      entries_[kept] = entries_[i];
      items_[kept] = items_[i];
      counters_[kept] = counters_[i];
    }
    if (i < orderedCount_) ++keptOrdered;
    ++kept;
  }
  const std::int32_t removedCount = count_ - kept;
  if (removedCount == 0) return 0;
  std::fill(entries_.Data() + kept, entries_.Data() + count_, kDefaultEntry);
  std::fill(items_.Data() + kept, items_.Data() + count_, kUnboundItem);
  std::fill(counters_.Data() + kept, counters_.Data() + count_, 0u);
  count_ = kept;
  // Removing keeps the others' order.
  orderedCount_ = keptOrdered;
  ++revision_;
  return removedCount;
}

void ChannelMapTable::ApplyOrder(const std::int32_t* order) {
  // order[i] is the old index of the entry that goes to slot i; each cycle of the permutation is walked
  // once, so the 8 MB table needs no second copy.
  std::vector<bool> placed(static_cast<std::size_t>(count_), false);
  for (std::int32_t start = 0; start < count_; ++start) {
    if (placed[start] || order[start] == start) continue;
    const ChannelMapEntry entry = entries_[start];
    const ChannelDecodeItem item = items_[start];
    const std::uint32_t counter = counters_[start];
    std::int32_t slot = start;
    while (order[slot] != start) {
      const std::int32_t from = order[slot];
      entries_[slot] = entries_[from];
      items_[slot] = items_[from];
      counters_[slot] = counters_[from];
      placed[slot] = true;
      slot = from;
    }
    entries_[slot] = entry;
    items_[slot] = item;
    counters_[slot] = counter;
    placed[slot] = true;
  }
}

bool ChannelMapTable::SortByChannel() {
  std::int32_t i = std::max(orderedCount_, 1);
  while (i < count_ && entries_[i - 1].ChannelNumber <= entries_[i].ChannelNumber) ++i;
  if (i >= count_) {
    orderedCount_ = count_;
    return false;
  }
  std::vector<std::int32_t> order(static_cast<std::size_t>(count_));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](std::int32_t a, std::int32_t b) {
    return entries_[a].ChannelNumber < entries_[b].ChannelNumber;
  });
  ApplyOrder(order.data());
  orderedCount_ = count_;
  ++revision_;
  return true;
}

void ClearChannelMap() { ChannelMap.Clear(); }

bool DeleteMapEntries(std::span<const std::int32_t> indexes) {
  if (ChannelMap.RemoveEach(indexes) == 0) return false;
  SortChannelMap();
  BuildChannelGrid();
  return true;
}

bool ChannelMapHasRoom() { return ChannelMap.Count() < kChannelMapCapacity && ChannelGrid.FirstFreeRow() != 0; }

void SortChannelMap() { ChannelMap.SortByChannel(); }

bool DeleteMapEntry(std::int32_t index) {
  if (!ChannelMap.Remove(index)) return false;
  SortChannelMap();
  BuildChannelGrid();
  return true;
}

bool ClearStatusErrorCounts() {
  MutexLock lock(kMapMutex, kCounterWait);
  if (!lock) return false;
  ChannelMap.ZeroStatusErrorCounters();
  ChannelMap.TotalStatusErrorCount = 0;
  return true;
}

void DefaultCurrentMapFileName() {
  if (MapEditing.CurrentMapFileName.empty()) MapEditing.CurrentMapFileName = Paths.configFolder + "Default_Data_MAP.map";
}

namespace {

bool RefuseWhenFull() {
  if (ChannelMapHasRoom()) return false;
  AppDialogs().MessageBox("Parameter display is full", "Corvexanth Bus Analyzer", DialogButtons::Ok, DialogIcon::None);
  return true;
}

// Appends an entry at the channel of the first free grid row, binds its decode item and gives the grid
// its rows; the row used, 0 when there was no room after all. store(channel) puts the entry with that
// channel number into the table and gives its index, -1 when the table is full. The caller holds the
// mutex.
template <typename Store>
int PlaceNewEntry(Store store) {
  const int row = ChannelGrid.FirstFreeRow();
  if (row == 0) return 0;
  const std::int32_t index = store(ChannelGrid.ChannelOfRow(row));
  if (index < 0) return 0;
  ResolveChannelDecodeItem(index);
  ChannelGrid.PlaceEntry(row, index, ChannelMap.Entry(index).SizeInWords);
  MapEditing.MapModifiedFlag = true;
  return row;
}

int PlaceNewEntry(ChannelMapEntry& entry, std::int32_t decodeType) {
  return PlaceNewEntry([&](std::uint32_t channel) {
    entry.ChannelNumber = channel;
    return ChannelMap.Append(entry, decodeType);
  });
}

// What completes an entry under the lock, once it is sure to be placed; false refuses the entry.
using CompleteEntry = std::function<bool(ChannelMapEntry&)>;

// The common steps of the additions other than ASCB-D, from the lock on.
bool AddSortAndBuild(ChannelMapEntry entry, std::int32_t decodeType, const CompleteEntry& complete = nullptr) {
  MutexLock lock(kMapMutex, kAddWait);
  if (!lock || !ChannelMapHasRoom()) return false;
  if (complete && !complete(entry)) return false;
  if (PlaceNewEntry(entry, decodeType) == 0) return false;
  SortChannelMap();
  BuildChannelGrid();
  return true;
}

// The steps before the lock: the flag, the default MAP name and the room check; false when full.
bool BeginAddition() {
  MapEditing.MapModifiedFlag = true;
  DefaultCurrentMapFileName();
  return !RefuseWhenFull();
}

// The decimal number typed (leading blanks allowed, held below 2^20), -1 when there is none.
std::int32_t ParseByteCount(std::string_view text) {
  std::int32_t bytes = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return -1;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    bytes = std::min(bytes * 10 + (text[i] - '0'), 1 << 20);
  }
  return bytes;
}

}  // namespace

bool AscbdWordCountIsAsked(const AscbdParameterToAdd& parameter) {
  return parameter.Words > 2 && ChannelMapPeers.byteCount != nullptr;
}

std::optional<std::int32_t> ChooseAscbdWordCount(const AscbdParameterToAdd& parameter) {
  const std::int32_t words = std::max(parameter.Words, 1);
  if (!AscbdWordCountIsAsked(parameter)) return words;
  const std::optional<std::string> typed = ChannelMapPeers.byteCount->AskBytesToCopy(parameter.Name, std::min(words, 1 << 20) * 4);
  if (!typed) return std::nullopt;
  const std::int32_t bytes = ParseByteCount(*typed);
  if (bytes < 0) return std::nullopt;
  // The formatter fetches at most 65,536 bytes of one parameter.
  return std::clamp(bytes, 4, 65536) / 4;
}

namespace {

// "instance, name" (as "%1d, %s" prints them), cut to the field, without a formatting pass for each of
// the thousands of entries of an Add Entire.
void SetInstanceName(char (&field)[sizeof(ChannelMapEntry::Name)], std::uint32_t instance, std::string_view name) {
  name = name.substr(0, name.find('\0'));
  char text[sizeof field + 16];
  char* end = std::to_chars(text, text + 12, static_cast<int>(instance)).ptr;
  *end++ = ',';
  *end++ = ' ';
  const std::size_t copied = std::min(name.size(), static_cast<std::size_t>(text + sizeof text - end));
  std::memcpy(end, name.data(), copied);
  SetFixedText(field, std::string_view(text, static_cast<std::size_t>(end - text) + copied));
}

}  // namespace

int AddAscbdParameterToMap(const AscbdParameterToAdd& parameter, std::int32_t words) {
  if (RefuseWhenFull()) return 0;
  MutexLock lock(kMapMutex, kAddWait);
  if (!lock) return 0;
  return AddAscbdParameterToHeldMap(parameter, words);
}

namespace {

// The ASCB-D fields of an entry that holds the defaults.
void ComposeAscbdEntry(ChannelMapEntry& entry, const AscbdParameterToAdd& parameter, std::int32_t words,
                       std::int32_t type) {
  entry.WordTemplate = 0;
  entry.SourceSize = parameter.Size;
  SetInstanceName(entry.Name, parameter.Instance, parameter.Name);
  SetFixedText(entry.Description, parameter.Description);
  entry.Offset = parameter.Offset;
  SetFixedText(entry.DataType, parameter.DataType);
  SetFixedText(entry.Units, parameter.Units);
  SetFixedText(entry.Group, parameter.GroupText);
  entry.Minimum = parameter.MinScale;
  entry.Maximum = parameter.MaxScale;
  entry.Resolution = parameter.Resolution;
  entry.Rate = parameter.BusRate;
  SetFixedText(entry.FullName, parameter.PathText);
  entry.Key[0] = parameter.FunctionId;
  entry.Key[1] = static_cast<std::int32_t>(parameter.Instance);
  entry.Key[2] = parameter.Channel;
  entry.Key[3] = parameter.FunctionParameterId;
  entry.SizeInWords = std::max(words, 1);
  entry.SourceKind = AscbdSourceKindOfType(type);
  if (type == static_cast<std::int32_t>(kPddTypeEnum) && ChannelMapPeers.enumStates) {
    entry.EnumReference = ChannelMapPeers.enumStates->FindEnumStateTexts(parameter.FunctionId, parameter.FunctionParameterId);
  }
}

}  // namespace

int AddAscbdParameterToHeldMap(const AscbdParameterToAdd& parameter, std::int32_t words) {
  DefaultCurrentMapFileName();
  const std::int32_t type = DataTypeCodeOf(parameter.DataType);
  // Made in its slot: an Add Entire writes thousands of these 496-byte records.
  return PlaceNewEntry([&](std::uint32_t channel) {
    ChannelMapEntry* entry = ChannelMap.AppendDefaults(type);
    if (entry == nullptr) return -1;
    ComposeAscbdEntry(*entry, parameter, words, type);
    entry->ChannelNumber = channel;
    return ChannelMap.Count() - 1;
  });
}

std::string_view Arinc429ChannelText(std::int32_t channel) {
  constexpr std::string_view kTexts[] = {"RX0", "RX1", "RX2", "RX3", "TX0", "TX1"};
  return (channel >= 0 && channel < 6) ? kTexts[channel] : "???";
}

std::string_view Arinc429FormatText(std::int32_t format) {
  constexpr std::string_view kTexts[] = {"ARINC-429  HEX19LS ", "ARINC-429  HEX19MS ", "ARINC-429  HEX32 ",
                                         "ARINC-429  BIN19LS ", "ARINC-429  BIN19MS ", "ARINC-429  BINARY32 ",
                                         "ARINC-429  ENG "};
  return (format >= 0 && format < 7) ? kTexts[format] : "ARINC-429  ?????? ";
}

std::uint32_t Arinc429WordTemplate(std::int32_t label, std::int32_t parityChoice) {
  std::uint32_t word = (static_cast<std::uint32_t>(label) & 0xFFFFFCFFu) | 0x60000000u;
  const std::uint32_t others = BitParity(word & 0x7FFFFFFFu);
  // Odd parity wants an odd number of ones in the whole word, even parity an even number.
  if (parityChoice == 0 || parityChoice == 1) {
    const bool setBit = (parityChoice == 0) ? others == 0 : others == 1;
    word = setBit ? (word | 0x80000000u) : (word & 0x7FFFFFFFu);
  }
  return word;
}

namespace {

// The rate multiple of a transmit word: its rate over the master rate of its transmit channel; nothing,
// after the message, when the channel has no master rate or no transmit words can be defined.
std::optional<std::uint32_t> TransmitRateMultiple(std::int32_t adapterId, std::uint32_t txChannel, double rateMs) {
  const Arinc429TxWords* tx = ChannelMapPeers.arinc429;
  const double masterRate = tx ? tx->TxMasterRate(static_cast<std::uint32_t>(adapterId), txChannel) : 0.0;
  if (!(masterRate > 0.0)) {
    AppDialogs().MessageBox(FormatText("Transmit channel TX%u of Kestrel-10 %d has no master rate. Set it under "
                                       "ARINC-429 Setup before adding transmit labels.",
                                       txChannel, adapterId),
                            "Corvexanth Bus Analyzer", DialogButtons::Ok, DialogIcon::Error);
    return std::nullopt;
  }
  return TruncSaturated<std::uint32_t>(rateMs / masterRate);
}

}  // namespace

bool AddArinc429ParameterToMap(std::int32_t adapterId, std::int32_t label, std::string_view description,
                               std::int32_t format, std::int32_t parityChoice, std::int32_t channel, double rateMs) {
  if (!BeginAddition()) return false;
  const std::string_view channelText = Arinc429ChannelText(channel);
  const std::uint32_t word = Arinc429WordTemplate(label, parityChoice);
  ChannelMapEntry entry = DefaultChannelMapEntry();
  const bool transmit = channel == 4 || channel == 5;
  const auto txChannel = static_cast<std::uint32_t>(channel - 4);
  std::optional<std::uint32_t> multiple;
  if (transmit) {
    multiple = TransmitRateMultiple(adapterId, txChannel, rateMs);
    if (!multiple) return false;
  }
  SetFixedText(entry.DataType, Arinc429FormatText(format));
  entry.SourceSize = 32;
  SetFixedText(entry.Name, FormatText(" A429:KS%3.3d:%s Label: %3.3o ", adapterId, channelText.data(), label));
  SetFixedText(entry.FullName, FormatText("Kestrel-10:%3.3d ARINC: %s  Label: %3.3o", adapterId, channelText.data(), label));
  SetFixedText(entry.Description, description);
  entry.Key[1] = adapterId;
  entry.Key[2] = channel;
  entry.Key[3] = label;
  entry.WordTemplate = static_cast<std::int32_t>(word);
  entry.Rate = rateMs;
  entry.SizeInWords = 1;
  SetFixedText(entry.Group, FormatText(" A429:KS%3.3d:%s", adapterId, channelText.data()));
  entry.SourceKind = kSourceArinc429 + format;
  if (!transmit) return AddSortAndBuild(entry, kSourceArinc429 + format);
  // The word is defined under the lock and only for an entry that is then placed: a wait that runs out or
  // a full map never leaves the adapter transmitting a word that no entry holds.
  bool noFreeSlot = false;
  const bool added = AddSortAndBuild(entry, kSourceArinc429 + format, [&](ChannelMapEntry& placed) {
    const std::optional<std::uint32_t> slot = ChannelMapPeers.arinc429->DefineArinc429TxWord(
        kNewArinc429TxSlot, txChannel, *multiple, word, static_cast<std::uint8_t>(adapterId));
    noFreeSlot = !slot;
    if (slot) placed.Key[0] = static_cast<std::int32_t>(*slot);
    return slot.has_value();
  });
  // No box while the map's mutex is held.
  if (noFreeSlot) ShowNoFreeTxSlot(adapterId, txChannel);
  return added;
}

bool AddArinc717ParameterToMap(std::string_view application, std::string_view group, std::string_view parameter,
                               const Arinc717ParameterRecord* record) {
  if (!BeginAddition()) return false;
  const std::string applicationText(application.substr(0, 127));
  const std::string groupText(group.substr(0, 127));
  const std::string parameterText(parameter.substr(0, 127));
  ChannelMapEntry entry = DefaultChannelMapEntry();
  entry.SourceSize = 32;
  SetFixedText(entry.Name, FormatText(" A717: %s", parameterText.c_str()));
  SetFixedText(entry.FullName, FormatText("%s\\%s\\%s", applicationText.c_str(), groupText.c_str(), parameterText.c_str())
                                   .substr(0, 146));
  entry.Key[1] = 0;
  entry.Key[2] = 0;
  entry.SizeInWords = 1;
  SetFixedText(entry.Group, "A717");
  entry.SourceKind = kSourceArinc717Entry;
  std::int32_t decodeType = 0;
  if (record) {
    SetFixedText(entry.Units, record->Units);
    SetFixedText(entry.DataType, record->DataType);
    // The spreadsheet gives a resolution only; the limits stay 0.
    entry.Resolution = record->Resolution;
    decodeType = kSourceArinc717;
  }
  return AddSortAndBuild(entry, decodeType);
}

bool AddAnalogChannelToMap(const AnalogChannelToAdd& channel) {
  if (!BeginAddition()) return false;
  ChannelMapEntry entry = DefaultChannelMapEntry();
  SetFixedText(entry.DataType, channel.DataType);
  entry.SourceSize = 32;
  SetFixedText(entry.Name, FormatText(" AIN:KS%3.3d: %1.1d %s ", channel.AdapterId, channel.InputChannel, channel.Name.c_str()));
  SetFixedText(entry.FullName,
               FormatText("Kestrel-10:%3.3d AIN%1.1d: %s ", channel.AdapterId, channel.InputChannel, channel.Name.c_str()));
  entry.Offset = channel.Offset;
  entry.Scale = channel.Scale;
  entry.Resolution = channel.Resolution;
  entry.Minimum = channel.Minimum;
  entry.Maximum = channel.Maximum;
  entry.Rate = channel.Rate;
  SetFixedText(entry.Description, channel.Description);
  SetFixedText(entry.Units, channel.Units);
  entry.SourceKind = kSourceAnalog;
  entry.Key[1] = channel.AdapterId;
  entry.Key[2] = channel.InputChannel;
  entry.SizeInWords = 1;
  SetFixedText(entry.Group, FormatText(" AIN:KS%3.3d:%1.1d %s", channel.AdapterId, channel.InputChannel, channel.Name.c_str()));
  return AddSortAndBuild(entry, kSourceAnalog);
}

bool AddAscbAbcParameterToMap(std::string_view side, std::string_view message, std::string_view variable,
                              const AbcVariableDefinition& definition) {
  constexpr std::string_view kTypeTexts[] = {"BNR", "INT", "SEMI", "2CMP", "BCD", "PACK", "ENUM"};
  if (!BeginAddition()) return false;
  ChannelMapEntry entry = DefaultChannelMapEntry();
  entry.Key[2] = definition.Bus;
  entry.Key[0] = definition.MessageId;
  entry.Key[3] = definition.MessageOffset;
  entry.Key[1] = definition.StartBit;
  entry.Resolution = definition.Resolution;
  entry.Offset = definition.Offset;
  SetFixedText(entry.Units, FixedText(definition.Units));
  entry.SourceSize = definition.BitCount;
  entry.TypeCode = definition.TypeCode;
  SetFixedText(entry.Group, "ASCB-ABC");
  SetFixedText(entry.Description, message);
  entry.SizeInWords = 1;
  if (definition.TypeCode >= 0 && definition.TypeCode < 7) SetFixedText(entry.DataType, kTypeTexts[definition.TypeCode]);
  const std::string joined = std::string(side) + "\\" + std::string(message) + "\\" + std::string(variable);
  SetFixedText(entry.Name, joined);
  SetFixedText(entry.FullName, std::string_view(joined).substr(0, 146));
  entry.SourceKind = kSourceAscbAbc + definition.TypeCode;
  return AddSortAndBuild(entry, kSourceAscbAbc);
}

}  // namespace cvx
