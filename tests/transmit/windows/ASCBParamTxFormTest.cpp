// The parameter transmit windows offscreen: made and freed through the main window's show functions,
// their controls, lists and dialogs, the starts they refuse with a box, a running window's locks,
// edits and refresh, hiding rows and the search.
#include "transmit/windows/ASCBParamTxForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/LastSettings.h"
#include "engine/adapter/AdapterTables.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/transmit/ParamTxFixture.h"
#include "ui/MainFormAccess.h"

namespace cvx {
namespace {

constexpr const char kRows[] =
    "3; Three; 0; 0; 0; Fresh/Valid; Integer; \r\n"
    "7; Seven; 5; 5; 0; Stale/Valid; Integer; \r\n"
    "12; Pitch; -10; 10; 2; Fresh/Valid; Float; \r\n"
    "300; Word; ; ; ; Fresh/Corrupt; Binary; 0xCAFE\r\n";

class ParamTxWindowTest : public ::testing::Test {
 protected:
  ParamTxWindowTest() {
    AdapterLink.Reset();
    LastSettings.MiscFlags = 0;
  }
  ~ParamTxWindowTest() override {
    FreeASCBParamTxForms1();
    WindowCommands = CrossWindowCommands{};
    AdapterLink.Reset();
    LastSettings.MiscFlags = 0;
  }

  void Load(TASCBParamTxForm1& window, const std::string& text) {
    const std::string path = folder_.Root() + "/rows.prm";
    testing::WriteFileText(path, text);
    dialogs_.ChooseFileNext(path);
    QTest::mouseClick(window.LoadButton, Qt::LeftButton);
  }
  static void Show(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  static QModelIndex Cell(TASCBParamTxForm1& window, int gridRow, int column) {
    return window.ChannelGrid->model()->index(gridRow - 1, column);
  }
  static QString Text(TASCBParamTxForm1& window, int gridRow, int column) {
    return Cell(window, gridRow, column).data().toString();
  }
  static void ClickCell(TASCBParamTxForm1& window, const QModelIndex& cell) {
    window.ChannelGrid->scrollTo(cell);
    QTest::mouseClick(window.ChannelGrid->viewport(), Qt::LeftButton, {},
                      window.ChannelGrid->visualRect(cell).center());
  }
  // The last box shown: its text, after checking its caption and icon.
  std::string LastBox() const {
    const std::vector<testing::ShownMessage> shown = dialogs_.Messages();
    if (shown.empty()) return "(none)";
    EXPECT_EQ(shown.back().caption, "Corvexanth");
    EXPECT_EQ(shown.back().icon, DialogIcon::Error);
    return shown.back().text;
  }

  testing::TempBaseFolder folder_{false};
  testing::QtTestApplication application_;
  testing::ScriptedDialogs dialogs_;
};

// Through the commands the program hands the main window, as its Tools menu and its close call them.
TEST_F(ParamTxWindowTest, EachBusHasOneWindowMadeOnFirstUseAndTheCloseFreesBothWithTheirTransmissions) {
  WindowCommands.openParamTxWindow = ShowASCBParamTxForm1;
  WindowCommands.freeParamTxWindows = FreeASCBParamTxForms1;
  EXPECT_EQ(ASCBParamTxForm1(0), nullptr);
  WindowCommands.openParamTxWindow(0);
  TASCBParamTxForm1* bus0 = ASCBParamTxForm1(0);
  ASSERT_NE(bus0, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(bus0));
  EXPECT_EQ(bus0->windowTitle(), "ASCB Bus 0 Parameter Transmit Form");
  EXPECT_EQ(bus0->UdpPortEdit->text(), "51100");
  EXPECT_EQ(bus0->windowModality(), Qt::NonModal);
  bus0->close();
  WindowCommands.openParamTxWindow(0);
  EXPECT_EQ(ASCBParamTxForm1(0), bus0) << "the same window again";
  EXPECT_TRUE(bus0->isVisible());

  WindowCommands.openParamTxWindow(1);
  TASCBParamTxForm1* bus1 = ASCBParamTxForm1(1);
  ASSERT_NE(bus1, nullptr);
  EXPECT_EQ(bus1->windowTitle(), "ASCB Bus 1 Parameter Transmit Form");
  EXPECT_EQ(bus1->UdpPortEdit->text(), "51200");

  testing::BlockReceivers receivers(2);
  ASSERT_TRUE(receivers.Ready());
  Load(*bus1, kRows);
  bus1->UdpPortEdit->setText(QString::number(receivers.Base()));
  QTest::mouseClick(bus1->StartButton, Qt::LeftButton);
  ASSERT_TRUE(bus1->Logic().Running()) << LastBox();
  ASSERT_FALSE(receivers.Block(1).Receive().empty());

  WindowCommands.freeParamTxWindows();
  EXPECT_EQ(ASCBParamTxForm1(0), nullptr);
  EXPECT_EQ(ASCBParamTxForm1(1), nullptr);
  receivers.Block(1).Drain();
  EXPECT_TRUE(receivers.Block(1).Receive().empty()) << "freed with its transmission stopped";
}

TEST_F(ParamTxWindowTest, AWindowHasItsOwnerUnlessTheseWindowsHaveTaskbarButtonsOfTheirOwn) {
  QWidget owner;
  auto owned = std::make_unique<TASCBParamTxForm1>(0, &owner);
  EXPECT_EQ(owned->parentWidget(), &owner);
  EXPECT_TRUE(owned->isWindow());
  LastSettings.MiscFlags = kMiscOwnTaskbarParamTx;
  auto apart = std::make_unique<TASCBParamTxForm1>(1, &owner);
  EXPECT_EQ(apart->parentWidget(), nullptr);
}

TEST_F(ParamTxWindowTest, TheControlsMenusAndListsAreThereAndEachListSitsOverItsCell) {
  const std::vector<std::uint8_t> status(1796, 0);
  AdapterLink.StoreStatusDatagram(0x7F000011u, status);
  TASCBParamTxForm1 window(0, nullptr);
  Show(window);
  ASSERT_EQ(window.DestIpAddrComboBox->count(), 2);
  EXPECT_EQ(window.DestIpAddrComboBox->currentText(), "Corvexanth [127.0.0.1]");
  EXPECT_EQ(window.DestIpAddrComboBox->itemText(1), "Kestrel 017 [127.0.0.17]");
  EXPECT_TRUE(window.DestIpAddrComboBox->isEditable());
  EXPECT_EQ(window.DgramCntEdit->text(), "0");
  QStringList labels;
  for (const QLabel* label : window.findChildren<QLabel*>()) labels << label->text();
  for (const char* text : {"Destination IP Address", "Base Destination UDP Port ", "Datagrams Sent", "Match String"}) {
    EXPECT_TRUE(labels.contains(QString::fromLatin1(text))) << text;
  }
  EXPECT_EQ(window.HideEmptyCheckBox->text(), "Hide Empty Channels");
  EXPECT_EQ(window.SearchChannelCheckBox->text(), "Search Channel");
  EXPECT_EQ(window.SearchNameCheckBox->text(), "Search Parameter Name");
  EXPECT_EQ(window.NextButton->text(), "Go To Next");
  QStringList menus;
  for (const QAction* menu : window.menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"File", "Import"}));
  EXPECT_EQ(window.ImportfromCFG1->text(), "Import from CFG File");
  EXPECT_EQ(window.ImportfromMAPfile1->text(), "Import from MAP file");
  QAbstractItemModel* model = window.ChannelGrid->model();
  ASSERT_EQ(model->rowCount(), 8192);
  EXPECT_EQ(model->headerData(5, Qt::Horizontal).toString(), "Change per Second");
  EXPECT_EQ(Text(window, 8192, kChnColumn), "8191");

  // Typed text stays in the editable list when it drops down again.
  window.DestIpAddrComboBox->setEditText(QStringLiteral("10.1.2.3"));
  window.DestIpAddrComboBoxDropDown();
  EXPECT_EQ(window.DestIpAddrComboBox->currentText(), "10.1.2.3");
  window.DestIpAddrComboBox->setCurrentIndex(1);

  Load(window, kRows);
  const QModelIndex status13 = Cell(window, 13, kStatusColumn);
  ClickCell(window, status13);
  QComboBox* statuses = window.StatusComboBox;
  ASSERT_TRUE(statuses->isVisible());
  EXPECT_EQ(statuses->geometry(), window.ChannelGrid->visualRect(status13));
  ASSERT_EQ(statuses->count(), 5);
  EXPECT_EQ(statuses->itemText(4), "") << "the empty item ends the list";
  EXPECT_EQ(statuses->currentText(), "Fresh/Valid") << "the cell's item preselected";
  EXPECT_FALSE(window.TypeComboBox->isVisible());
  emit statuses->activated(2);
  EXPECT_EQ(Text(window, 13, kStatusColumn), "Stale/Valid");
  EXPECT_FALSE(testing::SaveScreenshot(window, "ASCBParamTxForm1_bus0").empty());
  statuses->showPopup();
  EXPECT_FALSE(testing::SaveScreenshot(*statuses->view()->window(), "ASCBParamTxForm1_bus0_status_list").empty());
  statuses->hidePopup();
  emit statuses->activated(4);
  EXPECT_EQ(Text(window, 13, kStatusColumn), "");

  ClickCell(window, Cell(window, 2, kTypeColumn));
  QComboBox* types = window.TypeComboBox;
  ASSERT_TRUE(types->isVisible());
  EXPECT_FALSE(statuses->isVisible());
  ASSERT_EQ(types->count(), 9);
  EXPECT_EQ(types->currentIndex(), 8) << "an empty cell has the empty item";
  emit types->activated(types->findText(QStringLiteral("Bitfield")));
  EXPECT_EQ(Text(window, 2, kTypeColumn), "Bitfield");
  ClickCell(window, Cell(window, 8, kTypeColumn));
  EXPECT_EQ(types->currentText(), "Integer");
  window.resize(window.width() + 40, window.height());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !types->isVisible(); }, 2000)) << "a resize hides the lists";
}

TEST_F(ParamTxWindowTest, TheOtherBussWindowWithItsListsDroppedDown) {
  const std::vector<std::uint8_t> status(1796, 0);
  AdapterLink.StoreStatusDatagram(0x7F000011u, status);
  AdapterLink.StoreStatusDatagram(0x0A0102FEu, status);
  TASCBParamTxForm1 window(1, nullptr);
  Show(window);
  Load(window, kRows);
  ClickCell(window, Cell(window, 8, kTypeColumn));
  ASSERT_TRUE(window.TypeComboBox->isVisible());
  EXPECT_FALSE(testing::SaveScreenshot(window, "ASCBParamTxForm1_bus1").empty());
  window.TypeComboBox->showPopup();
  EXPECT_FALSE(testing::SaveScreenshot(*window.TypeComboBox->view()->window(), "ASCBParamTxForm1_bus1_type_list").empty());
  window.TypeComboBox->hidePopup();
  window.DestIpAddrComboBox->showPopup();
  QWidget& destinations = *window.DestIpAddrComboBox->view()->window();
  EXPECT_FALSE(testing::SaveScreenshot(destinations, "ASCBParamTxForm1_bus1_destination_list").empty());
  window.DestIpAddrComboBox->hidePopup();
}

// The widths of a grid 560 and 600 pixels wide in the window's font.
TEST_F(ParamTxWindowTest, ColumnsTakeTheirWidthsFromTheGridsWidth) {
  TASCBParamTxForm1 window(0, nullptr);
  Show(window);
  const double scale = window.ColumnScale();
  ASSERT_GE(scale, 1.0);
  for (const int width : {560, 600}) {
    const int pixels = static_cast<int>(std::ceil(width * scale));
    window.resize(window.width() + pixels - window.ChannelGrid->viewport()->width(), window.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ChannelGrid->viewport()->width() == pixels; }, 2000));
    const std::array<int, kParamTxColumns> expected = ParamTxColumnWidths(width);
    for (int column = 0; column < kParamTxColumns; ++column) {
      EXPECT_EQ(window.ChannelGrid->horizontalHeader()->sectionSize(column), std::lround(expected[column] * scale))
          << "column " << column << " at " << width;
    }
  }
  const QFontMetrics metrics = window.ChannelGrid->fontMetrics();
  EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Stale/Corrupt")),
            window.ChannelGrid->horizontalHeader()->sectionSize(kStatusColumn));
}

TEST_F(ParamTxWindowTest, FilesAndImportsAskWithTheirDialogsAndAFailureKeepsTheRows) {
  TASCBParamTxForm1 window(0, nullptr);
  Show(window);
  window.ChannelGrid->scrollToBottom();
  Load(window, kRows);
  EXPECT_EQ(window.TopRow(), 1);
  EXPECT_EQ(Text(window, 301, kFixedColumn), "0xCAFE");
  const FileDialogRequest load = dialogs_.FileRequests().back();
  EXPECT_EQ(load.defaultExtension, "prm");
  EXPECT_EQ(load.filter, "Parameter Files|*.prm|All Files|*");

  const std::string saved = folder_.Root() + "/saved.prm";
  dialogs_.ChooseFileNext(saved);
  QTest::mouseClick(window.SaveButton, Qt::LeftButton);
  EXPECT_EQ(testing::ReadFileText(saved), kRows);
  EXPECT_EQ(dialogs_.FileRequests().back().filter, "Parameter Files|*.prm|All Files|*");

  const std::string missing = folder_.Root() + "/missing";
  dialogs_.ChooseFileNext(missing + ".prm");
  window.LoadFile1->trigger();
  EXPECT_EQ(LastBox(), "Unable to open parameter file " + missing + ".prm");
  dialogs_.ChooseFileNext(missing + ".cfg");
  window.ImportfromCFG1->trigger();
  EXPECT_EQ(LastBox(), "File Not Found");
  const FileDialogRequest zeb = dialogs_.FileRequests().back();
  EXPECT_EQ(zeb.title, "Select Configuration File");
  EXPECT_EQ(zeb.defaultExtension, "cfg");
  EXPECT_EQ(zeb.filter, "ZEB Configuration Files|*.cfg|All Files|*");
  dialogs_.ChooseFileNext(missing + ".map");
  window.ImportfromMAPfile1->trigger();
  EXPECT_EQ(LastBox(), "File Not Found");
  const FileDialogRequest map = dialogs_.FileRequests().back();
  EXPECT_EQ(map.title, "Select MAP File");
  EXPECT_EQ(map.defaultExtension, "map");
  EXPECT_EQ(map.filter, "MAP Files|*.map|All Files|*");
  EXPECT_EQ(Text(window, 13, kNameColumn), "Pitch");

  QTest::mouseClick(window.ClearButton, Qt::LeftButton);
  EXPECT_EQ(Text(window, 13, kNameColumn), "");
}

TEST_F(ParamTxWindowTest, AStartIsRefusedWithABoxAndLeavesTheControlsAsTheyWere) {
  TASCBParamTxForm1 window(0, nullptr);
  Show(window);
  QTest::mouseClick(window.StartButton, Qt::LeftButton);
  EXPECT_EQ(LastBox(), "No channels configured");
  Load(window, kRows + std::string("512; Block two; ; ; ; ; ; \r\n"));
  struct Case {
    const char* port;
    const char* destination;
    const char* box;
  };
  const Case cases[] = {
      {"", "Corvexanth [127.0.0.1]", "Invalid Destination UDP Port"},
      {"0", "Corvexanth [127.0.0.1]", "Invalid Destination UDP Port"},
      {"65535", "Corvexanth [127.0.0.1]", "Invalid Destination UDP Port"},
      {"abc", "Corvexanth [127.0.0.1]", "Invalid Destination UDP Port"},
      {"65534", "Corvexanth [127.0.0.1]", "Invalid Destination UDP Port"},
      {"51100", "host", "Invalid IP address"},
  };
  for (const Case& c : cases) {
    window.UdpPortEdit->setText(QString::fromLatin1(c.port));
    window.DestIpAddrComboBox->setEditText(QString::fromLatin1(c.destination));
    QTest::mouseClick(window.StartButton, Qt::LeftButton);
    EXPECT_EQ(LastBox(), c.box) << c.port << " " << c.destination;
    EXPECT_FALSE(window.Logic().Running());
    EXPECT_TRUE(window.StartButton->isEnabled());
    EXPECT_TRUE(window.UdpPortEdit->isEnabled());
  }
}

// A running window: destination, port and Load locked, Clear and imports refused, the type fixed; an edit
// typed into a cell reaches the destination at Enter; Exit only hides the window; Stop ends the stream.
TEST_F(ParamTxWindowTest, ARunningWindowLocksWhatItSendsAndPushesEditsAtEnter) {
  testing::BlockReceivers receivers(2);
  ASSERT_TRUE(receivers.Ready());
  TASCBParamTxForm1 window(0, nullptr);
  Show(window);
  Load(window, kRows);
  window.UdpPortEdit->setText(QString::number(receivers.Base()));
  QTest::mouseClick(window.StartButton, Qt::LeftButton);
  ASSERT_TRUE(window.Logic().Running()) << LastBox();
  for (QWidget* locked : {static_cast<QWidget*>(window.StartButton), static_cast<QWidget*>(window.DestIpAddrComboBox),
                          static_cast<QWidget*>(window.UdpPortEdit), static_cast<QWidget*>(window.LoadButton)}) {
    EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
  }
  EXPECT_FALSE(window.LoadFile1->isEnabled());
  QTest::mouseClick(window.ClearButton, Qt::LeftButton);
  EXPECT_EQ(LastBox(), "Cannot clear while running");
  const std::size_t asked = dialogs_.FileRequests().size();
  window.ImportfromMAPfile1->trigger();
  EXPECT_EQ(LastBox(), "Cannot import while running");
  EXPECT_EQ(dialogs_.FileRequests().size(), asked) << "refused before the dialog";
  ClickCell(window, Cell(window, 4, kTypeColumn));
  EXPECT_FALSE(window.TypeComboBox->isVisible());
  EXPECT_FALSE(window.ChannelGrid->model()->flags(Cell(window, 4, kTypeColumn)) & Qt::ItemIsEditable);

  ASSERT_TRUE(QTest::qWaitFor([&] { return window.DgramCntEdit->text() != "0"; }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Text(window, 8, kCurrentColumn) == "5"; }, 3000));
  EXPECT_EQ(Text(window, 301, kCurrentColumn), "") << "refreshed only near the rows in view";
  window.ChannelGrid->scrollTo(Cell(window, 301, 0), QAbstractItemView::PositionAtTop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Text(window, 301, kCurrentColumn) == "0x0000CAFE"; }, 3000));
  window.ChannelGrid->scrollToTop();
  QTest::qWait(250);
  EXPECT_FALSE(testing::SaveScreenshot(window, "ASCBParamTxForm1_bus0_running").empty());

  const QModelIndex minimum = Cell(window, 4, kMinColumn);
  ClickCell(window, minimum);
  window.ChannelGrid->edit(minimum);
  const QList<QLineEdit*> editors = window.ChannelGrid->viewport()->findChildren<QLineEdit*>();
  ASSERT_EQ(editors.size(), 1);
  QLineEdit* editor = editors.front();
  ASSERT_EQ(editor->text(), "0");
  editor->selectAll();
  QTest::keyClicks(editor, "42");
  QTest::keyClick(editor, Qt::Key_Return);
  // The editor hands its text over once the key press is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Text(window, 4, kMinColumn) == "42"; }, 2000));
  EXPECT_EQ(window.Logic().RememberedRow(), -1) << "pushed at Enter";
  // The blocks sent before the push wait in the queue, more of them the busier the machine: only a block
  // sent after them shows it.
  const auto pushed = [&] {
    receivers.Block(0).Drain();
    const std::vector<std::uint8_t> block = receivers.Block(0).Receive();
    return !block.empty() && testing::SlotValue(block, 3) == 42;
  };
  ASSERT_TRUE(QTest::qWaitFor(pushed, 10000));

  QTest::mouseClick(window.ExitButton, Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.Logic().Running()) << "Exit hides the window; the sending goes on";
  receivers.Block(0).Drain();
  EXPECT_FALSE(receivers.Block(0).Receive().empty());
  Show(window);
  QTest::mouseClick(window.StopButton, Qt::LeftButton);
  EXPECT_FALSE(window.Logic().Running());
  EXPECT_TRUE(window.StartButton->isEnabled());
  EXPECT_TRUE(window.LoadFile1->isEnabled());
  QTest::qWait(50);
  receivers.Block(0).Drain();
  EXPECT_TRUE(receivers.Block(0).Receive().empty());
}

TEST_F(ParamTxWindowTest, HidingEmptyRowsKeepsAnEditMadeMeanwhileAndGoToNextScrollsToTheMatch) {
  TASCBParamTxForm1 window(0, nullptr);
  Show(window);
  Load(window, kRows);
  QTest::mouseClick(window.HideEmptyCheckBox, Qt::LeftButton);
  ASSERT_TRUE(window.HideEmptyCheckBox->isChecked());
  QAbstractItemModel* model = window.ChannelGrid->model();
  ASSERT_EQ(model->rowCount(), 4);
  EXPECT_EQ(Text(window, 2, kNameColumn), "Seven");
  ASSERT_TRUE(model->setData(Cell(window, 2, kMaxColumn), QStringLiteral("77")));
  QTest::mouseClick(window.HideEmptyCheckBox, Qt::LeftButton);
  ASSERT_EQ(model->rowCount(), 8192);
  EXPECT_EQ(Text(window, 8, kNameColumn), "Seven");
  EXPECT_EQ(Text(window, 8, kMaxColumn), "77");

  window.MatchStringEdit->setText(QStringLiteral("w?r"));
  window.SearchNameCheckBox->setChecked(true);
  QTest::mouseClick(window.NextButton, Qt::LeftButton);
  EXPECT_EQ(window.TopRow(), 301);
  window.SearchNameCheckBox->setChecked(false);
  window.SearchChannelCheckBox->setChecked(true);
  window.MatchStringEdit->setText(QStringLiteral("8190"));
  QTest::mouseClick(window.NextButton, Qt::LeftButton);
  EXPECT_GT(window.TopRow(), 8100) << "as far down as the grid goes";

  // Loading again shows every row, the box unticked.
  QTest::mouseClick(window.HideEmptyCheckBox, Qt::LeftButton);
  Load(window, kRows);
  EXPECT_FALSE(window.HideEmptyCheckBox->isChecked());
  EXPECT_EQ(model->rowCount(), 8192);
}

}  // namespace
}  // namespace cvx
