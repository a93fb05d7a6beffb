// Driving the ARINC-429 entry windows beside the main window in offscreen tests: an entry found by its
// channel and label, "Inspect" from its grid row's pop-up, and the add window opened from the tree.
#pragma once

#include <QMenu>
#include <QTableView>
#include <QTreeView>
#include <gtest/gtest.h>
#include <functional>
#include <string_view>

#include "arinc/AddARINC429Parameter.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "platform/ByteRecord.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/TreeViewSupport.h"
#include "ui/main/Main.h"
#include "ui/main/MainEditBinding.h"

namespace cvx::testing {

// The first entry of the channel (0..5) and label, -1 when there is none.
inline std::int32_t A429EntryOf(std::int32_t channel, std::int32_t label) {
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    if (ChannelMap.Entry(i).Key[2] == channel && ChannelMap.Entry(i).Key[3] == label) return i;
  }
  return -1;
}

// The entry the add window made: adapter, rate and description.
inline void ExpectAdded(std::int32_t adapter, std::int32_t channel, std::int32_t label, double rate,
                        std::string_view description) {
  const std::int32_t entry = A429EntryOf(channel, label);
  ASSERT_GE(entry, 0) << "channel " << channel << " label " << label;
  EXPECT_EQ(ChannelMap.Entry(entry).Key[1], adapter);
  EXPECT_EQ(ChannelMap.Entry(entry).Rate, rate);
  EXPECT_EQ(FixedText(ChannelMap.Entry(entry).Description), description);
}

// A right click on the entry's grid row, then "Inspect" from its pop-up.
inline void InspectEntry(std::int32_t entry) {
  MainForm->ShowChannelGrid();
  QTableView& grid = *MainForm->ChannelGrid;
  const QModelIndex index = grid.model()->index(ChannelGrid.FirstRowOfEntry(entry) - 1, 1);
  grid.scrollTo(index);
  emit grid.customContextMenuRequested(grid.visualRect(index).center());
  MainForm->Editing().PopupMenu1->hide();
  MainForm->Editing().Inspect1->trigger();
}

// Double-clicks the tree's "ARINC-429" root and runs the check from inside the modal add window's exec;
// whatever the check did, the window is closed after it. True when the window showed.
inline bool WithAddArinc429Window(const std::function<void(TAddARINC429Parameter&)>& check) {
  TAddARINC429Parameter& add = *AddARINC429Parameter;
  bool shown = false;
  WhenShown(&add, [&] {
    shown = true;
    check(add);
    if (add.isVisible()) add.reject();
  });
  emit MainForm->DataSourceTree->doubleClicked(
      ChildWithText(*MainForm->DataSourceTree->model(), {}, QStringLiteral("ARINC-429")));
  return shown && !add.isVisible();
}

}  // namespace cvx::testing
