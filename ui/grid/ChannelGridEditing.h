// The channel grid's editing commands without Qt: the right click's pop-up, Delete, Assign Contiguous
// Channels, Change Channel with its overlap check, and Inspect. Rows are grid rows (0 the title row); a
// row without an entry gives nothing to any of them. Every change is made under "MappedParametersMutex"
// (5,000 ms), after the boxes and dialogs. User-interface thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/tree/MapEditView.h"

namespace cvx {

enum class GridPopup {
  None,
  OneRow,       // PopupMenu1: "Inspect", "Change Channel", "Delete"
  SeveralRows,  // PopupMenu2: "Delete", "Assign Contiguous Channels"
};

// ChannelGridMouseDown with the right button on a row (0 outside the cells): SelectedGridRow, the row
// selected alone when it lies outside the selection, and the pop-up to open; none on an unoccupied row.
GridPopup ChannelGridMouseDown(int row, MapEditView& view);

// The entries shown on the rows, each once (a multi-word entry too), in row order.
std::vector<std::int32_t> EntriesOnRows(GridSelection rows);

// Each true when it changed the map (grid rebuilt, MapModifiedFlag set).
// The entries on the selected rows removed; also the Delete key's.
bool Delete1Click(MapEditView& view);
// The selected entries numbered on from the first one's channel (0 from row 1), each taking as many
// channel numbers as it has words; refused while blank rows show unoccupied channels.
bool AutoAssignChannels1Click(MapEditView& view);
// The channel of SelectedGridRow's entry, as the channel-number dialog accepted it.
bool ChangeChannel1Click(MapEditView& view);
// The inspector of SelectedGridRow's entry, through its hook; false when none opened.
bool Inspect1Click();

// The channel-number dialog's OK: the number typed for an entry and what it overlaps.
inline constexpr std::uint32_t kHighestChannelNumber = 268435455;  // x 8 still fits the ZEB record's DPADR
struct ChannelNumberCheck {
  enum class Outcome {
    KeepOpen,  // empty, not a number, or above kHighestChannelNumber: nothing changes
    Overlaps,  // the entry would cover channels of others: one warning per row, nothing changes
    Accepted,
  };
  Outcome outcome = Outcome::KeepOpen;
  std::uint32_t channel = 0;
  // The channel of every other entry's row in [channel, channel + the entry's words), in row order.
  std::vector<std::uint32_t> overlapped;
};
ChannelNumberCheck CheckChannelNumber(std::int32_t entry, std::string_view typed);

}  // namespace cvx
