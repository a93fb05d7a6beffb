// The channel map: the parameters the operator watches, each at a channel number, with their decode
// items and status-error counters; its defaults, the five additions (one per source kind), delete and
// sort. What MAP files store (MapFile.h), what the exports write (MapExports.h) and what the grid and
// the formatter show (ChannelGrid.h).
//
// Concurrency: the table, its decode items and counters are shared with the formatter and the readers;
// every change is made under "MappedParametersMutex". The additions and ClearStatusErrorCounts take it
// themselves; ClearChannelMap, DeleteMapEntry and SortChannelMap rely on their callers. Every operation
// runs on the user-interface thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/ZeroedTable.h"
#include "engine/abc/AbcVariableDefinition.h"
#include "engine/channels/ChannelDecode.h"

namespace cvx {

#pragma pack(push, 1)
// One channel. Texts are NUL-terminated inside their fields, except a description of exactly 100
// characters that came from a file: read every field bounded (FixedText).
struct ChannelMapEntry {
  std::int32_t WordTemplate;  // ARINC-429: the label word sent or expected
  std::int32_t SourceSize;    // bytes for Binary, Text and Bitfield parameters, else bits
  char Name[50];
  char Description[100];
  std::uint8_t Padding158[2];
  double Offset;
  double Scale;
  char DataType[50];
  char Units[16];
  char Group[30];
  std::int32_t SourceKind;  // see ChannelDecode.h: below 100 ASCB-D (its integer display format), ...
  std::int32_t Reserved;
  double Minimum;
  double Maximum;
  double Resolution;
  double Rate;  // ms
  // ASCB-D: function id, instance, channel, parameter id. ARINC-429: transmit slot, adapter, channel
  // 0..5, label. Analog: -, adapter, input channel, -. ASCB-A/B/C: message id, start bit, bus, offset.
  std::int32_t Key[4];
  std::int32_t SizeInWords;  // grid rows the entry takes
  std::uint32_t ChannelNumber;
  char FullName[148];
  // ASCB-A/B/C: the type code; ASCB-D and analog: the last raw value, written by the formatter.
  std::int32_t TypeCode;
  // A reference to the state texts of an ASCB-D Enum parameter (ChannelMapPeers.h); run-time only.
  std::int32_t EnumReference;
  std::uint8_t Padding492[4];
};
#pragma pack(pop)

static_assert(sizeof(ChannelMapEntry) == 496);
static_assert(offsetof(ChannelMapEntry, SourceSize) == 4);
static_assert(offsetof(ChannelMapEntry, Name) == 8);
static_assert(offsetof(ChannelMapEntry, Description) == 58);
static_assert(offsetof(ChannelMapEntry, Padding158) == 158);
static_assert(offsetof(ChannelMapEntry, Offset) == 160);
static_assert(offsetof(ChannelMapEntry, Scale) == 168);
static_assert(offsetof(ChannelMapEntry, DataType) == 176);
static_assert(offsetof(ChannelMapEntry, Units) == 226);
static_assert(offsetof(ChannelMapEntry, Group) == 242);
static_assert(offsetof(ChannelMapEntry, SourceKind) == 272);
static_assert(offsetof(ChannelMapEntry, Reserved) == 276);
static_assert(offsetof(ChannelMapEntry, Minimum) == 280);
static_assert(offsetof(ChannelMapEntry, Maximum) == 288);
static_assert(offsetof(ChannelMapEntry, Resolution) == 296);
static_assert(offsetof(ChannelMapEntry, Rate) == 304);
static_assert(offsetof(ChannelMapEntry, Key) == 312);
static_assert(offsetof(ChannelMapEntry, SizeInWords) == 328);
static_assert(offsetof(ChannelMapEntry, ChannelNumber) == 332);
static_assert(offsetof(ChannelMapEntry, FullName) == 336);
static_assert(offsetof(ChannelMapEntry, TypeCode) == 484);
static_assert(offsetof(ChannelMapEntry, EnumReference) == 488);
static_assert(offsetof(ChannelMapEntry, Padding492) == 492);

// Entries, decode items and status-error counters alike.
inline constexpr std::int32_t kChannelMapCapacity = 16386;
inline constexpr std::uint32_t kUnassignedChannel = 0x1FFFFFFF;

// Texts " ", numbers 0, keys -1, size 0, channel unassigned.
ChannelMapEntry DefaultChannelMapEntry();

// The table. Its storage is reserved once, when the program starts, and takes memory only as slots come
// into use: a slot never used since the last clear is read as the defaults without being stored.
class ChannelMapTable {
 public:
  ChannelMapTable();

  std::int32_t Count() const { return count_; }
  // Any slot below kChannelMapCapacity; those from Count() on hold the defaults.
  const ChannelMapEntry& Entry(std::int32_t index) const {
    return index < prepared_ ? entries_[static_cast<std::size_t>(index)] : kDefaultEntry;
  }
  // For an edit of an entry below Count() that may change its place or rows (channel number, size): the
  // next sort checks the order from here on and the grid is rebuilt.
  ChannelMapEntry& EditEntry(std::int32_t index);
  // Fields refreshed on every pass or grid build, which change neither order nor rows.
  void SetRawWord(std::int32_t index, std::int32_t word) { Stored(index).TypeCode = word; }
  void SetEnumReference(std::int32_t index, std::int32_t reference) { Stored(index).EnumReference = reference; }

  ChannelDecodeItem& DecodeItem(std::int32_t index) {
    Prepare(index);
    return items_[static_cast<std::size_t>(index)];
  }
  const ChannelDecodeItem& DecodeItem(std::int32_t index) const {
    return index < prepared_ ? items_[static_cast<std::size_t>(index)] : kUnboundItem;
  }
  // Zero is a counter's default, so counters need no preparing.
  std::uint32_t& StatusErrorCounter(std::int32_t index) { return counters_[static_cast<std::size_t>(index)]; }
  std::uint32_t StatusErrorCounter(std::int32_t index) const { return counters_[static_cast<std::size_t>(index)]; }
  // Every slot's counter to 0.
  void ZeroStatusErrorCounters() { counters_.Zero(); }

  // Changes whenever entries are removed, replaced, edited or reordered (not when one is appended): the
  // grid rebuilds its rows when it differs from the one they were built from.
  std::uint64_t Revision() const { return revision_; }

  // Every slot back to its defaults, decode items unbound, counters 0; the slots used keep their memory
  // for the next additions.
  void Clear();
  // Puts the entry into the next slot with an unbound decode item of that type and counter 0; its
  // index, or -1 when the table is full.
  std::int32_t Append(const ChannelMapEntry& entry, std::int32_t decodeType);
  // The same with the defaults, the slot given to be filled in at once, before the table is sorted or
  // read; null when the table is full.
  ChannelMapEntry* AppendDefaults(std::int32_t decodeType);
  // Moves every later entry, with its decode item and counter, down by one; false for an index outside
  // 0..Count()-1.
  bool Remove(std::int32_t index);
  // Removes the entries at these indexes (any order; repeats and indexes outside the map are ignored) in
  // one pass, the others keeping their order, decode items and counters; the number removed.
  std::int32_t RemoveEach(std::span<const std::int32_t> indexes);
  // Orders the entries by channel number, unsigned, ascending; equal numbers keep their order and each
  // entry's decode item and counter move with it. True when the order changed. Entries appended after
  // the last sort cost only their own comparisons when they already come last.
  bool SortByChannel();

  // Counted with the per-entry counters by the formatter.
  std::atomic<std::uint64_t> TotalStatusErrorCount{0};

 private:
  static const ChannelMapEntry kDefaultEntry;
  static const ChannelDecodeItem kUnboundItem;

  // Stores the defaults in every slot up to this one that has not been stored since the last clear.
  void Prepare(std::int32_t index);
  // The next slot, with its decode item and counter, for the caller to write whole; null when full.
  ChannelMapEntry* NextSlot(std::int32_t decodeType);
  ChannelMapEntry& Stored(std::int32_t index) {
    Prepare(index);
    return entries_[static_cast<std::size_t>(index)];
  }
  void ApplyOrder(const std::int32_t* order);

  ZeroedArray<ChannelMapEntry> entries_;
  ZeroedArray<ChannelDecodeItem> items_;
  ZeroedArray<std::uint32_t> counters_;
  std::int32_t count_ = 0;
  // Slots [0, prepared_) are stored: those from count_ on hold the defaults. The others are untouched
  // zero pages.
  std::int32_t prepared_ = 0;
  // Entries [0, orderedCount_) are known to be in channel order.
  std::int32_t orderedCount_ = 0;
  std::uint64_t revision_ = 0;
};

extern ChannelMapTable ChannelMap;

// The ASCB-D tree parameter being added: the leaf's record, the main window's key of the selection
// and the group text it shows for the application.
struct AscbdParameterToAdd {
  std::int32_t Size = 0;  // bytes for Binary, Text and Bitfield, else bits
  std::string Name;
  std::string Description;
  double Offset = 0;
  std::string DataType;
  std::string Units;
  double MinScale = 0;
  double MaxScale = 0;
  double Resolution = 0;
  double BusRate = 0;  // ms
  std::int32_t Words = 1;
  // "function\application\group\parameter".
  std::string PathText;
  std::int32_t FunctionId = 0;
  std::int32_t Channel = 0;
  std::int32_t FunctionParameterId = 0;
  std::uint32_t Instance = 0;
  std::string GroupText;
};

struct AnalogChannelToAdd {
  std::int32_t AdapterId = 0;
  std::int32_t InputChannel = 0;
  std::string Name;
  std::string Description;
  std::string DataType;
  std::string Units;
  double Offset = 0;
  double Scale = 0;
  double Resolution = 0;
  double Minimum = 0;
  double Maximum = 0;
  double Rate = 0;
};

// The spreadsheet's data for an ARINC-717 parameter.
struct Arinc717ParameterRecord {
  double Resolution = 0;
  std::string Units;
  std::string DataType;
};

// Sets CurrentMapFileName to the CONFIG folder + "Default_Data_MAP.map" when it is empty.
void DefaultCurrentMapFileName();

// True while the grid shows a free row and the table has a free slot.
bool ChannelMapHasRoom();

// Defaults on every slot, count 0. Takes no lock: the caller holds the mutex or runs before the threads.
void ClearChannelMap();

// The number of words an ASCB-D parameter takes: its own word count, or for more than 2 words the byte
// count the operator enters in the byte-count prompt (at least 4, at most 65,536 bytes) divided by 4.
// Nothing when the prompt is closed or holds no number. Asks modally: call before taking the mutex.
std::optional<std::int32_t> ChooseAscbdWordCount(const AscbdParameterToAdd& parameter);
// True when ChooseAscbdWordCount asks: a caller holding the mutex lets it go first.
bool AscbdWordCountIsAsked(const AscbdParameterToAdd& parameter);

// The additions: each fills a cleared slot at the channel of the first free grid row and sets
// MapModifiedFlag. When the display is full they show "Parameter display is full" and add nothing; that
// message comes before the mutex is taken, so a caller that holds the mutex checks ChannelMapHasRoom()
// first. A mutex wait that times out (1,000 ms) adds nothing.
//
// ASCB-D: the grid row used, 0 when nothing was added. Sorting and the grid are left to the caller.
int AddAscbdParameterToMap(const AscbdParameterToAdd& parameter, std::int32_t words);
// The same for a caller that holds the mutex across many additions and checked ChannelMapHasRoom()
// first: it shows nothing, and gives 0 when there was no room after all.
int AddAscbdParameterToHeldMap(const AscbdParameterToAdd& parameter, std::int32_t words);
// The others sort the map and rebuild the grid; true when the entry was added. A transmit label (channel
// 4 or 5) is defined on its adapter under the lock and only once the entry is sure to be placed, so a
// wait that runs out or a full map defines nothing; it is refused with a message when its transmit
// channel has no master rate (before the lock) or no free slot (after it).
bool AddArinc429ParameterToMap(std::int32_t adapterId, std::int32_t label, std::string_view description,
                               std::int32_t format, std::int32_t parityChoice, std::int32_t channel, double rateMs);
bool AddArinc717ParameterToMap(std::string_view application, std::string_view group, std::string_view parameter,
                               const Arinc717ParameterRecord* record);
bool AddAnalogChannelToMap(const AnalogChannelToAdd& channel);
bool AddAscbAbcParameterToMap(std::string_view side, std::string_view message, std::string_view variable,
                              const AbcVariableDefinition& definition);

// Removes an entry, then sorts and rebuilds the grid; false (nothing changed) for an index outside the
// map. The caller holds the mutex.
bool DeleteMapEntry(std::int32_t index);
// Removes several entries at once (ChannelMapTable::RemoveEach), then sorts and rebuilds the grid; false
// when none of them was in the map. The caller holds the mutex.
bool DeleteMapEntries(std::span<const std::int32_t> indexes);

// Orders the entries by channel number (ChannelMapTable::SortByChannel). The caller holds the mutex.
void SortChannelMap();

// Zeroes every status-error counter and the total, under the mutex (5,000 ms); false on a time-out.
bool ClearStatusErrorCounts();

// The ARINC-429 texts of a channel 0..5 and of a display format 0..6.
std::string_view Arinc429ChannelText(std::int32_t channel);
std::string_view Arinc429FormatText(std::int32_t format);
// The label word with SDI cleared, SSM 3 and the parity bit set for parity choice 0 (odd) or 1 (even).
std::uint32_t Arinc429WordTemplate(std::int32_t label, std::int32_t parityChoice);

}  // namespace cvx
