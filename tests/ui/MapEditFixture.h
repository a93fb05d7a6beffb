// What the channel-map editing tests share: a fresh base folder, default settings, an empty map and grid,
// scripted dialogs, a recording stand-in for the main window's view, and maps built of entries whose
// channels and word counts a test names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/LastSettings.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "ui/MainFormAccess.h"
#include "ui/tree/MapEditView.h"

namespace cvx::testing {

class RecordingMapEditView final : public MapEditView {
 public:
  void ShowChannelGrid() override { ++shown; }
  int VisibleGridRows() const override { return visibleRows; }
  void SetGridTopRow(int row) override { topRows.push_back(row); }
  GridSelection SelectedGridRows() const override { return selection; }
  void SelectGridRows(GridSelection rows) override { selection = rows; }
  bool IsTreeNodeExpanded(NodeHandle node) const override { return expanded.count(node) != 0; }
  void SetSelectedParameter(const AscbdSelection& chosen) override { selectedPaths.push_back(chosen.path); }

  int shown = 0;
  int visibleRows = 20;
  std::vector<int> topRows;
  GridSelection selection;
  std::set<NodeHandle> expanded;
  std::vector<std::string> selectedPaths;
};

// One-word entries on channels 0 to count - 1 appended to the map, and the grid built (a map near full).
inline void AppendOneWordEntries(std::uint32_t count) {
  for (std::uint32_t channel = 0; channel < count; ++channel) {
    ChannelMapEntry entry = DefaultChannelMapEntry();
    entry.ChannelNumber = channel;
    entry.SizeInWords = 1;
    ChannelMap.Append(entry, 0);
  }
  BuildChannelGrid();
}

class MapEditTest : public ::testing::Test {
 protected:
  MapEditTest() {
    LastSettings = DefaultLastSettings();
    UpdateGridColumnNumbers();
    MapEditing = MapEditingState{};
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
  }
  ~MapEditTest() override {
    WindowCommands = CrossWindowCommands{};
    ChannelMapPeers = ChannelMapPeerSet{};
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
  }

  // Entries "E0", "E1", ... at the channels with the word counts given, sorted and shown.
  static void MapOf(const std::vector<std::pair<std::uint32_t, std::int32_t>>& entries) {
    ClearChannelMap();
    int n = 0;
    for (const auto& [channel, words] : entries) {
      ChannelMapEntry entry = DefaultChannelMapEntry();
      SetFixedText(entry.Name, "E" + std::to_string(n++));
      entry.SourceKind = 2;
      entry.ChannelNumber = channel;
      entry.SizeInWords = words;
      ChannelMap.Append(entry, 0);
    }
    SortChannelMap();
    BuildChannelGrid();
  }
  // The channel of each entry, by name, in table order: "E0@0", ...
  static std::vector<std::string> Channels() {
    std::vector<std::string> channels;
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
      const ChannelMapEntry& entry = ChannelMap.Entry(i);
      channels.push_back(std::string(FixedText(entry.Name)) + "@" + std::to_string(entry.ChannelNumber));
    }
    return channels;
  }

  TempBaseFolder folder_;
  ScriptedDialogs dialogs_;
  RecordingMapEditView view_;
};

}  // namespace cvx::testing
