// The analog inspector's logic: the description of the entry it was shown for, its live texts from that
// entry's own display row (blank rows on, a multi-word entry before it), the entry followed as the map
// changes, and the delete with its exports.
#include "arinc/AnalogInspectorLogic.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FolderTree.h"
#include "engine/channels/MapExports.h"
#include "tests/arinc/AnalogFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

std::string Field(const AnalogInspectorDescription& description, InspectorField field) {
  return description[static_cast<std::size_t>(field)];
}
std::string Live(const InspectorLiveTexts& live, InspectorLiveField field) {
  return live[static_cast<std::size_t>(field)];
}

class AnalogInspectorLogicTest : public ::testing::Test {
 protected:
  InspectorLiveTexts Refresh() {
    const std::optional<InspectorLiveTexts> live = state_.UpdateInspector();
    EXPECT_TRUE(live);
    return live.value_or(InspectorLiveTexts{});
  }

  testing::TempBaseFolder base_;
  testing::ScriptedDialogs dialogs_;
  testing::AnalogTablesScope tables_;
  AnalogInspectorState state_;
};

TEST_F(AnalogInspectorLogicTest, TheShowDescribesItsEntryAndSetsTheKeepFlag) {
  const std::int32_t entry = testing::PlaceAnalogEntry(9, 3, "Oil", 0, {2.0, -4.5, 7.25, 1.0});
  KeepInspectedParameter = 0;
  const AnalogInspectorDescription description = state_.FormShow(entry);
  EXPECT_EQ(KeepInspectedParameter, 1) << "a close box after an earlier No must not ask to delete";
  EXPECT_EQ(Field(description, InspectorField::Name), " AIN:KS009: 3 Oil ");
  EXPECT_EQ(Field(description, InspectorField::Description), "The Oil");
  EXPECT_EQ(Field(description, InspectorField::TreePath), "Kestrel-10:009 AIN3: Oil ");
  EXPECT_EQ(Field(description, InspectorField::Size), "32 Bits");
  EXPECT_EQ(Field(description, InspectorField::DataType), "ANALOG IN +/-10 VDC");
  EXPECT_EQ(Field(description, InspectorField::Units), "V");
  EXPECT_EQ(Field(description, InspectorField::MinScale), "-4.500000");
  EXPECT_EQ(Field(description, InspectorField::MaxScale), "7.250000");
  EXPECT_EQ(Field(description, InspectorField::Resolution), "0.000305");
  EXPECT_EQ(Field(description, InspectorField::BusRate), " 50.00 ms ");

  testing::PlaceMultiWordEntry("ASCB-D", 5, 2);
  ASSERT_EQ(state_.InspectedEntry(), 0);
  const AnalogInspectorDescription other = state_.FormShow(1);
  EXPECT_EQ(Field(other, InspectorField::Name), "") << "no analog entry there";
  EXPECT_EQ(state_.InspectedEntry(), -1);
}

TEST_F(AnalogInspectorLogicTest, LiveTextsComeFromTheEntrysOwnDisplayRowWithBlankRowsAndAMultiWordEntryBefore) {
  LastSettings.MiscFlags |= kMiscInsertBlankRows;
  testing::StoreAnalogStatus(17, {100, 200, 52429, 65535});
  AdapterLink.SelectedAdapterId = 17;
  Frames.CurrentFrameNumber = 0xABCD;
  // Grid rows 1..3 the ASCB-D entry, row 6 the first analog entry, row 9 the inspected one: display rows
  // 1, 2 and 3.
  testing::PlaceMultiWordEntry("ASCB-D", 0, 3);
  testing::PlaceAnalogEntry(17, 3, "Other", 5);
  const std::int32_t entry = testing::PlaceAnalogEntry(17, 2, "Inspected", 8, {2.0, -10.0, 10.0, 1.0});
  ASSERT_EQ(ChannelGrid.FirstRowOfEntry(entry), 9);
  ASSERT_NE(ChannelGrid.DisplayRowOfRow(9), 9);
  state_.FormShow(entry);
  testing::AnalogFormatterPass();

  const InspectorLiveTexts live = Refresh();
  const DisplayTextRow& row = DisplayTable.Row(ShownDisplayRows(entry).first);
  EXPECT_EQ(Live(live, InspectorLiveField::Value), "10.0000  V");
  EXPECT_EQ(Live(live, InspectorLiveField::Value), row.Value);
  EXPECT_EQ(Live(live, InspectorLiveField::Status), row.Status);
  EXPECT_EQ(Live(live, InspectorLiveField::GroupStatus), row.GroupStatus);
  EXPECT_EQ(Live(live, InspectorLiveField::Units), "V");
  EXPECT_EQ(Live(live, InspectorLiveField::RawHex), "0000CCCDh") << "the converter's count";
  EXPECT_EQ(Live(live, InspectorLiveField::RawBinary), "00000000000000001100110011001101b");
  EXPECT_EQ(Live(live, InspectorLiveField::FrameCount), "0000ABCDh");
  EXPECT_EQ(Live(live, InspectorLiveField::IrigTime), testing::kAnalogIrigText);

  // The entry before it deleted and the map sorted again: the window follows its own entry.
  {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    ASSERT_TRUE(DeleteMapEntry(0));
  }
  testing::AnalogFormatterPass();
  EXPECT_EQ(Live(Refresh(), InspectorLiveField::RawHex), "0000CCCDh");
  EXPECT_EQ(FixedText(ChannelMap.Entry(state_.InspectedEntry()).Name), " AIN:KS017: 2 Inspected ");

  // Its entry gone: no entry texts; the frame count and the time go on.
  {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    ASSERT_TRUE(DeleteMapEntry(state_.InspectedEntry()));
  }
  const InspectorLiveTexts gone = Refresh();
  EXPECT_EQ(Live(gone, InspectorLiveField::Value), "");
  EXPECT_EQ(Live(gone, InspectorLiveField::RawHex), "");
  EXPECT_EQ(Live(gone, InspectorLiveField::FrameCount), "0000ABCDh");
  EXPECT_FALSE(state_.DeleteInspectedEntry());
  EXPECT_EQ(ChannelMap.Count(), 1);
}

// The exports follow the MAP file when the operator saves it; a delete here writes no file.
TEST_F(AnalogInspectorLogicTest, TheDeleteRemovesItsOwnEntryAndMarksTheMapWithoutWritingAFile) {
  MapEditing.CurrentMapFileName = Paths.configFolder + "Analog.map";
  const MapExportPaths exports = ExportPathsFor(MapEditing.CurrentMapFileName);
  testing::WriteFileText(exports.zebConfig, "the configuration of the saved map");
  testing::PlaceAnalogEntry(17, 0, "First", 0);
  const std::int32_t entry = testing::PlaceAnalogEntry(17, 1, "Second", 1);
  testing::PlaceAnalogEntry(17, 2, "Third", 2);
  MapEditing.MapModifiedFlag = false;
  state_.FormShow(entry);
  ASSERT_TRUE(state_.DeleteInspectedEntry());
  ASSERT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(FixedText(ChannelMap.Entry(0).Name), " AIN:KS017: 0 First ");
  EXPECT_EQ(FixedText(ChannelMap.Entry(1).Name), " AIN:KS017: 2 Third ");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_EQ(testing::ReadFileText(exports.zebConfig), "the configuration of the saved map");
  for (const std::string& other : {exports.listing, exports.zebText, exports.abcConfig, exports.abcText}) {
    EXPECT_FALSE(std::filesystem::exists(other)) << other;
  }
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_FALSE(state_.DeleteInspectedEntry()) << "deleted once";
}

}  // namespace
}  // namespace cvx
