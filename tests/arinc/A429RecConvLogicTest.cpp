// The conversion window's logic apart from its widgets: the controls' rules, the stored settings and the
// browse requests.
#include "arinc/A429RecConvLogic.h"

#include <gtest/gtest.h>

#include "engine/FolderTree.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

TEST(A429RecConvLogic, EquipIdEditsFollowTheChannelAndTheCheckBoxesExcludeEachOther) {
  EXPECT_EQ(EquipIdEditsEnabled(2), (std::array<bool, 4>{false, false, true, false}));
  EXPECT_EQ(EquipIdEditsEnabled(kA429AllChannels), (std::array<bool, 4>{true, true, true, true}));

  A429RecConvControls controls;
  controls.addAll = true;
  controls.prompt = true;
  PromptCheckBoxClick(controls);
  EXPECT_FALSE(controls.addAll);
  controls.addAll = true;
  AddCheckBoxClick(controls);
  EXPECT_FALSE(controls.prompt);
  // Clearing one leaves the other as it is.
  controls.addAll = false;
  controls.prompt = true;
  AddCheckBoxClick(controls);
  EXPECT_TRUE(controls.prompt);
}

TEST(A429RecConvLogic, SettingsRoundTripUnderA429Rec) {
  MemoryRegistryStore store;
  A429RecConvControls saved;
  saved.channel = 3;
  saved.equipIds = {"0A1", "002", "3", "FFFF"};
  saved.prompt = true;
  saved.maxSizeSelect = kA429NoSizeLimit;
  saved.maxSegSize = "7";
  saved.configFile = "/data/defs.xlsx";
  saved.inputFile = "/data/rec.01";
  saved.outputFile = "/data/out.csv";
  SaveA429RecConvSettings(store, saved);
  EXPECT_EQ(store.ReadString("A429Rec", "Ch3EquipId"), "FFFF");
  EXPECT_EQ(store.ReadString("A429Rec", "Channel"), "3");
  A429RecConvControls loaded;
  LoadA429RecConvSettings(store, loaded);
  EXPECT_EQ(loaded.channel, 3);
  EXPECT_EQ(loaded.equipIds, saved.equipIds);
  EXPECT_TRUE(loaded.prompt);
  EXPECT_FALSE(loaded.addAll);
  EXPECT_EQ(loaded.maxSizeSelect, kA429NoSizeLimit);
  EXPECT_EQ(loaded.maxSegSize, "7");
  EXPECT_EQ(loaded.configFile, saved.configFile);
  EXPECT_EQ(loaded.inputFile, saved.inputFile);
  EXPECT_EQ(loaded.outputFile, saved.outputFile);
}

TEST(A429RecConvLogic, StoredValuesThatDoNotFitKeepTheControls) {
  MemoryRegistryStore store;
  for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Ch0EquipId", ""}, {"MaxSegSize", ""}, {"PromptCheckBox", "yes"}, {"AddCheckBox", "2"},
           {"Channel", "5"}, {"MaxSizeSelect", "x"}}) {
    ASSERT_TRUE(store.WriteString("A429Rec", name, value));
  }
  A429RecConvControls loaded;
  LoadA429RecConvSettings(store, loaded);
  const A429RecConvControls defaults;
  EXPECT_EQ(loaded.equipIds, defaults.equipIds);
  EXPECT_EQ(loaded.maxSegSize, "20");
  EXPECT_FALSE(loaded.prompt);
  EXPECT_FALSE(loaded.addAll);
  EXPECT_EQ(loaded.channel, kA429AllChannels);
  EXPECT_EQ(loaded.maxSizeSelect, kA429SizeInMb);
}

TEST(A429RecConvLogic, BrowseRequestsStartInTheirFolders) {
  testing::TempBaseFolder folder;
  EXPECT_EQ(ConfigBrowseRequest().filter, "Excel Files|*.xls;*.xlsx|All Files|*");
  const FileDialogRequest input = InputBrowseRequest();
  EXPECT_EQ(input.filter, "Recording Files|*.01|All Files|*");
  EXPECT_EQ(input.initialFolder, Paths.recordingsFolder);
  const FileDialogRequest output = OutputBrowseRequest();
  EXPECT_EQ(output.filter, "CSV Files|*.csv|All Files|*");
  EXPECT_EQ(output.defaultExtension, "csv");
  EXPECT_EQ(output.initialFolder, Paths.outputFolder);
}

}  // namespace
}  // namespace cvx
