/*
 * Turns clicked or selected grid rows into map entries and edits those entries. A right click
 * leaves its row in MapEditing.SelectedGridRow, which Change Channel and Inspect read later, while
 * Delete and Assign Contiguous Channels take the view's selected rows. The three editing commands
 * pass their change to EditMap, which sorts the map and rebuilds the grid before it lets go of the
 * mutex, and then has the view show the result. CheckChannelNumber only judges typed text against
 * the grid as built and changes nothing.
 */
#include "ui/grid/ChannelGridEditing.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "engine/LastSettings.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "ui/MainFormAccess.h"
#include "ui/WaitCursor.h"

namespace cvx {

namespace {

constexpr std::chrono::milliseconds kEditWait{5000};

bool IsChannelRowRange(GridSelection rows) { return rows.top >= 1 && rows.bottom >= 1; }

// At least 1 even for an entry with no size, so that the numbering loop, which steps its row by
// this count, moves on.
std::int32_t WordsOf(std::int32_t entry) { return std::max(ChannelMap.Entry(entry).SizeInWords, 1); }

// Runs the change with the hourglass under the mutex, then sorts, rebuilds and marks the map edited; false
// when the change made none or the mutex was not had in time.
template <typename Change>
bool EditMap(MapEditView& view, Change change) {
  {
    // The inner block ends before ShowChannelGrid, so the mutex and the hourglass are released
    // before the view is called.
    WaitCursor cursor;
    MutexLock lock("MappedParametersMutex", kEditWait);
    // The change runs only once the lock is held; when it returns false, the sort, the rebuild and
    // the modified flag are skipped.
    if (!lock || !change()) return false;
    SortChannelMap();
    BuildChannelGrid();
    MapEditing.MapModifiedFlag = true;
  }
  view.ShowChannelGrid();
  return true;
}

// The decimal number typed, nothing when the text is empty, holds another character or exceeds the
// highest channel number.
std::optional<std::uint32_t> ParseChannelNumber(std::string_view typed) {
  if (typed.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : typed) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so the 32-bit value cannot wrap: at most 268435455 * 10 + 9 =
    // 2684354559 is reached before the return. Leading zeros pass, "007" gives 7.
    if (value > kHighestChannelNumber) return std::nullopt;
  }
  return value;
}

}  // namespace

GridPopup ChannelGridMouseDown(int row, MapEditView& view) {
  if (row <= 0 || row >= kChannelGridRowCount) return GridPopup::None;
  // Set before the occupancy check, so a click on an unoccupied row moves it too, though no pop-up
  // opens.
  MapEditing.SelectedGridRow = row;
  GridSelection selection = view.SelectedGridRows();
  if (!selection.Contains(row)) {
    selection = {row, row};
    view.SelectGridRows(selection);
  }
  if (ChannelGrid.EntryOfRow(row) < 0) return GridPopup::None;
  return selection.top == selection.bottom ? GridPopup::OneRow : GridPopup::SeveralRows;
}

std::vector<std::int32_t> EntriesOnRows(GridSelection rows) {
  std::vector<std::int32_t> entries;
  // Indexed by entry, not by row: the later rows of a multi-word entry find it already marked.
  std::vector<bool> seen(static_cast<std::size_t>(kChannelMapCapacity), false);
  const int last = std::min(rows.bottom, kChannelGridRowCount - 1);
  for (int row = std::max(rows.top, 1); row <= last; ++row) {
    const std::int32_t entry = ChannelGrid.EntryOfRow(row);
    if (entry < 0 || seen[static_cast<std::size_t>(entry)]) continue;
    seen[static_cast<std::size_t>(entry)] = true;
    entries.push_back(entry);
  }
  return entries;
}

bool Delete1Click(MapEditView& view) {
  const GridSelection rows = view.SelectedGridRows();
  if (!IsChannelRowRange(rows)) return false;
  const std::vector<std::int32_t> entries = EntriesOnRows(rows);
  if (entries.empty()) return false;
  return EditMap(view, [&] { return DeleteMapEntries(entries); });
}

bool AutoAssignChannels1Click(MapEditView& view) {
  const GridSelection rows = view.SelectedGridRows();
  if (!IsChannelRowRange(rows)) return false;
  if ((LastSettings.MiscFlags & kMiscInsertBlankRows) != 0) {
    AppDialogs().MessageBox("Feature not available when option is set to show unoccupied channels.", "Corvexanth",
                            DialogButtons::Ok, DialogIcon::Error);
    return false;
  }
  // A selection that begins on a continuation row begins with its entry.
  int row = rows.top;
  if (const std::int32_t entry = ChannelGrid.EntryOfRow(row); entry >= 0) row = ChannelGrid.FirstRowOfEntry(entry);
  // Taken before the loop overwrites any channel number, as the first entry's own channel is the
  // starting point.
  std::uint32_t channel = row == 1 ? 0 : ChannelGrid.ChannelOfRow(row);
  return EditMap(view, [&] {
    bool numbered = false;
    while (row <= rows.bottom && row < kChannelGridRowCount) {
      const std::int32_t entry = ChannelGrid.EntryOfRow(row);
      if (entry < 0) {
        ++row;
        continue;
      }
      // Row and channel advance together by the entry's words: from channel 10, entries of 2, 1
      // and 4 words get 10, 12 and 13. The loop relies on the grid's rows staying as built until
      // EditMap rebuilds them. An entry that begins inside the selection is numbered whole, even
      // when its last rows lie below it.
      const std::int32_t words = WordsOf(entry);
      ChannelMap.EditEntry(entry).ChannelNumber = channel;
      channel += static_cast<std::uint32_t>(words);
      row += words;
      numbered = true;
    }
    return numbered;
  });
}

bool ChangeChannel1Click(MapEditView& view) {
  const std::int32_t entry = ChannelGrid.EntryOfRow(MapEditing.SelectedGridRow);
  ChannelNumberPrompt* prompt = WindowCommands.channelNumber;
  if (entry < 0 || prompt == nullptr) return false;
  // From the entry's own channel, whichever of its rows was clicked.
  const std::optional<std::uint32_t> channel = prompt->AskChannelNumber(entry, ChannelMap.Entry(entry).ChannelNumber);
  if (!channel) return false;
  return EditMap(view, [&] {
    ChannelMap.EditEntry(entry).ChannelNumber = *channel;
    return true;
  });
}

bool Inspect1Click() {
  if (ChannelGrid.EntryOfRow(MapEditing.SelectedGridRow) < 0 || WindowCommands.inspectorGadget == nullptr) return false;
  WindowCommands.inspectorGadget();
  return true;
}

ChannelNumberCheck CheckChannelNumber(std::int32_t entry, std::string_view typed) {
  ChannelNumberCheck check;
  const std::optional<std::uint32_t> channel = ParseChannelNumber(typed);
  if (!channel) return check;
  check.channel = *channel;
  check.outcome = ChannelNumberCheck::Outcome::Accepted;
  // An entry outside the map has no size to compare, so its number is accepted without the overlap
  // search.
  if (entry < 0 || entry >= ChannelMap.Count()) return check;
  // Every other entry's rows count, also those after blank rows.
  const std::uint64_t end = std::uint64_t{*channel} + static_cast<std::uint64_t>(WordsOf(entry));
  for (int row = 1; row < kChannelGridRowCount; ++row) {
    const std::int32_t other = ChannelGrid.EntryOfRow(row);
    if (other < 0 || other == entry) continue;
    const std::uint32_t c = ChannelGrid.ChannelOfRow(row);
    // The end is exclusive: 3 words at channel 20 give end 23, so other entries' rows on 20 and 22
    // are listed, those on 19 and 23 are not.
    if (c >= *channel && c < end) check.overlapped.push_back(c);
  }
  if (!check.overlapped.empty()) check.outcome = ChannelNumberCheck::Outcome::Overlaps;
  return check;
}

}  // namespace cvx
