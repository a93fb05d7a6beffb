/*
 * Holds the state behind the channel grid and answers queries on it: which entry, channel and
 * display row each grid row has, and the text of its cells. Build lays the channel map out row by
 * row, while PlaceEntry patches a single addition into the existing rows. Both record the map's
 * revision or entry count, which IsCurrent compares with the table to decide whether a rebuild is
 * needed. Rows past the stored ones are computed on demand by RowAt, so queries on any row go
 * through it or first establish that the row is stored. Column widths are worked out separately
 * from the display flags and the window size.
 */
#include "engine/channels/ChannelGrid.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/FormatText.h"
#include "engine/LastSettings.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/channels/ChannelMapPeers.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"

namespace cvx {

ChannelGridRows ChannelGrid;

std::string_view ChannelGridColumnTitle(GridColumn column) {
  constexpr std::string_view kTitles[kGridColumnKinds] = {"CHAN",  "Parameter Name", "Data Type",   "Units",
                                                          "Value", "Status",         "Group Status"};
  return kTitles[static_cast<int>(column)];
}

ChannelGridRows::ChannelGridRows() { FreeAllRows(); }

// Free rows past the stored part are made up from freeChannel_. With storedRows_ 6 and
// freeChannel_ 12, row 9 reports channel 12 + (9 - 6) = 15 and no entry.
ChannelGridRows::Row ChannelGridRows::RowAt(int row) const {
  if (row < storedRows_) return rows_[row];
  return Row{freeChannel_ + static_cast<std::uint32_t>(row - storedRows_), -1, 0, 0};
}

std::int32_t ChannelGridRows::EntryOfRow(int row) const {
  return (row > 0 && row < kChannelGridRowCount) ? RowAt(row).entry : -1;
}

// A row that has an entry is a stored row, because RowAt gives computed rows entry -1. That is why
// rows_ can be indexed directly once EntryOfRow has succeeded.
bool ChannelGridRows::IsFirstRowOfEntry(int row) const { return EntryOfRow(row) >= 0 && rows_[row].part == 0; }

std::uint32_t ChannelGridRows::ChannelOfRow(int row) const {
  return (row > 0 && row < kChannelGridRowCount) ? RowAt(row).channel : 0;
}

std::int32_t ChannelGridRows::DisplayRowOfRow(int row) const {
  return EntryOfRow(row) >= 0 ? rows_[row].displayRow : 0;
}

int ChannelGridRows::FirstRowOfEntry(std::int32_t entry) const {
  return (entry >= 0 && entry < kChannelMapCapacity) ? firstRow_[entry] : 0;
}

DisplayRows ChannelGridRows::EntryDisplayRows(std::int32_t entry) const {
  const int first = FirstRowOfEntry(entry);
  if (first == 0) return {};
  return {rows_[first].displayRow, rowCount_[entry]};
}

// The hint only moves forward between rebuilds, since PlaceEntry fills rows and never frees one;
// FreeAllRows and Build set it back to 1. Reaching storedRows_ means the first computed row is the
// free one.
int ChannelGridRows::FirstFreeRow() const {
  while (freeHint_ < storedRows_ && rows_[freeHint_].entry >= 0) ++freeHint_;
  return freeHint_ < kChannelGridRowCount ? freeHint_ : 0;
}

void ChannelGridRows::SetFreeRow(int row, std::uint32_t channel) { rows_[row] = Row{channel, -1, 0, 0}; }

void ChannelGridRows::StoreFreeRowsUpTo(int end) {
  // Both counters advance together, so a row's channel is the same before and after it is stored.
  // With storedRows_ 5 and freeChannel_ 9, row 7 shows 11; after storing up to 7 the pair is 7 and
  // 11, and row 7 still shows 11.
  for (; storedRows_ < end; ++storedRows_) SetFreeRow(storedRows_, freeChannel_++);
}

void ChannelGridRows::ZeroEntryRows() {
  firstRow_.ZeroFirst(static_cast<std::size_t>(entriesWritten_));
  rowCount_.ZeroFirst(static_cast<std::size_t>(entriesWritten_));
  entriesWritten_ = 0;
}

void ChannelGridRows::NoteEntryWritten(std::int32_t entry) { entriesWritten_ = std::max(entriesWritten_, entry + 1); }

// The stored rows are not cleared: no row from storedRows_ on is read, and each is written before
// storedRows_ passes it.
void ChannelGridRows::FreeAllRows() {
  storedRows_ = 1;
  freeChannel_ = 0;
  ZeroEntryRows();
  rowsUsed_ = 1;
  lastEntryRow_ = 0;
  freeHint_ = 1;
}

void ChannelGridRows::Reset(const ChannelMapTable& map) {
  FreeAllRows();
  // Free rows are what an empty map shows.
  builtRevision_ = map.Revision();
  entriesShown_ = 0;
  stale_ = map.Count() > 0;
}

// With blank rows on, a first entry on channel 3 of size 2 leaves rows 1 to 3 free with channels 0
// to 2 and takes rows 4 and 5 with channels 3 and 4; free rows after it continue at 5. Without
// blank rows the same entry takes rows 1 and 2.
void ChannelGridRows::Build(const ChannelMapTable& map, bool blankRows) {
  ZeroEntryRows();
  int row = 1;
  std::uint32_t next = 0;
  rowsUsed_ = 1;
  lastEntryRow_ = 0;
  for (std::int32_t i = 0; i < map.Count() && row < kChannelGridRowCount; ++i) {
    const ChannelMapEntry& entry = map.Entry(i);
    while (blankRows && row < kChannelGridRowCount && static_cast<std::uint32_t>(row - 1) < entry.ChannelNumber) {
      SetFreeRow(row++, next++);
    }
    if (row >= kChannelGridRowCount) break;
    const std::int32_t size = std::max(entry.SizeInWords, 1);
    firstRow_[i] = row;
    NoteEntryWritten(i);
    // An entry that runs past the last row is cut there, and rowCount_ holds only the rows that
    // fitted.
    for (std::int32_t k = 0; k < size && row < kChannelGridRowCount; ++k) {
      rows_[row] = Row{entry.ChannelNumber + static_cast<std::uint32_t>(k), i, k, rowsUsed_++};
      lastEntryRow_ = row++;
      ++rowCount_[i];
    }
    next = entry.ChannelNumber + static_cast<std::uint32_t>(size);
  }
  storedRows_ = row;
  freeChannel_ = next;
  freeHint_ = 1;
  builtRevision_ = map.Revision();
  entriesShown_ = map.Count();
  stale_ = false;
}

void ChannelGridRows::PlaceEntry(int row, std::int32_t entry, std::int32_t words) {
  // Row 0, which FirstFreeRow returns for a full grid, ends here. entriesShown_ then stays behind
  // the table's count, so IsCurrent is false until a build.
  if (row <= 0 || row >= kChannelGridRowCount || entry < 0 || entry >= kChannelMapCapacity) return;
  // An entry placed after every other keeps the rows exact; one placed into a gap moves the display rows
  // of all that follow, which the next build puts right.
  // The table already counts the new entry.
  ++entriesShown_;
  // Evaluated after the count is raised and before stale_ is written, as IsCurrent reads both.
  // Once the grid is stale, later additions cannot count as appended either, until Build clears
  // the flag.
  const bool appended = IsCurrent(ChannelMap) && row > lastEntryRow_;
  stale_ = !appended;
  // The rows must be stored before the next line reads the channel from rows_, and before the loop
  // tests them for entries.
  StoreFreeRowsUpTo(std::min(row + std::max(words, 1), kChannelGridRowCount));
  const std::uint32_t channel = rows_[row].channel;
  firstRow_[entry] = row;
  rowCount_[entry] = 0;
  NoteEntryWritten(entry);
  const std::int32_t size = std::max(words, 1);
  // Stops at the first occupied row, so an entry wider than its gap gets fewer rows than words.
  for (std::int32_t k = 0; k < size && row + k < kChannelGridRowCount && rows_[row + k].entry < 0; ++k) {
    rows_[row + k] = Row{channel + static_cast<std::uint32_t>(k), entry, k, appended ? rowsUsed_++ : 0};
    ++rowCount_[entry];
    if (appended) lastEntryRow_ = row + k;
  }
}

namespace {

// "[group] name", the name formats that show the group.
std::string WithGroup(std::string_view group, std::string_view name) {
  std::string text;
  text.reserve(group.size() + name.size() + 3);
  text.append("[").append(group).append("] ").append(name);
  return text;
}

}  // namespace

std::string ChannelGridRows::EntryCellText(const Row& row, GridColumn column) const {
  const ChannelMapEntry& entry = ChannelMap.Entry(row.entry);
  if (row.part > 0) {
    if (column == GridColumn::Name) return "| multi-word";
    if (column == GridColumn::DataType) return FormatText("|-- EXP of CHN: %d", static_cast<int>(entry.ChannelNumber));
    return " ";
  }
  switch (column) {
    case GridColumn::Name: {
      const std::string_view name = FixedText(entry.Name);
      const std::string_view fullName = FixedText(entry.FullName);
      switch (LastSettings.NameDisplayFormat) {
        case 1: return std::string(fullName);
        case 2: return WithGroup(FixedText(entry.Group), name);
        case 3: return WithGroup(FixedText(entry.Group), fullName);
        default: return std::string(name);
      }
    }
    case GridColumn::DataType: return std::string(FixedText(entry.DataType));
    case GridColumn::Units: return std::string(FixedText(entry.Units));
    default: return " ";
  }
}

std::string ChannelGridRows::CellText(int row, GridColumn column) const {
  if (row == 0) return std::string(ChannelGridColumnTitle(column));
  if (row < 0 || row >= kChannelGridRowCount) return {};
  const Row cell = RowAt(row);
  if (column == GridColumn::Channel) return FormatText("%u", cell.channel);
  if (cell.entry < 0) return " ";
  return EntryCellText(cell, column);
}

void RefreshEnumReferences() {
  EnumStateTables* tables = ChannelMapPeers.enumStates;
  if (!tables) return;
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    const ChannelMapEntry& entry = ChannelMap.Entry(i);
    // The decode type is compared only for ASCB-D entries; the others keep the reference they
    // have.
    if (SourceRangeOf(entry.SourceKind) != SourceRange::AscbD ||
        ChannelMap.DecodeItem(i).DecodeType != static_cast<std::int32_t>(kPddTypeEnum)) {
      continue;
    }
    ChannelMap.SetEnumReference(i, tables->FindEnumStateTexts(entry.Key[0], entry.Key[3]));
  }
}

void BuildChannelGrid() {
  // Done before Build, which records the table's revision after this pass has written to it.
  RefreshEnumReferences();
  ChannelGrid.Build(ChannelMap, (LastSettings.MiscFlags & kMiscInsertBlankRows) != 0);
}

void RefreshChannelNameColumn() {
  // Unlike BuildChannelGrid, this leaves the enumeration references as they are.
  if (!ChannelGrid.IsCurrent(ChannelMap)) ChannelGrid.Build(ChannelMap, (LastSettings.MiscFlags & kMiscInsertBlankRows) != 0);
}

bool InitializeChannelGrid() {
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(1000));
  if (!lock) return false;
  UpdateGridColumnNumbers();
  ChannelGrid.Reset(ChannelMap);
  return true;
}

// Example with all columns shown, scroll range 2000 and grid width 1500: the fixed widths add up
// to 650, the name gets 1486 - 650 = 836, and 14 pixels are spare. Two full rounds give each of
// the six growing columns 2, and the last 2 pixels go to name and data type, ending at 839 and
// 148.
ChannelGridColumnWidths ComputeChannelGridColumnWidths(std::uint32_t displayColumnFlags, int horizontalScrollRange,
                                                       int gridWidth) {
  // Indexed by GridColumn; the name column has no fixed width and no limit.
  constexpr std::array<int, kGridColumnKinds> kWidths = {50, 0, 145, 80, 175, 75, 125};
  constexpr std::array<int, kGridColumnKinds> kLimits = {50, 0, 195, 130, 225, 125, 175};
  constexpr std::array<GridColumn, 6> kGrowthOrder = {GridColumn::Name,  GridColumn::DataType,
                                                      GridColumn::Value, GridColumn::Units,
                                                      GridColumn::ParameterStatus, GridColumn::GroupStatus};
  const auto shown = [&](GridColumn column) {
    // Bit 0 of the flags stands for the name column and bit 5 for group status; the channel column
    // has no bit and is always shown.
    return column == GridColumn::Channel || ((displayColumnFlags >> (static_cast<int>(column) - 1)) & 1u) != 0;
  };
  ChannelGridColumnWidths widths{};
  int sum = 0;
  for (int c = 0; c < kGridColumnKinds; ++c) {
    if (c == static_cast<int>(GridColumn::Name) || !shown(static_cast<GridColumn>(c))) continue;
    widths[c] = kWidths[c];
    sum += widths[c];
  }
  const int name = static_cast<int>(GridColumn::Name);
  if (shown(GridColumn::Name)) {
    widths[name] = std::max(static_cast<int>(std::trunc(0.75 * horizontalScrollRange - 14)) - sum, 0);
    sum += widths[name];
  }
  int spare = gridWidth - sum;
  bool taken = true;
  // A round in which no column could grow ends the loop; without that test it would never finish
  // when the name is hidden and the rest are at their limits. A grid narrower than the sum skips
  // it, and nothing shrinks.
  while (spare > 0 && taken) {
    taken = false;
    for (const GridColumn column : kGrowthOrder) {
      const int c = static_cast<int>(column);
      if (spare == 0 || !shown(column) || (column != GridColumn::Name && widths[c] >= kLimits[c])) continue;
      ++widths[c];
      --spare;
      taken = true;
    }
  }
  return widths;
}

}  // namespace cvx
