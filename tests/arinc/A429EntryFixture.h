// What the ARINC-429 entry window tests share: an empty map and grid, default settings with a 10 ms master
// rate on transmit channel 0 of adapter 17 (none on channel 1), an empty label table, the real transmit
// words and scripted dialogs.
#pragma once

#include <gtest/gtest.h>

#include "arinc/A429TransmitWords.h"
#include "arinc/Arinc429Settings.h"
#include "engine/A429LabelTable.h"
#include "engine/LastSettings.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

inline constexpr int kEntryAdapter = 17;

class A429EntryTest : public ::testing::Test {
 protected:
  A429EntryTest() {
    AdapterLink.Reset();
    A429Settings.SetDefaultSettings();
    A429AdapterSettings settings = A429Settings.Adapter(kEntryAdapter);
    settings.Tx[0].MasterRateMs = 10.0;
    settings.Tx[1].MasterRateMs = 0.0;
    A429Settings.StoreAdapter(kEntryAdapter, settings);
    A429Settings.ClearSlotCounters();
    A429LabelTable.Clear();
    LastSettings = DefaultLastSettings();
    UpdateGridColumnNumbers();
    MapEditing = MapEditingState{};
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    ChannelMapPeers.arinc429 = &Arinc429Transmit;
  }
  ~A429EntryTest() override {
    ChannelMapPeers = ChannelMapPeerSet{};
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    A429LabelTable.Clear();
    A429Settings.SetDefaultSettings();
    AdapterLink.Reset();
  }

  // The texts of the boxes shown from the first one on.
  std::vector<std::string> Messages(std::size_t first = 0) const {
    std::vector<std::string> texts;
    const std::vector<ShownMessage> shown = dialogs_.Messages();
    for (std::size_t i = first; i < shown.size(); ++i) texts.push_back(shown[i].text);
    return texts;
  }

  TempBaseFolder base_;
  ScriptedDialogs dialogs_;
};

}  // namespace cvx::testing
