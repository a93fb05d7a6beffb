// The main window's menus and window buttons offscreen, over stand-ins for the windows of other parts:
// every item in its place with its key, enabled only while its window's command is installed and running
// that command; the function keys; "Clear GroupStatus Count"; the banner and the resize; and the command
// port's close, which ends the modal windows before the main window closes.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>

#include "engine/channels/Channelmap.h"
#include "engine/remote/CmdMonitorThread.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/ProgramFixture.h"
#include "tests/ui/RunControlFakes.h"
#include "ui/TextFileViewer.h"
#include "ui/main/MainEditBinding.h"

namespace cvx::testing {
namespace {

std::vector<std::string> opened;

// Every window command a menu item or button runs, each saying which it was.
void InstallStandIns() {
  CrossWindowCommands& commands = WindowCommands;
  commands.loadEhmExport = [] { opened.emplace_back("EHM import"); };
  commands.openAdministration = [] { opened.emplace_back("administration"); };
  commands.openArinc717Display = [] { opened.emplace_back("ARINC-717 display"); };
  commands.openParamTxWindow = [](int bus) { opened.push_back("parameter transmit " + std::to_string(bus)); };
  commands.openArinc429RecordingConversion = [] { opened.emplace_back("ARINC-429 conversion"); };
  commands.openConfigVerifier = [] { opened.emplace_back("verifier"); };
  commands.openAbcDefinitionLoader = [] { opened.emplace_back("A/B/C definition loader"); };
  commands.openGroupView = [] { opened.emplace_back("group view"); };
  commands.openAscbTxConfig = [] { opened.emplace_back("ASCB transmit configuration"); };
  commands.openArinc429Setup = [] { opened.emplace_back("ARINC-429 set-up"); };
  commands.openArinc717SetupModal = [] { opened.emplace_back("ARINC-717 set-up modal"); };
  commands.openArinc717SetupModeless = [] { opened.emplace_back("ARINC-717 set-up modeless"); };
  commands.openKestrelControl = [] { opened.emplace_back("Kestrel-10"); };
  commands.showAboutBox = [] { opened.emplace_back("about"); };
  commands.showEventMarkerForm = [] { opened.emplace_back("event marker"); };
}

struct ItemRow {
  const char* name;
  const char* text;
  const char* key;
  // Enabled with the test's windows alone; and what the item runs once every stand-in is installed, which
  // enables them all (empty: the main window's own command).
  bool enabledAlone;
  const char* runs;
};

const std::vector<ItemRow> kMyFileItems = {
    {"LoadEHMExportXLSFormattoMAP1", "Load EHM Export (XLS Format) to MAP", "", false, "EHM import"},
    {"Exit1", "Exit", "", true, ""},
};
const std::vector<ItemRow> kTools = {
    {"AdminMenu", "Administration", "F9", false, "administration"},
    {"ClearGroupStatusCount1", "Clear GroupStatus Count", "F3", true, ""},
    {"OpenARINC717DisplayWindow1", "Open ARINC-717 Display Window", "F4", false, "ARINC-717 display"},
    {"OpenASCB0ParamTxWindow1", "Open ASCB 0 Param Tx Window", "F5", false, "parameter transmit 0"},
    {"OpenASCB1ParamTxWindow1", "Open ASCB 1 Param Tx Window", "F6", false, "parameter transmit 1"},
    {"OpenARINC429RecordingConversionTool1", "Open ARINC-429 Recording Conversion Tool", "F7", false,
     "ARINC-429 conversion"},
    {"OpenCFGChecker1", "Open ZEB Configuration Verifier", "F8", false, "verifier"},
    {"LoadASCB_CSV_Template", "Load ASCB-A,B,C CSV definition File\tF9", "", false, "A/B/C definition loader"},
    {"CheckAllData1", "Check All Data", "", false, "group view"},
};
const std::vector<ItemRow> kSetup = {
    {"ASCBD1", "ASCB-D", "F2", true, ""},
    {"ASCBDTransmission1", "ASCB-D Tx", "", false, "ASCB transmit configuration"},
    {"ARINC4291", "ARINC-429", "", false, "ARINC-429 set-up"},
    {"ARINC717", "ARINC-717 FDR", "", false, "ARINC-717 set-up modal"},
};
const std::vector<ItemRow> kAbout = {
    {"AboutASCBDBusReader1", "About ASCB A,B,C,D,E / ARINC Bus Analyzer", "", true, "about"},
};

class MainMenusTest : public ProgramFixture {
 protected:
  MainMenusTest() { opened.clear(); }
  ~MainMenusTest() override {
    windows_.reset();
    WindowCommands = CrossWindowCommands{};
  }

  // The menu's items as the operator sees them, after it was about to show.
  static std::vector<QAction*> Items(QMenu& menu) {
    emit menu.aboutToShow();
    std::vector<QAction*> items;
    for (QAction* action : menu.actions()) {
      if (!action->isSeparator()) items.push_back(action);
    }
    return items;
  }

  static void CheckMenu(QMenu& menu, const std::vector<ItemRow>& rows, std::size_t first, bool standIns) {
    const std::vector<QAction*> items = Items(menu);
    ASSERT_EQ(items.size(), first + rows.size()) << menu.title().toStdString();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ItemRow& row = rows[i];
      QAction& item = *items[first + i];
      SCOPED_TRACE(row.name);
      EXPECT_EQ(item.objectName().toStdString(), row.name);
      EXPECT_EQ(item.text().toStdString(), row.text);
      EXPECT_EQ(item.shortcut().toString().toStdString(), row.key);
      EXPECT_EQ(item.isEnabled(), standIns || row.enabledAlone);
      if (!standIns || !*row.runs) continue;
      opened.clear();
      item.trigger();
      EXPECT_EQ(opened, std::vector<std::string>{row.runs});
    }
  }
};

TEST_F(MainMenusTest, EveryItemStandsInItsMenuWithItsKeyEnabledOnlyWhileItsWindowsCommandIsThere) {
  Start();
  QStringList menus;
  for (QAction* menu : MainForm->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Tools", "&Setup", "&About"}));
  for (const bool standIns : {false, true}) {
    SCOPED_TRACE(standIns ? "every window's command installed" : "the test's windows alone");
    if (standIns) InstallStandIns();
    CheckMenu(*MainForm->Editing().File1, kMyFileItems, 6, standIns);
    CheckMenu(*MainForm->Tools1, kTools, 0, standIns);
    CheckMenu(*MainForm->Setup1, kSetup, 0, standIns);
    CheckMenu(*MainForm->About1, kAbout, 0, standIns);
  }
  // Two actions of one window never share a key.
  QStringList keys;
  for (QAction* action : MainForm->findChildren<QAction*>()) {
    if (!action->shortcut().isEmpty()) keys << action->shortcut().toString();
  }
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"}));

  // A window that goes takes its item with it.
  WindowCommands.openConfigVerifier = nullptr;
  Items(*MainForm->Tools1);
  EXPECT_FALSE(MainForm->findChild<QAction*>(QStringLiteral("OpenCFGChecker1"))->isEnabled());
}

TEST_F(MainMenusTest, TheFunctionKeysRunTheirItemsAndF9NeverTheDefinitionLoader) {
  FakeReceiveSetup setup;
  Start();
  InstallStandIns();
  Items(*MainForm->Tools1);
  Items(*MainForm->Setup1);
  MainForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  const struct {
    Qt::Key key;
    std::vector<std::string> runs;
  } keys[] = {
      {Qt::Key_F4, {"ARINC-717 display"}}, {Qt::Key_F5, {"parameter transmit 0"}}, {Qt::Key_F6, {"parameter transmit 1"}},
      {Qt::Key_F7, {"ARINC-429 conversion"}}, {Qt::Key_F8, {"verifier"}},
      {Qt::Key_F9, {"administration"}},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    opened.clear();
    QTest::keyClick(MainForm, k.key);
    EXPECT_EQ(opened, k.runs);
  }
  setup.calls.clear();
  QTest::keyClick(MainForm, Qt::Key_F2);
  EXPECT_EQ(setup.calls, (std::vector<std::string>{"load", "full", "show"}));
}

std::size_t ArmedLines() {
  const std::string log = RunLogText();
  std::size_t count = 0;
  for (auto at = log.find("Status Error Log ARMED"); at != std::string::npos; at = log.find("Status Error Log ARMED", at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(MainMenusTest, ClearGroupStatusCountClearsTheCountersAndWhileRecordingArmsTheStatusErrorLog) {
  Start();
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording);
    ChannelMap.TotalStatusErrorCount = 12;
    ChannelMap.StatusErrorCounter(3) = 4;
    RunControl.RecordingActive = recording;
    RunControl.StatusErrorLogArmed = false;
    const std::size_t before = ArmedLines();
    MainForm->findChild<QAction*>(QStringLiteral("ClearGroupStatusCount1"))->trigger();
    EXPECT_EQ(ChannelMap.TotalStatusErrorCount, 0u);
    EXPECT_EQ(ChannelMap.StatusErrorCounter(3), 0u);
    EXPECT_EQ(RunControl.StatusErrorLogArmed.load(), recording);
    EXPECT_EQ(ArmedLines(), before + (recording ? 1 : 0));
  }
  RunControl.RecordingActive = false;
}

TEST_F(MainMenusTest, TheWindowButtonsStandInTheToolBarDisabledUntilTheirWindowsInstallTheirCommands) {
  Start();
  const struct {
    QPushButton* button;
    const char* caption;
    const char* hint;
    const char* runs;
  } buttons[] = {
      {MainForm->AscbTxBitButton, "ASCB-D Tx",
       "Configure ASCB transmission from Corvexanth, where Corvexanth generates the NIC frame buffers and sends them "
       "to the Kestrel-10.",
       "ASCB transmit configuration"},
      {MainForm->ARINC429SetupButton, "ARINC-429", "", "ARINC-429 set-up"},
      {MainForm->ARINC717SetupButton, "ARINC-717", "", "ARINC-717 set-up modeless"},
      {MainForm->Kestrel_Control, "Kestrel", "Kestrel-10 Adapter Hardware Information and Control ", "Kestrel-10"},
      {MainForm->EventMarker, "Event Marker", "", "event marker"},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.caption);
    EXPECT_EQ(b.button->text().toStdString(), b.caption);
    EXPECT_EQ(b.button->toolTip().toStdString(), b.hint);
    EXPECT_EQ(b.button->parentWidget(), MainForm->Panel2);
    EXPECT_FALSE(b.button->isEnabled());
  }
  InstallStandIns();
  MainForm->EnableInstalledCommands();
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.caption);
    EXPECT_EQ(b.button->isEnabled(), *b.runs != '\0');
    if (!b.button->isEnabled()) continue;
    opened.clear();
    b.button->click();
    EXPECT_EQ(opened, std::vector<std::string>{b.runs});
  }
  EXPECT_EQ(MainForm->ChannelGrid->toolTip().toStdString(), "Parameter Display / Channel MAP");
  EXPECT_EQ(MainForm->PlayBtn->toolTip().toStdString(), "Start display");
}

TEST_F(MainMenusTest, TheBannerAndTheGridColumnsFollowTheWindowAndTheSplitter) {
  Start();
  QCoreApplication::processEvents();
  EXPECT_EQ(MainForm->FillUpImg->geometry(), MainForm->Panel2->rect());
  const int nameWidth = MainForm->ChannelGrid->horizontalHeader()->sectionSize(1);
  MainForm->Splitter1->setSizes({500, 800});
  QCoreApplication::processEvents();
  EXPECT_LT(MainForm->ChannelGrid->horizontalHeader()->sectionSize(1), nameWidth);
  MainForm->resize(MainForm->width() + 300, MainForm->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(MainForm->FillUpImg->geometry(), MainForm->Panel2->rect());
  EXPECT_GT(MainForm->FillUpImg->width(), 1200);
}

TEST_F(MainMenusTest, TheMainWindowIsTheCommandPortsTargetAndTheVerifiersViewerWhileItLivesAndItsCloseEndsTransmissionFirst) {
  EXPECT_EQ(AppRemoteCommandTarget(), nullptr);
  Start();
  WindowCommands.freeParamTxWindows = [] { opened.emplace_back("parameter transmit windows freed"); };
  WindowCommands.stopAscbTransmission = [] {
    opened.emplace_back(AppRemoteCommandTarget() ? "transmission stopped" : "transmission stopped too late");
  };
  EXPECT_EQ(AppRemoteCommandTarget(), static_cast<RemoteCommandTarget*>(MainForm));
  EXPECT_EQ(WindowCommands.openFileInNotepad, OpenFileInNotepad);
  EXPECT_TRUE(MainForm->RemoteCommandsReady());
  MainForm->findChild<QAction*>(QStringLiteral("Exit1"))->trigger();
  EXPECT_FALSE(MainForm->isVisible());
  EXPECT_FALSE(MainForm->RemoteCommandsReady());
  EXPECT_EQ(AppRemoteCommandTarget(), nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"parameter transmit windows freed", "transmission stopped"}));
}

TEST_F(MainMenusTest, ARemoteCloseEndsTheOpenModalWindowsAsCancelThenClosesTheMainWindow) {
  Start();
  bool closed = false;
  QObject::connect(MainForm, &TMainForm::Closed, [&] { closed = true; });
  // The operator's dialog is open, and a box of an action inside it, when the close arrives.
  QDialog dialog(MainForm);
  dialog.setModal(true);
  QMessageBox box(QMessageBox::Critical, QStringLiteral("ASCB Corvexanth"),
                  QStringLiteral("A Database File must be selected"), QMessageBox::Ok, &dialog);
  int boxResult = -2;
  WhenShown(&dialog, [&] {
    WhenShown(&box, [&] { MainForm->CloseMainWindow(); });
    boxResult = box.exec();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_NE(boxResult, -2);
  EXPECT_FALSE(closed) << "the close waits until the ended windows' loops have returned";
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
  EXPECT_FALSE(MainForm->isVisible());
}

}  // namespace
}  // namespace cvx::testing
