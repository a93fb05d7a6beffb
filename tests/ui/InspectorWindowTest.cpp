// The inspector offscreen beside the main window: the grid's "Inspect" on each source kind, the
// description of a Binary, an Int and a Float, the live texts with blank rows on, the delete question's
// three answers, and a display-format change that the real formatter shows in the grid.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "engine/LastSettings.h"
#include "tests/ui/InspectorFixture.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/MainFormAccess.h"
#include "ui/inspector/Inspector.h"
#include "ui/inspector/InspectorPeers.h"
#include "ui/main/MainEditBinding.h"

namespace cvx::testing {
namespace {

// Only these two windows are created. The calls that would open the ARINC-429 and analog windows
// go to the hooks set in the fixture's constructor.
const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TInspector", CreateInspector},
};

// The entries the ARINC-429 and analog windows were asked to show.
std::vector<std::int32_t> arinc429Shown;
std::vector<std::int32_t> analogShown;

// Drives the real windows: Start creates them, Show fills the map and the grid, and InspectRow
// goes through the grid's pop-up. The inspector fills its fields in its own refresh, so a test
// waits with Describes before it reads them. FormatterPass stands in for the display refresh and
// is called by hand whenever value texts have to change.
class InspectorWindowTest : public ProgramFixture {
 protected:
  // The hooks capture nothing and record into the vectors at namespace scope, which outlive a test
  // and are therefore emptied first.
  InspectorWindowTest() {
    arinc429Shown.clear();
    analogShown.clear();
    InspectorPeers.showArinc429Interactive = [](std::int32_t entry) { arinc429Shown.push_back(entry); };
    InspectorPeers.showAnalogInspector = [](std::int32_t entry) { analogShown.push_back(entry); };
  }
  ~InspectorWindowTest() override {
    // The windows go first, while the hooks, the map and the registry they may still use are
    // intact. After that the globals are put back and the grid is reset on the emptied map, so
    // that it keeps no rows of removed entries.
    windows_.reset();
    InspectorPeers = InspectorPeerSet{};
    KeepInspectedParameter = 1;
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
  }

  void Start() {
    // Named in full because this Start hides the base class's, which takes the window table.
    ProgramFixture::Start(kWindows);
    ASSERT_NE(Inspector, nullptr);
    RunControl.DisplayStopped = 0;
    RunControl.AcquisitionReady = true;
  }
  // The map shown in the main window's grid.
  void Show(const std::vector<ChannelMapEntry>& entries) {
    ShowMap(entries);
    MainForm->ShowChannelGrid();
  }
  // A right click on the grid row, then "Inspect" from its pop-up.
  void InspectRow(int gridRow) {
    QTableView& grid = *MainForm->ChannelGrid;
    // Grid rows count from 1 and model rows from 0, so grid row 3 is model row 2. The cell is
    // scrolled into view first, since its rectangle gives the position of the click.
    const QModelIndex index = grid.model()->index(gridRow - 1, 1);
    grid.scrollTo(index);
    emit grid.customContextMenuRequested(grid.visualRect(index).center());
    MainEditBinding& editing = MainForm->Editing();
    ASSERT_TRUE(editing.PopupMenu1->isVisible());
    ASSERT_TRUE(editing.Inspect1->isEnabled());
    // The pop-up was only needed to check that it opens with "Inspect" enabled. It is hidden and
    // the action triggered directly, so no mouse position in the menu matters.
    editing.PopupMenu1->hide();
    editing.Inspect1->trigger();
  }
  // Waits for the refresh to describe the entry of that name.
  static bool Describes(const char* name) {
    // Waiting runs the event loop, which lets the inspector's refresh happen. After 2 seconds
    // without the name the result is false, and the calling test has to check it.
    return QTest::qWaitFor(
        [name] { return Inspector->FieldEdit(InspectorField::Name)->text() == QLatin1String(name); }, 2000);
  }
  static QString Live(InspectorLiveField field) { return Inspector->LiveEdit(field)->text(); }
  static QString GridValue(int gridRow) {
    return MainForm->ChannelGrid->model()->index(gridRow - 1, 4).data().toString();
  }
  static QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    return items;
  }

  InspectedRegistryScope registry_;
};

TEST_F(InspectorWindowTest, InspectOpensTheWindowOfEachSourceKindModeless) {
  Start();
  Show({InspectedEntry(kInspectedUint, 0), OtherSourceEntry(100, 1), OtherSourceEntry(200, 2),
        OtherSourceEntry(300, 3), OtherSourceEntry(400, 4)});
  // These rows come first, while the inspector has not yet been opened, so a window that became
  // visible could only come from them.
  for (const int row : {4, 5}) {
    InspectRow(row);
    EXPECT_FALSE(Inspector->isVisible()) << "ARINC-717 and ASCB-A/B/C rows open nothing";
  }
  InspectRow(2);
  InspectRow(3);
  // The hooks get the index in the map, counted from 0: grid row 2 gives 1 and grid row 3 gives 2.
  EXPECT_EQ(arinc429Shown, std::vector<std::int32_t>{1});
  EXPECT_EQ(analogShown, std::vector<std::int32_t>{2});
  EXPECT_FALSE(Inspector->isVisible());
  InspectRow(1);
  ASSERT_TRUE(Inspector->isVisible());
  EXPECT_FALSE(Inspector->isModal());
  EXPECT_EQ(Inspector->windowTitle(), "ASCB-D Interactive Data Display");
  EXPECT_TRUE(Describes("1, Uint"));
  EXPECT_TRUE(Inspector->Refreshing());
  EXPECT_TRUE(MainForm->isEnabled()) << "the main window stays usable";
}

TEST_F(InspectorWindowTest, ABinaryListsItsBytesAnIntOffersTheFormatAndAFloatNeither) {
  Start();
  // The four bytes differ, so a reversed order would show: 0x01 is byte 0 and 0x04 is byte 3.
  SetReadWord(0, kInspectedBinary.byteOffset, 0x0480FF01);
  SetReadWord(0, kInspectedInt.byteOffset, 1234);
  Show({InspectedEntry(kInspectedBinary, 0, 4), InspectedEntry(kInspectedInt, 1), InspectedEntry(kInspectedFloat, 2)});
  FormatterPass();

  InspectRow(1);
  ASSERT_TRUE(Describes("1, Binary"));
  EXPECT_TRUE(Inspector->ByteValueCBox->isVisible());
  EXPECT_TRUE(Inspector->LByteValue->isVisible());
  EXPECT_EQ(Items(*Inspector->ByteValueCBox), (QStringList{"Byte 0 : 00000001", "Byte 1 : 11111111",
                                                           "Byte 2 : 10000000", "Byte 3 : 00000100"}));
  EXPECT_EQ(Inspector->ByteValueCBox->currentIndex(), 0);
  EXPECT_FALSE(Inspector->DispFormatCBox->isVisible());
  EXPECT_EQ(Inspector->FieldEdit(InspectorField::Size)->text(), "4-Bytes");
  // A refresh brings the description and the live texts together, so once the name is there this
  // can be read without another wait.
  EXPECT_EQ(Live(InspectorLiveField::RawHex), "0480FF01h");
  EXPECT_FALSE(SaveScreenshot(*Inspector, "inspector-binary").empty());

  // A right click on another row while the window shows: it describes that entry from then on.
  InspectRow(2);
  ASSERT_TRUE(Describes("1, Int"));
  EXPECT_TRUE(Inspector->DispFormatCBox->isVisible());
  EXPECT_TRUE(Inspector->LDispFormat->isVisible());
  EXPECT_EQ(Inspector->DispFormatCBox->currentText(), "Decimal (Base 10)");
  EXPECT_FALSE(Inspector->ByteValueCBox->isVisible());
  EXPECT_EQ(Live(InspectorLiveField::Value), "1234");
  // 1234 is 0x4D2, the bits 0100 1101 0010 behind twenty zeros.
  EXPECT_EQ(Live(InspectorLiveField::RawBinary), "00000000000000000000010011010010b");
  EXPECT_FALSE(SaveScreenshot(*Inspector, "inspector-int").empty());

  // Coming from the Int, the format box was visible and has to be hidden again.
  InspectRow(3);
  ASSERT_TRUE(Describes("1, Float"));
  EXPECT_FALSE(Inspector->DispFormatCBox->isVisible());
  EXPECT_FALSE(Inspector->ByteValueCBox->isVisible());
}

TEST_F(InspectorWindowTest, WithBlankRowsOnTheWindowShowsItsOwnEntrysTexts) {
  Start();
  // Set before Show builds the grid, so that the Uint on channel 7 comes onto grid row 8 with
  // empty rows before it.
  LastSettings.MiscFlags |= kMiscInsertBlankRows;
  SetReadWord(0, kInspectedInt.byteOffset, 11);
  SetReadWord(0, kInspectedUint.byteOffset, 22);
  // Grid rows 3 and 8; display rows 1 and 2.
  Show({InspectedEntry(kInspectedInt, 2), InspectedEntry(kInspectedUint, 7)});
  FormatterPass();
  InspectRow(8);
  ASSERT_TRUE(Describes("1, Uint"));
  // The two values differ, so the Int's 11 here would mean that the text came from the wrong
  // display row.
  EXPECT_TRUE(QTest::qWaitFor([] { return Live(InspectorLiveField::Value) == "22"; }, 2000))
      << Live(InspectorLiveField::Value).toStdString();
  EXPECT_EQ(Live(InspectorLiveField::RawHex), "00000016h");
}

TEST_F(InspectorWindowTest, NoKeepsTheEntryCancelTheWindowAndYesDeletesTheInspectedEntryNotTheSelection) {
  Start();
  Show({InspectedEntry(kInspectedUint, 0), InspectedEntry(kInspectedInt, 1), InspectedEntry(kInspectedFloat, 2)});
  InspectRow(2);
  ASSERT_TRUE(Describes("1, Int"));
  // The selection is put on the Float while the inspector describes the Int, so the entry that
  // disappears tells which of the two the delete follows.
  MainForm->SelectGridRows({3, 3});

  // The answer is queued before the click, because the click runs the whole handler, question
  // included, before it returns.
  dialogs_.AnswerNext(DialogResult::No);
  Inspector->DeleteButton1->click();
  EXPECT_FALSE(Inspector->isVisible());
  EXPECT_EQ(ChannelMap.Count(), 3);
  EXPECT_EQ(KeepInspectedParameter, 1);
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  const ShownMessage question = dialogs_.Messages()[0];
  EXPECT_EQ(question.text, "Are you Certain you wish to Delete this Parameter from the Channel MAP?");
  EXPECT_EQ(question.caption, "Warning");
  EXPECT_EQ(question.buttons, DialogButtons::YesNoCancel);
  EXPECT_EQ(question.icon, DialogIcon::Warning);

  // "No" closed the window, so the row is inspected again and the selection set once more after
  // the right click.
  InspectRow(2);
  ASSERT_TRUE(Describes("1, Int"));
  MainForm->SelectGridRows({3, 3});
  dialogs_.AnswerNext(DialogResult::Cancel);
  Inspector->DeleteButton1->click();
  EXPECT_TRUE(Inspector->isVisible());
  EXPECT_TRUE(Inspector->Refreshing());
  EXPECT_EQ(ChannelMap.Count(), 3);

  // "Cancel" left the window open on the Int, so it can be asked again without another "Inspect".
  dialogs_.AnswerNext(DialogResult::Yes);
  Inspector->DeleteButton1->click();
  EXPECT_FALSE(Inspector->isVisible());
  ASSERT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(FixedText(ChannelMap.Entry(0).Name), "1, Uint");
  EXPECT_EQ(FixedText(ChannelMap.Entry(1).Name), "1, Float");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  // Model row 1 is grid row 2: the Float has moved up into the place of the deleted Int, and the
  // grid already shows it.
  EXPECT_EQ(MainForm->ChannelGrid->model()->index(1, 1).data().toString(), "1, Float");
  EXPECT_EQ(dialogs_.Messages().size(), 3u);

  // OK closes without a question.
  InspectRow(1);
  Inspector->OKButton1->click();
  EXPECT_FALSE(Inspector->isVisible());
  EXPECT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(dialogs_.Messages().size(), 3u);
}

TEST_F(InspectorWindowTest, AUintSetToHexadecimalShowsHexTextsInTheGridFromTheNextPass) {
  Start();
  SetReadWord(0, kInspectedUint.byteOffset, 42);
  Show({InspectedEntry(kInspectedUint, 0)});
  FormatterPass();
  // The pass writes the display table only; this call brings its texts into the grid before they
  // are read.
  MainForm->UpdateChannelGrid({});
  EXPECT_EQ(GridValue(1), "42");
  InspectRow(1);
  ASSERT_TRUE(Describes("1, Uint"));
  QComboBox& format = *Inspector->DispFormatCBox;
  ASSERT_TRUE(format.isVisible());
  format.setCurrentIndex(2);
  // Setting the index from code does not emit activated, which Qt keeps for a choice by the user,
  // so the test emits it itself.
  emit format.activated(2);
  EXPECT_EQ(ChannelMap.Entry(0).SourceKind, 2);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  // The new source kind is in the map at once, but the value text changes only when the formatter
  // runs again: 42 then becomes 0x 0000002A.
  FormatterPass();
  MainForm->UpdateChannelGrid({});
  EXPECT_EQ(GridValue(1), "0x 0000002A");
  EXPECT_TRUE(QTest::qWaitFor([] { return Live(InspectorLiveField::Value) == "0x 0000002A"; }, 2000));
  // The refreshes since the change must not have set the box back to the earlier format.
  EXPECT_EQ(format.currentIndex(), 2);
  EXPECT_FALSE(SaveScreenshot(*Inspector, "inspector-uint-hexadecimal").empty());
}

}  // namespace
}  // namespace cvx::testing
