// Config OK with the MAP field emptied after a MAP was in use: the map goes with its file name, so the ZEB
// upload that is still checked finds no map, says so and writes nothing over the last MAP or its exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "engine/channels/MapExports.h"
#include "tests/rxsetup/ReceiveSetupFixture.h"

namespace cvx::testing {
namespace {

using ConfigOkWithoutMapTest = ReceiveSetupFixture;

TEST_F(ConfigOkWithoutMapTest, AnEmptiedMapFieldLeavesTheLastMapAndItsExportsUntouched) {
  const std::string map = Demo("Demo.map");
  const Bytes mapBytes = ReadFileBytes(map);
  Open();
  core_.Controls().ConfigMappingFile = map;
  ASSERT_TRUE(core_.ConfigOkBtnClick());
  ASSERT_GT(ChannelMap.Count(), 0);
  const MapExportPaths exports = ExportPathsFor(map);
  const std::vector<std::string> outputs = {exports.listing, exports.zebConfig, exports.zebText, exports.abcConfig,
                                            exports.abcText};

  Open();
  ReceiveSetupControls& controls = core_.Controls();
  controls.ConfigMappingFile.clear();
  controls.AutoFTPZEBCheckBox1 = true;
  const std::size_t shown = dialogs_.Messages().size();
  EXPECT_FALSE(core_.ConfigOkBtnClick());

  const std::vector<std::string> all = Shown();
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end()),
            std::vector<std::string>{"A MAP file must be selected"});
  EXPECT_EQ(ReadFileBytes(map), mapBytes);
  for (const std::string& output : outputs) EXPECT_FALSE(std::filesystem::exists(output)) << output;
  EXPECT_EQ(ChannelMap.Count(), 0);
  EXPECT_EQ(MapEditing.CurrentMapFileName, "");
  EXPECT_TRUE(controls.AutoFTPZEBCheckBox1);
}

}  // namespace
}  // namespace cvx::testing
