// The add window's logic: its defaults and adapter list, the live preview of the adapter being added,
// and what "ADD" refuses and what it adds.
#include "arinc/AddAnalogChannelLogic.h"

#include <gtest/gtest.h>

#include <bit>

#include "engine/FolderTree.h"
#include "tests/arinc/AnalogFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

class AddAnalogChannelLogicTest : public ::testing::Test {
 protected:
  AddAnalogControls Shown() {
    AddAnalogControls controls;
    controls.units = "mV";
    controls.applyScaling = true;
    logic_.OnFormShow(controls);
    return controls;
  }

  testing::TempBaseFolder base_;
  testing::ScriptedDialogs dialogs_;
  testing::AnalogTablesScope tables_;
  AddAnalogLogic logic_;
};

TEST_F(AddAnalogChannelLogicTest, TheShowSetsTheDefaultsAndListsTheLiveAdapters) {
  const AddAnalogControls none = Shown();
  EXPECT_TRUE(logic_.AdapterLines().empty());
  EXPECT_EQ(none.idText, " 1 ");
  EXPECT_EQ(logic_.ChosenAdapterId(), 0);
  EXPECT_EQ(none.channel, 1);
  EXPECT_EQ(none.name, "Analog Channel");
  EXPECT_EQ(none.description, "Enter Description");
  EXPECT_EQ(none.dataType, "ANALOG IN +/-10 VDC");
  EXPECT_EQ(none.scaling.scale, "1.0");
  EXPECT_EQ(none.scaling.minimum, "-10.0");
  EXPECT_EQ(none.scaling.maximum, "+10.0");
  EXPECT_EQ(none.scaling.offset, "0.0");
  EXPECT_EQ(none.units, "mV") << "units keep what they held";
  EXPECT_TRUE(none.applyScaling);

  testing::StoreAnalogStatus(200, {});
  testing::StoreAnalogStatus(17, {});
  AddAnalogControls two = Shown();
  EXPECT_EQ(logic_.AdapterLines(), (std::vector<std::string>{"KestrelID: 017", "KestrelID: 200"}));
  EXPECT_EQ(two.idText, " 17 ");
  EXPECT_EQ(logic_.ChosenAdapterId(), 17);
  logic_.ActiveKestrelListBoxClick(1, two);
  EXPECT_EQ(two.idText, " 200 ");
  logic_.ActiveKestrelListBoxClick(2, two);
  EXPECT_EQ(two.idText, " 200 ") << "no such line";
}

TEST_F(AddAnalogChannelLogicTest, ThePreviewShowsTheInputOfTheAdapterBeingAdded) {
  testing::StoreAnalogStatus(17, {0, 32768, 65535, 52429});
  testing::StoreAnalogStatus(40, {65535, 65535, 65535, 65535}, {0, 0, 0, 0x0001});
  AdapterLink.SelectedAdapterId = 40;
  AddAnalogControls controls = Shown();
  controls.applyScaling = false;
  const struct {
    int channel;
    const char* text;
  } volts[] = {{0, "-10.000 "}, {1, " 0.000 "}, {2, "10.000 "}, {3, " 6.000 "}};
  for (const auto& c : volts) {
    SCOPED_TRACE(c.channel);
    controls.channel = c.channel;
    const AddAnalogPreview preview = AddAnalogLogic::UpdateAddAnalogForm(controls);
    EXPECT_EQ(preview.value, c.text);
    EXPECT_EQ(preview.irigTime, testing::kAnalogIrigText);
  }

  // 6.0 V x 2 + 1 is held at the maximum; empty edits count as their defaults.
  controls.applyScaling = true;
  controls.scaling = {"2.0", "-10.0", "10.0", "1.0"};
  EXPECT_EQ(AddAnalogLogic::UpdateAddAnalogForm(controls).value, "10.000 ");
  controls.scaling = {"", "", "", ""};
  EXPECT_EQ(AddAnalogLogic::UpdateAddAnalogForm(controls).value, " 6.000 ");
  controls.scaling.offset = "abc";
  EXPECT_FALSE(AddAnalogLogic::UpdateAddAnalogForm(controls).value) << "that refresh is lost";

  // An id edit outside 1..254, or no number: the selected adapter's input and time.
  controls.scaling = {"", "", "", ""};
  for (const char* id : {" 0 ", "255", "x"}) {
    SCOPED_TRACE(id);
    controls.idText = id;
    const AddAnalogPreview preview = AddAnalogLogic::UpdateAddAnalogForm(controls);
    EXPECT_EQ(preview.value, "10.000 ");
    EXPECT_EQ(preview.irigTime, " Day 001 00:00:0.000000 ");
  }
}

TEST_F(AddAnalogChannelLogicTest, AddRefusesIdsOutsideTheRangeAFullDisplayAndScalingThatIsNoNumber) {
  AddAnalogControls controls = Shown();
  const std::string idMessage(kAnalogIdMessage);
  const std::string idCaption(kAnalogIdCaption);
  const struct {
    const char* name;
    std::string id;
    AnalogScalingTexts scaling;
    std::string text;
    std::string caption;
    DialogIcon icon;
  } refusals[] = {
      {"id 0", "0", {}, idMessage, idCaption, DialogIcon::None},
      {"id 255", " 255 ", {}, idMessage, idCaption, DialogIcon::None},
      {"no number leaves the chosen id 0", "one", {}, idMessage, idCaption, DialogIcon::None},
      {"scale", "3", {"2,5", "", "", ""}, "'2,5' is not a valid floating point value", "Corvexanth", DialogIcon::Error},
      {"maximum NaN", "3", {"", "", "nan", ""}, "'nan' is not a valid floating point value", "Corvexanth", DialogIcon::Error},
      {"offset infinite", "3", {"", "", "", "inf"}, "'inf' is not a valid floating point value", "Corvexanth", DialogIcon::Error},
  };
  std::size_t shown = 0;
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    controls.idText = c.id;
    controls.scaling = c.scaling;
    EXPECT_FALSE(logic_.OKButtonClick(controls));
    ASSERT_EQ(dialogs_.Messages().size(), ++shown);
    const testing::ShownMessage box = dialogs_.Messages().back();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.buttons, DialogButtons::Ok);
    EXPECT_EQ(box.icon, c.icon);
  }
  EXPECT_EQ(ChannelMap.Count(), 0);
  EXPECT_FALSE(MapEditing.MapModifiedFlag);

  // Every grid row taken.
  {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    ChannelGrid.PlaceEntry(1, 0, kChannelGridRowCount - 1);
  }
  controls.idText = "3";
  controls.scaling = {};
  EXPECT_FALSE(logic_.OKButtonClick(controls));
  ASSERT_EQ(dialogs_.Messages().size(), shown + 1);
  EXPECT_EQ(dialogs_.Messages().back().text, "Parameter display is full");
  EXPECT_EQ(dialogs_.Messages().back().caption, "Corvexanth Acquisition System");
  EXPECT_EQ(ChannelMap.Count(), 0);
}

TEST_F(AddAnalogChannelLogicTest, WithoutALiveAdapterAddAddsTheChosenInputOfAdapterOne) {
  AddAnalogControls controls = Shown();
  controls.channel = 2;
  controls.units = "Volts";
  controls.scaling = {" 2.5 ", "-5", "", "0.25"};
  // Cut at 99 characters, in Windows-1252.
  controls.description = std::string(120, 'd');
  controls.name = "Pitot \xC3\xA9";
  ASSERT_TRUE(logic_.OKButtonClick(controls));
  EXPECT_TRUE(dialogs_.Messages().empty());
  ASSERT_EQ(ChannelMap.Count(), 1);
  const ChannelMapEntry& entry = ChannelMap.Entry(0);
  EXPECT_EQ(entry.SourceKind, 200);
  EXPECT_EQ(entry.Key[1], 1);
  EXPECT_EQ(entry.Key[2], 2);
  EXPECT_EQ(entry.SizeInWords, 1);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(entry.Resolution), 0x3F34001400140014u);
  EXPECT_EQ(entry.Rate, 50.0);
  EXPECT_EQ(entry.Scale, 2.5);
  EXPECT_EQ(entry.Minimum, -5.0);
  EXPECT_EQ(entry.Maximum, 10.0);
  EXPECT_EQ(entry.Offset, 0.25);
  EXPECT_EQ(FixedText(entry.Name), " AIN:KS001: 2 Pitot \xE9 ");
  EXPECT_EQ(FixedText(entry.FullName), "Kestrel-10:001 AIN2: Pitot \xE9 ");
  EXPECT_EQ(FixedText(entry.Group), " AIN:KS001:2 Pitot \xE9");
  EXPECT_EQ(FixedText(entry.Description), std::string(99, 'd'));
  EXPECT_EQ(FixedText(entry.DataType), "ANALOG IN +/-10 VDC");
  EXPECT_EQ(FixedText(entry.Units), "Volts");
  EXPECT_EQ(ChannelGrid.FirstRowOfEntry(0), 1);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
}

}  // namespace
}  // namespace cvx
