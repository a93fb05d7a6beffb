// The inspector without a window: the window each source kind opens, the description and live texts of
// the entry on SelectedGridRow (blank rows on too), their refill when another entry comes onto the row,
// the format change and the delete bound to the entry described, and a refresh that skips while the map's
// mutex is held elsewhere.
#include "ui/inspector/InspectorLogic.h"

#include "engine/IrigTime.h"
#include "engine/adapter/AdapterTables.h"
#include "platform/ByteRecord.h"
#include "tests/support/MutexHeldElsewhere.h"
#include "tests/ui/InspectorFixture.h"
#include "tests/ui/MapEditFixture.h"

namespace cvx::testing {
namespace {

using Field = InspectorField;
using LiveField = InspectorLiveField;

// Each test shows a map, puts a row counted from 1 into MapEditing.SelectedGridRow and refreshes
// state_. The result carries the live texts and, when the row holds another entry than at the last
// refresh, a new description. The format change and the delete act on the entry last described, so
// a test has to refresh before it calls them. The selected row, the map and the display table are
// globals that the engine's functions use too.
class InspectorLogicTest : public MapEditTest {
 protected:
  // Drops the adapter status and the selected adapter that the live-field test leaves in the
  // global AdapterLink, so that a later test does not start with them.
  ~InspectorLogicTest() override { AdapterLink.Reset(); }

  // The refresh, which must have had the mutex.
  InspectorRefresh Refresh() {
    // An empty optional means the refresh was skipped. That is recorded as a failure, and a
    // default result is returned so that the test goes on without reading an empty optional.
    std::optional<InspectorRefresh> refresh = state_.UpdateInspectorFields();
    EXPECT_TRUE(refresh.has_value());
    return refresh.value_or(InspectorRefresh{});
  }
  static const std::string& Text(const InspectorDescription& d, Field f) { return d.fields[static_cast<std::size_t>(f)]; }
  static const std::string& Text(const InspectorLiveTexts& live, LiveField f) {
    return live[static_cast<std::size_t>(f)];
  }
  // The description after a right click on the row, fresh when it describes another entry.
  InspectorDescription DescribeRow(int row) {
    // When the refresh brings no new description the blank default is returned, so a caller's text
    // comparison fails instead of passing on texts of an earlier row.
    MapEditing.SelectedGridRow = row;
    state_.Show();
    return Refresh().description.value_or(InspectorDescription{});
  }

  // Declared before state_, so the registry is loaded before the inspector state exists and is put
  // back only after that state is gone.
  InspectedRegistryScope registry_;
  InspectorState state_;
};

// The cases sit on the edges of the hundreds: 99 is still ASCB-D and 100 is ARINC-429, 199 and 200
// part ARINC-429 from analog, and 300 is the first kind without a window.
TEST(InspectorWindowFor, EachSourceKindOpensItsInspectorAndTheOthersNone) {
  const struct {
    std::int32_t kind;
    InspectorWindow window;
  } cases[] = {
      {0, InspectorWindow::Ascbd},      {2, InspectorWindow::Ascbd},     {99, InspectorWindow::Ascbd},
      {100, InspectorWindow::Arinc429}, {150, InspectorWindow::Arinc429}, {199, InspectorWindow::Arinc429},
      {200, InspectorWindow::Analog},   {299, InspectorWindow::Analog},   {300, InspectorWindow::None},
      {302, InspectorWindow::None},     {400, InspectorWindow::None},     {500, InspectorWindow::None},
  };
  for (const auto& c : cases) EXPECT_EQ(InspectorWindowFor(c.kind), c.window) << c.kind;
}

// Walks the rows one after another, so that each step puts a different entry under the selected
// row and the refresh has to describe it.
TEST_F(InspectorLogicTest, TheDescriptionFollowsTheDataType) {
  // Byte 0 is the lowest byte of the word: 0x12 gives 00010010, then 0x34, 0x56 and 0x78 follow as
  // bytes 1 to 3.
  SetReadWord(0, kInspectedBinary.byteOffset, 0x78563412);
  ChannelMapEntry unscheduled = InspectedEntry(kInspectedBinary, 6, 4);
  // No registry parameter has the id 999, so the byte list is still shown for this Binary but has
  // no lines.
  unscheduled.Key[3] = 999;
  ChannelMapEntry noRate = InspectedEntry(kInspectedFloat, 7);
  // The rate is a period in milliseconds: 25 gives 1000 / 25 = 40.0 Hz. A period of 0 has no
  // frequency, and the text expected for it is 0.0 Hz.
  noRate.Rate = 0;
  ShowMap({InspectedEntry(kInspectedBinary, 0, 4), InspectedEntry(kInspectedInt, 1), InspectedEntry(kInspectedFloat, 2),
           InspectedEntry(kInspectedEnum, 3), InspectedEntry(kInspectedBinary, 4, 2), InspectedEntry(kInspectedBinary, 5, 6),
           unscheduled, noRate});
  // A Binary's size is in bytes and the entry's own size sets the number of lines: 2 gives two,
  // and 6 gives six although the registry holds 4 bytes, the last two being zeros. The row is not
  // simply the entry's place in the map: the two entries after the 6-byte Binary are looked up on
  // rows 8 and 9.
  const struct {
    const char* what;
    int row;
    const char* size;
    const char* busRate;
    bool formatShown;
    int formatIndex;
    bool bytesShown;
    std::vector<std::string> bytes;
  } cases[] = {
      {"a 4-byte Binary", 1, "4-Bytes", " 25.00 ms   40.0 Hz", false, 2, true,
       {"Byte 0 : 00010010", "Byte 1 : 00110100", "Byte 2 : 01010110", "Byte 3 : 01111000"}},
      {"an Int", 2, "32-Bits", " 25.00 ms   40.0 Hz", true, 1, false, {}},
      {"a Float", 3, "32-Bits", " 25.00 ms   40.0 Hz", false, 2, false, {}},
      {"an Enum", 4, "32-Bits", " 25.00 ms   40.0 Hz", true, 2, false, {}},
      {"a Binary shorter than the registry's", 5, "2-Bytes", " 25.00 ms   40.0 Hz", false, 2, true,
       {"Byte 0 : 00010010", "Byte 1 : 00110100"}},
      {"a Binary longer than the registry's", 6, "6-Bytes", " 25.00 ms   40.0 Hz", false, 2, true,
       {"Byte 0 : 00010010", "Byte 1 : 00110100", "Byte 2 : 01010110", "Byte 3 : 01111000", "Byte 4 : 00000000",
        "Byte 5 : 00000000"}},
      {"a Binary not in the registry", 8, "4-Bytes", " 25.00 ms   40.0 Hz", false, 2, true, {}},
      {"a rate of 0", 9, "32-Bits", "  0.00 ms   0.0 Hz", false, 2, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InspectorDescription d = DescribeRow(c.row);
    EXPECT_EQ(Text(d, Field::Size), c.size);
    EXPECT_EQ(Text(d, Field::BusRate), c.busRate);
    EXPECT_EQ(d.formatShown, c.formatShown);
    EXPECT_EQ(d.formatIndex, c.formatIndex);
    EXPECT_EQ(d.bytesShown, c.bytesShown);
    EXPECT_EQ(d.byteItems, c.bytes);
  }
  // The loop ended on row 9, so going back to row 2 makes the refresh describe the Int anew.
  const InspectorDescription d = DescribeRow(2);
  EXPECT_EQ(Text(d, Field::Name), "1, Int");
  EXPECT_EQ(Text(d, Field::Description), "The Int");
  EXPECT_EQ(Text(d, Field::TreePath), "FUNC\\APP\\GROUP\\Int");
  EXPECT_EQ(Text(d, Field::DataType), "Int");
  EXPECT_EQ(Text(d, Field::Units), "ft");
  EXPECT_EQ(Text(d, Field::MinScale), "-10.000000");
  EXPECT_EQ(Text(d, Field::MaxScale), "10.000000");
  EXPECT_EQ(Text(d, Field::Resolution), "0.500000");
  EXPECT_EQ(Text(d, Field::ParameterId), "2");
  EXPECT_EQ(Text(d, Field::FunctionId), "7");
  EXPECT_EQ(Text(d, Field::ApplicationInstance), "1");
  EXPECT_EQ(Text(d, Field::FunctionInstance), "1");
}

TEST_F(InspectorLogicTest, TheLiveFieldsShowTheRowsOwnEntryWithBlankRowsOnAndTheFrameAndIrigTime) {
  LastSettings.MiscFlags |= kMiscInsertBlankRows;
  // The top bit is set on purpose: read as unsigned the word is 2147483690, read as signed it
  // would be -2147483606.
  SetReadWord(0, kInspectedUint.byteOffset, 0x8000002A);
  SetReadWord(0, kInspectedInt.byteOffset, 7);
  // Channels 3 and 10: grid rows 4 and 11, display rows 1 and 2.
  ShowMap({InspectedEntry(kInspectedInt, 3), InspectedEntry(kInspectedUint, 10)});
  FormatterPass();
  // Grid row and display row differ here, so a live text looked up by the grid row 11 would miss
  // the Uint's texts, which are in display row 2.
  ASSERT_EQ(ChannelGrid.DisplayRowOfRow(11), 2);
  Frames.DisplayFrameNumber = 0x1234ABCD;
  LastSettings.AcquisitionMode = kModeAscbDLive;
  // The words hold decimal digits as hex: 0x0123 is day 123, 0x1405 is 14:05, 0x0923 is second 9
  // and the fraction digits 23, and 0x4567 the remaining digits, which gives 9.234567.
  const AdapterStatusRecord status{.IrigWord0 = 0x4567, .IrigWord1 = 0x0923, .IrigWord2 = 0x1405, .IrigWord3 = 0x0123};
  // The low byte of the first argument, 0x11, is 17, the adapter id selected next. The time is
  // updated last, once both the status and the selection are there.
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000011, {reinterpret_cast<const std::uint8_t*>(&status), sizeof status}));
  AdapterLink.SelectedAdapterId = 17;
  AdapterLink.UpdateSelectedAdapterIrigTime();

  MapEditing.SelectedGridRow = 11;
  state_.Show();
  InspectorLiveTexts live = Refresh().live;
  EXPECT_EQ(Text(live, LiveField::Value), FixedText(DisplayTable.Row(2).Value));
  EXPECT_EQ(Text(live, LiveField::Value), "2147483690");
  EXPECT_EQ(Text(live, LiveField::Status), FixedText(DisplayTable.Row(2).Status));
  EXPECT_EQ(Text(live, LiveField::GroupStatus), FixedText(DisplayTable.Row(2).GroupStatus));
  EXPECT_EQ(Text(live, LiveField::Units), "ft");
  EXPECT_EQ(Text(live, LiveField::RawHex), "8000002Ah");
  EXPECT_EQ(Text(live, LiveField::RawBinary), "10000000000000000000000000101010b");
  EXPECT_EQ(Text(live, LiveField::FrameCount), "1234ABCDh");
  EXPECT_EQ(Text(live, LiveField::IrigTime), " Day 123 14:05:9.234567 ");

  // In ASCB-D playback the time of the frame played last.
  LastSettings.AcquisitionMode = kModeAscbDPlayback;
  // The adapter's day 123 is still stored, so day 366 in the text shows that the acquisition mode
  // chooses the source of the time.
  Frames.PlaybackIrig = PackIrigWords(0x0000, 0x5900, 0x2359, 0x0366);
  EXPECT_EQ(Text(Refresh().live, LiveField::IrigTime), " Day 366 23:59:59.000000 ");

  // A blank row: no entry's texts, the frame count and time still shown.
  MapEditing.SelectedGridRow = 6;
  // Row 6 lies between the two entries. The refresh has to return a description here, an empty
  // one, because no description at all would mean that the texts already shown still hold.
  const InspectorRefresh blank = Refresh();
  ASSERT_TRUE(blank.description.has_value());
  EXPECT_EQ(blank.description->fields, InspectorDescription{}.fields);
  EXPECT_FALSE(blank.description->formatShown);
  for (const LiveField empty : {LiveField::Value, LiveField::Status, LiveField::GroupStatus, LiveField::Units,
                                LiveField::RawHex, LiveField::RawBinary}) {
    EXPECT_EQ(Text(blank.live, empty), "");
  }
  EXPECT_EQ(Text(blank.live, LiveField::FrameCount), "1234ABCDh");
}

TEST_F(InspectorLogicTest, AnotherEntryOnTheRowIsDescribedAfreshAndARowOfAnotherSourceIsEmpty) {
  ShowMap({InspectedEntry(kInspectedInt, 0), InspectedEntry(kInspectedFloat, 1), OtherSourceEntry(100, 2)});
  EXPECT_EQ(Text(DescribeRow(1), Field::Name), "1, Int");
  EXPECT_FALSE(Refresh().description.has_value()) << "the same entry is not described again";

  // A right click on the next row.
  MapEditing.SelectedGridRow = 2;
  // Show is not called again: the refresh itself notices that SelectedGridRow has moved.
  std::optional<InspectorDescription> d = Refresh().description;
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(Text(*d, Field::Name), "1, Float");

  // The Float deleted elsewhere: the ARINC-429 entry moves onto the row.
  {
    // The block ends the lock before the next refresh, which needs the same mutex. Index 1 counts
    // from 0 and is the Float on row 2.
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    ASSERT_TRUE(DeleteMapEntry(1));
  }
  const InspectorRefresh other = Refresh();
  ASSERT_TRUE(other.description.has_value());
  EXPECT_EQ(other.description->fields, InspectorDescription{}.fields);
  EXPECT_EQ(Text(other.live, LiveField::RawHex), "");

  // Sorted so that another entry comes onto the row.
  ShowMap({InspectedEntry(kInspectedFloat, 5), InspectedEntry(kInspectedInt, 9)});
  MapEditing.SelectedGridRow = 1;
  EXPECT_EQ(Text(Refresh().description.value_or(InspectorDescription{}), Field::Name), "1, Float");
  {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    // Channel 20 puts the Float behind the Int on channel 9. After the sort and the rebuilt grid
    // the Int is on row 1, though the selected row never changed.
    ChannelMap.EditEntry(0).ChannelNumber = 20;
    SortChannelMap();
    BuildChannelGrid();
  }
  EXPECT_EQ(Text(Refresh().description.value_or(InspectorDescription{}), Field::Name), "1, Int");
}

TEST_F(InspectorLogicTest, TheFormatChangeWritesOnlyTheIntegerEntryDescribedAndMarksTheMapEdited) {
  ShowMap({InspectedEntry(kInspectedUint, 0), InspectedEntry(kInspectedFloat, 1), InspectedEntry(kInspectedEnum, 2)});
  DescribeRow(1);
  EXPECT_TRUE(state_.DispFormatCBoxChange(2, view_));
  EXPECT_EQ(ChannelMap.Entry(0).SourceKind, 2);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_EQ(view_.shown, 1);
  // The source kind written just before must not make the entry count as another one, or a second
  // change would be refused until the next refresh.
  EXPECT_TRUE(state_.DispFormatCBoxChange(0, view_)) << "the entry is still the one described";
  EXPECT_EQ(ChannelMap.Entry(0).SourceKind, 0);
  EXPECT_FALSE(state_.DispFormatCBoxChange(3, view_));

  // Cleared so that the check at the end shows that neither refused change marked the map as
  // edited.
  MapEditing.MapModifiedFlag = false;
  DescribeRow(2);
  EXPECT_FALSE(state_.DispFormatCBoxChange(1, view_)) << "a Float has no display format";
  EXPECT_EQ(ChannelMap.Entry(1).SourceKind, 2);

  // The Enum comes onto the row before the description is made again: nothing is written to it.
  {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    ASSERT_TRUE(DeleteMapEntry(1));
  }
  EXPECT_FALSE(state_.DispFormatCBoxChange(1, view_));
  // The Enum's own source kind is 2 and the refused change asked for 1, so a write to the wrong
  // entry would be seen here.
  EXPECT_EQ(ChannelMap.Entry(1).SourceKind, 2);
  EXPECT_FALSE(MapEditing.MapModifiedFlag);
}

TEST_F(InspectorLogicTest, TheDeleteRemovesTheEntryDescribedWhereverTheSelectionIs) {
  ShowMap({InspectedEntry(kInspectedUint, 0), InspectedEntry(kInspectedInt, 1), InspectedEntry(kInspectedFloat, 2)});
  // The selection spans all three rows while only the Int on row 2 is described, so a delete that
  // went by the selection would remove more than one entry.
  view_.selection = {1, 3};
  DescribeRow(2);
  EXPECT_TRUE(state_.DeleteInspectedEntry(view_));
  ASSERT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(FixedText(ChannelMap.Entry(0).Name), "1, Uint");
  EXPECT_EQ(FixedText(ChannelMap.Entry(1).Name), "1, Float");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_EQ(view_.shown, 1);
  // No refresh runs between the two deletes, so the state still describes the Int that is gone. A
  // repeated delete therefore spares the entry that moved up.
  EXPECT_FALSE(state_.DeleteInspectedEntry(view_)) << "the Float on the row now was never described";
  EXPECT_EQ(ChannelMap.Count(), 2);
}

TEST_F(InspectorLogicTest, ARefreshWhileTheMutexIsHeldElsewhereChangesNothing) {
  ShowMap({InspectedEntry(kInspectedUint, 0)});
  MapEditing.SelectedGridRow = 1;
  MutexHeldElsewhere holder;
  holder.Hold("MappedParametersMutex");
  EXPECT_FALSE(state_.UpdateInspectorFields().has_value());
  holder.Release();
  // The skipped refresh must not have noted the entry as described, otherwise this one would bring
  // no description and the window would stay blank.
  EXPECT_TRUE(Refresh().description.has_value());
}

}  // namespace
}  // namespace cvx::testing
