/*
 * Checks the files exported from a channel map: a CSV listing, plus a configuration and a text
 * file each for ZEB and ABC. A test fills the global ChannelMap, hands a map path to the writers
 * and compares their ExportResult and the bytes on disk with what it expects. The entries come
 * from the map in memory; the path serves to name the outputs. The listing also depends on
 * LastSettings.MapCsvFieldMask, which therefore has to be set before the call.
 */
#include "engine/channels/MapExports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/channels/MapEditState.h"
#include "engine/channels/MapFile.h"
#include "platform/ByteRecord.h"
#include "tests/engine/ChannelMapFixture.h"

namespace cvx {
namespace {

using testing::ChannelMapTest;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

TEST_F(ChannelMapTest, ExportsOfAMapOfEveryKindMatchTheirGoldenFiles) {
  testing::BuildSmallMap();
  const std::string mapPath = Paths.configFolder + "small.map";
  for (const std::uint32_t mask : testing::kListingMasks) {
    // The listing is read back only once the loop is over; inside it, a mask is judged by the
    // writer's result alone.
    LastSettings.MapCsvFieldMask = mask;
    EXPECT_EQ(WriteMapCsvListing(mapPath), ExportResult::Written);
  }
  EXPECT_EQ(WriteZebConfigFiles(mapPath), ExportResult::Written);
  EXPECT_EQ(WriteAbcConfigFiles(mapPath), ExportResult::Written);
  const MapExportPaths paths = ExportPathsFor(mapPath);
  EXPECT_EQ(testing::ReadFileBytes(paths.listing), testing::GoldenBytes("small_listing.csv"));
  EXPECT_EQ(testing::ReadFileBytes(paths.zebConfig), testing::GoldenBytes("small.cfg"));
  EXPECT_EQ(testing::ReadFileBytes(paths.zebText), testing::GoldenBytes("small_ZEB.csv"));
  EXPECT_EQ(testing::ReadFileBytes(paths.abcConfig), testing::GoldenBytes("small_ABC.cfg"));
  EXPECT_EQ(testing::ReadFileBytes(paths.abcText), testing::GoldenBytes("small_ABC.csv"));
  // What the exports make safe for CSV stays as it was in the map.
  EXPECT_EQ(FixedText(ChannelMap.Entry(0).Description), "Altitude rate, filtered");
  // Both texts hold a comma, which separates CSV fields. A writer that cleaned the entry in place
  // instead of a copy would show up here.
  EXPECT_EQ(FixedText(ChannelMap.Entry(8).FullName), "LEFT SIDE\\ADC_MSG\\ALT,FINE");
}

TEST(ExportPathsFor, NamesComeFromTheFileNameNotTheFolder) {
  const MapExportPaths dotted = ExportPathsFor("/data/a.b/plane.map");
  EXPECT_EQ(dotted.listing, "/data/a.b/plane.csv");
  EXPECT_EQ(dotted.zebConfig, "/data/a.b/plane.cfg");
  EXPECT_EQ(dotted.zebText, "/data/a.b/plane_ZEB.csv");
  EXPECT_EQ(dotted.abcConfig, "/data/a.b/plane_ABC.cfg");
  EXPECT_EQ(dotted.abcText, "/data/a.b/plane_ABC.csv");
  // With no extension to strip, the last dot of the whole path lies in the folder; cutting there
  // would give /data/a.cfg.
  EXPECT_EQ(ExportPathsFor("/data/a.b/Test").zebConfig, "/data/a.b/Test.cfg");
  EXPECT_EQ(ExportPathsFor("x.y.map").listing, "x.y.csv");
}

TEST_F(ChannelMapTest, NoExportOverwritesTheMapFile) {
  testing::BuildSmallMap();
  for (const char* name : {"zeb.cfg", "list.csv"}) {
    SCOPED_TRACE(name);
    // zeb.cfg is its own ZEB configuration path and list.csv its own listing path, so just that
    // one export has to fail. The ABC names end in _ABC and meet neither.
    const bool cfg = std::string(name) == "zeb.cfg";
    MapEditing.CurrentMapFileName = Paths.configFolder + name;
    ASSERT_TRUE(SaveMapFile());
    const auto map = testing::ReadFileBytes(MapEditing.CurrentMapFileName);
    EXPECT_EQ(WriteMapCsvListing(MapEditing.CurrentMapFileName), cfg ? ExportResult::Written : ExportResult::Failed);
    EXPECT_EQ(WriteZebConfigFiles(MapEditing.CurrentMapFileName), cfg ? ExportResult::Failed : ExportResult::Written);
    EXPECT_EQ(WriteAbcConfigFiles(MapEditing.CurrentMapFileName), ExportResult::Written);
    EXPECT_EQ(testing::ReadFileBytes(MapEditing.CurrentMapFileName), map);
  }
  // Without its configuration the ZEB text is not written either.
  EXPECT_FALSE(Exists(Paths.configFolder + "zeb_ZEB.csv"));
  EXPECT_TRUE(Exists(Paths.configFolder + "list_ZEB.csv"));
}

TEST_F(ChannelMapTest, AMapWithoutAbcEntriesStillGetsItsAbcFiles) {
  ASSERT_TRUE(AddArinc717ParameterToMap("A", "G", "P", nullptr));
  const std::string mapPath = Paths.configFolder + "plain.map";
  ASSERT_EQ(WriteAbcConfigFiles(mapPath), ExportResult::Written);
  const auto binary = testing::ReadFileBytes(Paths.configFolder + "plain_ABC.cfg");
  ASSERT_EQ(binary.size(), kAbcConfigHeaderBytes);
  const RecordReader reader(binary.data(), binary.size());
  EXPECT_EQ(reader.Get<std::uint32_t>(0), kAbcConfigTag);
  EXPECT_EQ(reader.Get<std::uint32_t>(4), 0u);
  // Byte 76, the eighteenth 32-bit word counted from byte 8.
  EXPECT_EQ(reader.Get<std::int32_t>(8 + 17 * 4), 12);
  EXPECT_EQ(testing::ReadFileText(Paths.configFolder + "plain_ABC.csv"),
            "Channel ,Bus, Message ID, Message, Parameter, Units, MSGOffset, Start Bit, Bit Count, Type, Resolution, "
            "Offset\r\n");
}

TEST_F(ChannelMapTest, WritersReportWhatTheyCouldNotWrite) {
  // An entry in the map rules out emptiness as the reason for the results below.
  ASSERT_TRUE(AddArinc717ParameterToMap("A", "G", "P", nullptr));
  const std::string unwritable = folder.Root() + "/missing/plane.map";
  EXPECT_EQ(WriteMapCsvListing(unwritable), ExportResult::Failed);
  EXPECT_EQ(WriteZebConfigFiles(unwritable), ExportResult::Failed);
  EXPECT_EQ(WriteAbcConfigFiles(unwritable), ExportResult::Failed);
  EXPECT_EQ(WriteZebConfigFiles(""), ExportResult::NothingToWrite);

  LastSettings.MapCsvFieldMask = 0;
  const std::string mapPath = Paths.configFolder + "plane.map";
  // A mask of 0 selects no field, so the writer must stop before it creates the file.
  EXPECT_EQ(WriteMapCsvListing(mapPath), ExportResult::NothingToWrite);
  EXPECT_FALSE(Exists(Paths.configFolder + "plane.csv"));
}

}  // namespace
}  // namespace cvx
