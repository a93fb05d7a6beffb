// The analog windows end to end: the program with its real threads, first without an adapter, then beside
// a simulated adapter whose status datagrams carry chosen converter counts. "ANALOG INPUT" opens the add
// window, which previews each input of the adapter being added and adds it; the grid's "Inspect" opens
// the analog inspector, which shows its entry's own display row (blank rows on, a multi-word entry before
// it) as the grid does, and deletes it on Yes only.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

#include "arinc/AddAnalogChannel.h"
#include "arinc/AnalogInspectorGadget.h"
#include "engine/FolderTree.h"
#include "engine/channels/MapExports.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtUiDispatcher.h"
#include "tests/arinc/AnalogFixture.h"
#include "tests/platform/qt/OffscreenProgramTest.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/ui/ModalDriver.h"
#include "ui/inspector/Inspector.h"
#include "ui/main/Main.h"
#include "ui/main/MainEditBinding.h"
#include "ui/main/ProgramStart.h"

namespace cvx::testing {
namespace {

const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TInspector", CreateInspector},
    {"TAddAnalogForm", CreateAddAnalogForm},
    {"TAnalogInspectorForm", CreateAnalogInspectorForm},
};

class AnalogE2e : public OffscreenProgramTest {
 protected:
  // "ANALOG INPUT" double-clicked; the action runs while the add window shows modally.
  static void OpenAddWindow(std::function<void(TAddAnalogForm&)> action) {
    QTreeView& tree = *MainForm->DataSourceTree;
    const QModelIndex analog = tree.model()->index(3, 0);
    ASSERT_EQ(analog.data().toString(), "ANALOG INPUT");
    WhenShown(AddAnalogForm, [action = std::move(action)] { action(*AddAnalogForm); });
    emit tree.doubleClicked(analog);
    EXPECT_FALSE(AddAnalogForm->isVisible());
  }
  static bool PanelShows(TAddAnalogForm& form, int channel, const char* text) {
    QTest::mouseClick(form.AnalogChannelGroup->button(channel), Qt::LeftButton, {}, QPoint(4, 4));
    return QTest::qWaitFor([&] { return form.AnalogValuePanel->text() == QLatin1String(text); }, 2000);
  }
  // A right click on the grid row, then "Inspect" from its pop-up.
  static void InspectRow(int gridRow) {
    QTableView& grid = *MainForm->ChannelGrid;
    const QModelIndex index = grid.model()->index(gridRow - 1, 1);
    grid.scrollTo(index);
    emit grid.customContextMenuRequested(grid.visualRect(index).center());
    MainEditBinding& editing = MainForm->Editing();
    ASSERT_TRUE(editing.Inspect1->isEnabled());
    editing.PopupMenu1->hide();
    editing.Inspect1->trigger();
    ASSERT_TRUE(AnalogInspectorForm->isVisible());
  }
  static QString GridValue(int gridRow) { return MainForm->ChannelGrid->model()->index(gridRow - 1, 4).data().toString(); }
  static QString Live(InspectorLiveField field) { return AnalogInspectorForm->LiveEdit(field)->text(); }
};

TEST_F(AnalogE2e, TheAddWindowPreviewsAndAddsTheSimulatedInputsAndTheInspectorShowsAndDeletesOne) {
  PrepareProcess();
  auto windows = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm && MainForm->FirstActivationDone(); }, 5000));
  LastSettings.MiscFlags |= kMiscInsertBlankRows;
  PlaceMultiWordEntry("ASCB-D", 0, 3);
  MainForm->ShowChannelGrid();

  // No live adapter: " 1 "; ids 0 and 255 are refused, the window staying open; ADD adds adapter 1.
  OpenAddWindow([](TAddAnalogForm& form) {
    EXPECT_EQ(form.ActiveKestrelListBox->count(), 0);
    EXPECT_EQ(form.IDManualEdit->text(), " 1 ");
    for (const char* id : {"0", "255"}) {
      form.IDManualEdit->setText(id);
      form.OKButton->click();
      EXPECT_TRUE(form.isVisible());
    }
    form.IDManualEdit->setText(" 1 ");
    form.OKButton->click();
  });
  ASSERT_EQ(dialogs_.Messages().size(), 2u);
  EXPECT_EQ(dialogs_.Messages()[1].text, "Kestrel ID must be in range 1..254 Decimal, Please correct");
  EXPECT_EQ(dialogs_.Messages()[1].caption, "Corvexanth ANALOG Input Parameter Processing");
  ASSERT_EQ(ChannelMap.Count(), 2);
  const ChannelMapEntry& first = ChannelMap.Entry(1);
  EXPECT_EQ(first.SourceKind, 200);
  EXPECT_EQ(first.Key[1], 1);
  EXPECT_EQ(first.Key[2], 1);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(first.Resolution), 0x3F34001400140014u);
  EXPECT_EQ(first.Rate, 50.0);
  EXPECT_EQ(first.SizeInWords, 1);
  EXPECT_EQ(FixedText(first.Name), " AIN:KS001: 1 Analog Channel ");
  EXPECT_EQ(MainForm->ChannelGrid->model()->index(3, 1).data().toString(), " AIN:KS001: 1 Analog Channel ");

  // Adapter 17 reports its four counts; the preview moves with the simulator's clock.
  ChildProcess simulator({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", "17", "--field",
                          "analog=0,32768,65535,52429", "--irig-start", "200:10:20:30", "--log",
                          folder_.Root() + "/sim.log"});
  ASSERT_TRUE(simulator.Started());
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(17); }, 30000));
  AdapterLink.SelectedAdapterId = 17;
  OpenAddWindow([](TAddAnalogForm& form) {
    ASSERT_EQ(form.ActiveKestrelListBox->count(), 1);
    EXPECT_EQ(form.ActiveKestrelListBox->item(0)->text(), "KestrelID: 017");
    EXPECT_EQ(form.IDManualEdit->text(), " 17 ");
    EXPECT_TRUE(PanelShows(form, 0, "-10.000 "));
    EXPECT_TRUE(PanelShows(form, 1, " 0.000 "));
    EXPECT_TRUE(PanelShows(form, 2, "10.000 "));
    EXPECT_TRUE(PanelShows(form, 3, " 6.000 "));
    form.ScalingCheckBox->setChecked(true);
    form.ScaleEdit->setText("2");
    form.OffsetEdit->setText("1");
    form.MinimumEdit->setText("-10");
    form.MaximumEdit->setText("10");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.AnalogValuePanel->text() == "10.000 "; }, 2000));
    const std::regex irig(R"( Day 200 10:\d\d:\d{1,2}\.\d{6} )");
    const QString time = form.IRIGTimeEdit->text();
    EXPECT_TRUE(std::regex_match(time.toStdString(), irig)) << time.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.IRIGTimeEdit->text() != time; }, 2000));
    EXPECT_FALSE(SaveScreenshot(form, "add-analog-channel-live").empty());
    form.NameEdit->setText("Oil Pressure");
    form.UnitsEdit->setText("psi");
    form.OKButton->click();
  });
  ASSERT_EQ(ChannelMap.Count(), 3);

  // The new entry three channels on, so that a blank row lies between it and the one before.
  {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    ChannelMap.EditEntry(2).ChannelNumber = 7;
    SortChannelMap();
    BuildChannelGrid();
  }
  MainForm->ShowChannelGrid();
  const int row = ChannelGrid.FirstRowOfEntry(2);
  ASSERT_EQ(row, 8);
  ASSERT_NE(ShownDisplayRows(2).first, row);
  InspectRow(row);
  EXPECT_FALSE(AnalogInspectorForm->isModal());
  EXPECT_EQ(AnalogInspectorForm->FieldEdit(InspectorField::Name)->text(), " AIN:KS017: 3 Oil Pressure ");
  EXPECT_TRUE(QTest::qWaitFor([] { return Live(InspectorLiveField::Value) == "10.0000  psi"; }, 3000))
      << Live(InspectorLiveField::Value).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return GridValue(row) == Live(InspectorLiveField::Value); }, 3000));
  EXPECT_EQ(Live(InspectorLiveField::RawHex), "0000CCCDh");
  EXPECT_EQ(Live(InspectorLiveField::RawBinary), "00000000000000001100110011001101b");
  EXPECT_TRUE(Live(InspectorLiveField::IrigTime).startsWith(" Day 200 10:"));
  EXPECT_FALSE(SaveScreenshot(*AnalogInspectorForm, "analog-inspector-live").empty());

  // No keeps it, Cancel keeps the window, Yes deletes exactly this entry and writes the exports again.
  dialogs_.AnswerNext(DialogResult::No);
  AnalogInspectorForm->DeleteButton1->click();
  EXPECT_FALSE(AnalogInspectorForm->isVisible());
  EXPECT_EQ(ChannelMap.Count(), 3);
  InspectRow(row);
  dialogs_.AnswerNext(DialogResult::Cancel);
  AnalogInspectorForm->DeleteButton1->click();
  EXPECT_TRUE(AnalogInspectorForm->isVisible());
  MapEditing.MapModifiedFlag = false;
  dialogs_.AnswerNext(DialogResult::Yes);
  AnalogInspectorForm->DeleteButton1->click();
  EXPECT_FALSE(AnalogInspectorForm->isVisible());
  EXPECT_EQ(dialogs_.Messages().size(), 5u);
  ASSERT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(FixedText(ChannelMap.Entry(1).Name), " AIN:KS001: 1 Analog Channel ");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_EQ(MainForm->ChannelGrid->model()->index(row - 1, 1).data().toString().trimmed(), "");
  // A delete writes no file: the exports follow the next save of the MAP.
  EXPECT_FALSE(std::filesystem::exists(ExportPathsFor(MapEditing.CurrentMapFileName).zebConfig));

  dialogs_.AnswerNext(DialogResult::No);
  EXPECT_TRUE(MainForm->close());
  windows.reset();
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace
}  // namespace cvx::testing
