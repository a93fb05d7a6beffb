// The receive set-up's core on the demo workspace, as its headless tests start: a fresh base folder made
// by the demo's builder, the settings loaded from it, the tree's roots and the enumeration tables, and
// adapter 17 live.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/abc/AbcDefinition.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "rxsetup/ConfigBusReaderCore.h"
#include "tests/rxsetup/DemoWorkspace.h"
#include "tests/rxsetup/FakeMainForm.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/EnumStateLists.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kLoopback = 0x7F000000;

inline Bytes RecordBytes(const LastSettingsRecord& record) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  return Bytes(bytes, bytes + sizeof record);
}

// An adapter that has just sent its status from 127.0.0.id.
inline void MakeLive(int id) {
  const Bytes status(sizeof(AdapterStatusRecord), 0);
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(kLoopback | static_cast<std::uint32_t>(id), status));
}

// The demo's base folder, made by its builder, with the folder tree's paths on it.
class DemoWorkspace {
 public:
  DemoWorkspace() {
    EXPECT_TRUE(MakeDemoWorkspace(folder_.Base()));
    CreateFolderTree();
  }

 private:
  TempBaseFolder folder_{false};
};

class ReceiveSetupFixture : public ::testing::Test {
 protected:
  ReceiveSetupFixture() {
    config_ = Paths.configFolder;
    demoSettings_ = ReadFileBytes(Paths.settingsFile);
    ResetRunControlState();
    AdapterLink.Reset();
    MapEditing = MapEditingState{};
    PddReceive = PddReceiveState{};
    PlaybackPositions.Clear();
    InstallEnumStateLists();
    BuildDataSourceRoots();
    LoadLastSettings();
    MakeLive(17);
  }
  ~ReceiveSetupFixture() override {
    PlaybackFileHandle.Close();
    CloseEscapeDatabase();
    FreeEnumStateLists();
    AbcDefinitions.Clear();
    ClearChannelMap();
    AdapterLink.Reset();
    ResetRunControlState();
  }

  // A fresh showing, as Setup opens the dialog: the settings loaded and the dialog activated.
  void Open() {
    core_.LoadFormFromSettings(false);
    core_.ConfigASCBDFormCreate();
  }
  std::string Demo(const char* name) const { return config_ + name; }
  std::string Flight() const { return Paths.recordingsFolder + "Demo_Flight.01"; }
  std::vector<std::string> Shown() const { return ShownTexts(dialogs_); }

  DemoWorkspace demo_;
  ScriptedDialogs dialogs_;
  FakeMainForm main_;
  ConfigBusReaderCore core_{main_};
  std::string config_;
  Bytes demoSettings_;
};

}  // namespace cvx::testing
