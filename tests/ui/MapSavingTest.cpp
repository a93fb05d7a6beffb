#include "ui/grid/MapSaving.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/LastSettings.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

// An export that cannot be written (here a folder stands where the ZEB configuration goes) is named to
// the operator in one box; the MAP file itself is saved.
TEST(SaveMapFileAndExports, ExportsThatCannotBeWrittenAreNamedInOneBoxAfterTheSave) {
  testing::TempBaseFolder folder;
  testing::ScriptedDialogs dialogs;
  LastSettings = DefaultLastSettings();
  MapEditing = MapEditingState{};
  ClearChannelMap();
  MapEditing.MapModifiedFlag = true;
  const std::string map = folder.Root() + "/flight.map";
  std::filesystem::create_directories(folder.Root() + "/flight.cfg/inside");
  EXPECT_TRUE(SaveMapFileAndExports(map));
  EXPECT_FALSE(MapEditing.MapModifiedFlag);
  EXPECT_TRUE(std::filesystem::is_regular_file(map));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.Root() + "/flight_ABC.cfg"));
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].text,
            "The MAP file was saved, but these files made from it could not be written:\n" + folder.Root() +
                "/flight.cfg\n" + folder.Root() + "/flight_ZEB.csv");
  EXPECT_EQ(dialogs.Messages()[0].caption, "Corvexanth");
  EXPECT_EQ(dialogs.Messages()[0].icon, DialogIcon::Warning);

  std::filesystem::remove_all(folder.Root() + "/flight.cfg");
  EXPECT_TRUE(SaveMapFileAndExports(map));
  EXPECT_EQ(dialogs.Messages().size(), 1u);
}

}  // namespace
}  // namespace cvx
