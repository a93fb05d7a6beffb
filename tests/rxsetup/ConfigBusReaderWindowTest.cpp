// The receive set-up dialog offscreen beside the main window, on the demo workspace: the first
// activation reopens the database, Setup shows the dialog with every control, OK configures and starts the
// mode's reader, a refusal keeps the dialog open, Cancel changes nothing, Gen Consume All runs with its
// bar while the dialog waits; screenshots of the dialog.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <vector>

#include "dbtools/ConsumeAllGenerator.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/remote/CmdMonitorThread.h"
#include "engine/channels/Channelmap.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "platform/qt/QtDialogs.h"
#include "rxsetup/ConfigBusReader.h"
#include "tests/rxsetup/DemoWorkspace.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/rxsetup/FakeReadersMainForm.h"
#include "tests/ui/ProgramFixture.h"
#include "tests/ui/RunControlFakes.h"
#include "tests/ui/TextsShownWhole.h"
#include "ui/tree/DataSourceTree.h"

namespace cvx::testing {
namespace {

// The windows OpenWindowsOnTheDemo makes for every test. The main form comes from
// CreateMainFormWithFakeReaders, so a start is checked by the mode added to readers_.started. The
// tests let the main window's first activation fill the dialog, drive the dialog from inside its
// own modal loop, then check the main window and the shared tables once the loop has ended.
const StartupWindow kWindows[] = {{"TMainForm", CreateMainFormWithFakeReaders},
                                  {"TAboutBox", CreateAboutBox},
                                  {"TConfigBusReader", CreateConfigBusReader}};

// Finds a control of the dialog by its Qt object name, at any depth. T may be a base class, as
// QWidget is where only the enabled or visible state matters; a wrong name or an unrelated T gives
// null.
template <typename T>
T* Control(const char* name) {
  T* control = ConfigBusReader->findChild<T*>(QLatin1String(name));
  // EXPECT rather than ASSERT, since ASSERT returns without a value and so cannot stand in a
  // function that returns a pointer.
  EXPECT_NE(control, nullptr) << name;
  return control;
}

// Sets and clears the program-wide state these tests share: the fake readers' pointer, the adapter
// link, the playback positions and the channel map. A test that leaves one of them filled would
// change what the next one sees.
class ConfigBusReaderWindowTest : public ProgramFixture {
 protected:
  ConfigBusReaderWindowTest() {
    // Set before any window is made and cleared only after the windows are gone, so the pointer is
    // valid for as long as the main form exists.
    fakeReaders = &readers_;
    AdapterLink.Reset();
    PlaybackPositions.Clear();
  }
  ~ConfigBusReaderWindowTest() override {
    PlaybackFileHandle.Close();
    // The windows go here and not in the base class's destructor, which runs only after readers_
    // has been destroyed.
    windows_.reset();
    ClearChannelMap();
    AdapterLink.Reset();
    fakeReaders = nullptr;
  }

  // The windows made and the main window shown: its first activation waits in the queue.
  void OpenWindowsOnTheDemo() {
    ASSERT_TRUE(MakeDemoWorkspace(folder_.Base()));
    PrepareProcess();
    // A zeroed record of exactly the status size is enough for the adapter to be listed. The low
    // byte of the address below, 0x11, is 17, which the dialog shows as "KestrelID: 017".
    const std::vector<std::uint8_t> status17(sizeof(AdapterStatusRecord), 0);
    ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000011, status17));
    windows_ = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
    ASSERT_NE(ConfigBusReader, nullptr);
  }

  // Waiting serves the event queue, and that is what lets the queued first activation run; tests
  // that need the reopened database start here.
  void StartOnTheDemo() {
    OpenWindowsOnTheDemo();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
  }

  // Setup on the tool bar; while the dialog shows, the step runs inside its modal loop.
  void RunSetup(const std::function<void()>& whileShown) {
    bool ran = false;
    // Queued before the click, because the click does not return until the dialog closes. The step
    // must therefore close the dialog itself, with OK or Cancel, and for the same reason may use
    // this function's locals by reference.
    QTimer::singleShot(0, ConfigBusReader, [&] {
      EXPECT_TRUE(QTest::qWaitFor([] { return ConfigBusReader->isVisible(); }, 2000));
      whileShown();
      ran = true;
    });
    MainForm->BitBtn1->click();
    // Catches a click that returned without the step having run, in which case none of the step's
    // checks would have been made.
    EXPECT_TRUE(ran);
  }

  bool Screenshot(QWidget& window, const char* name) {
    // Serves pending layout and paint events first, so the picture shows the current state. Code
    // that must not let other events run calls SaveScreenshot directly instead.
    QCoreApplication::processEvents();
    return !SaveScreenshot(window, name).empty();
  }

  FakeReaders readers_;
};

TEST_F(ConfigBusReaderWindowTest, TheFirstActivationReopensTheLastDatabaseIntoTheTree) {
  StartOnTheDemo();
  // The list is filled although the dialog has not been shown yet: the first activation does it,
  // not Setup.
  auto* configurations = Control<QComboBox>("ConfigDBConfigComboBox");
  ASSERT_EQ(configurations->count(), 2);
  EXPECT_EQ(configurations->itemText(0).toStdString(), "Demo Baseline");
  EXPECT_GT(DataSourceNodes.ChildCount(DataSourceNodes.Root(DataSourceRoot::AscbD)), 0);
  EXPECT_FALSE(ConfigBusReader->isVisible());
}

// A remote command handed to this thread behind the first activation, as the command port hands one
// over, runs once the activation has reopened the database, and finds it.
TEST_F(ConfigBusReaderWindowTest, ARemoteStartQueuedBehindTheFirstActivationFindsTheReopenedDatabase) {
  // Not StartOnTheDemo: the activation must still be waiting in the queue when the command is
  // posted behind it.
  OpenWindowsOnTheDemo();
  bool ran = false;
  bool activationDone = false;
  QMetaObject::invokeMethod(
      MainForm,
      [&] {
        // Read at the moment the command runs; read after the wait, it could be true even if the
        // command had come first.
        activationDone = MainForm->FirstActivationDone();
        // The command port's own check on this thread, before it carries a command out.
        if (MainForm->RemoteCommandsReady()) CmdMonitorThread::ExecuteCommand({kRemoteStartLive, {}});
        // Set even when the main form is not ready, so a refused command shows as a missing start
        // below and not as a timeout.
        ran = true;
      },
      Qt::QueuedConnection);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
  EXPECT_TRUE(activationDone);
  EXPECT_EQ(readers_.started, std::vector<std::int32_t>{kModeAscbDLive});
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(dialogs_.Messages().empty()) << ShownTexts(dialogs_).front();
  EXPECT_NE(RunLogText().find("Command port: start live reception"), std::string::npos);
}

TEST_F(ConfigBusReaderWindowTest, SetupShowsEveryControlAndItsOkStartsTheLiveReader) {
  StartOnTheDemo();
  RunSetup([&] {
    EXPECT_EQ(ConfigBusReader->windowTitle().toStdString(), "Corvexanth ASCB Receive Configuration");
    EXPECT_EQ(ConfigBusReader->height(), 825);
    EXPECT_EQ(ConfigBusReader->ASCB_Page_Control->tabText(0).toStdString(), "ASCB RX Configuration");
    EXPECT_EQ(Control<QLineEdit>("ConfigMappingFile")->text().toStdString(), Paths.configFolder + "Demo.map");
    EXPECT_TRUE(Control<QRadioButton>("ConfigLiveRadioBtn")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>("ASCBDERadioButton")->isChecked());
    // Live is the chosen mode, so the recording's file field is greyed; the playback test sees it
    // enabled after choosing the other mode.
    EXPECT_FALSE(Control<QLineEdit>("ConfigSsdFile")->isEnabled());
    EXPECT_EQ(Control<QLineEdit>("UDPAddress")->text().toStdString(), "192.168.1.1 ");
    EXPECT_EQ(Control<QLineEdit>("IrigStartTimeEdit")->text().toStdString(), "001:00:00:00");
    auto* adapters = Control<QListWidget>("ActiveKestrelListBox");
    ASSERT_EQ(adapters->count(), 1);
    EXPECT_EQ(adapters->item(0)->text().toStdString(), "KestrelID: 017");
    EXPECT_EQ(adapters->currentRow(), 0);
    // The first activation listed the demo's configurations.
    EXPECT_TRUE(Control<QWidget>("GenConsAllButton")->isEnabled());
    EXPECT_FALSE(Control<QWidget>("ProgressBar1")->isVisible());
    for (const char* upload : {"AutoFTPNICCheckBox1", "AutoFTPESCCheckBox1", "AutoFTPZEBCheckBox1"}) {
      EXPECT_TRUE(Control<QWidget>(upload)->isEnabled()) << upload;
    }
    // This program makes none of the windows the Options items show.
    const QList<QAction*> options = ConfigBusReader->findChild<QMenuBar*>()->actions().first()->menu()->actions();
    ASSERT_EQ(options.size(), 3);
    for (QAction* option : options) EXPECT_FALSE(option->isEnabled()) << option->text().toStdString();
    int helps = 0;
    // Each comparison adds 1 or 0, so this counts the help buttons by their text.
    for (QPushButton* button : ConfigBusReader->findChildren<QPushButton*>()) helps += button->text() == "?";
    EXPECT_EQ(helps, 12);
    EXPECT_TRUE(Screenshot(*ConfigBusReader, "receive-setup-live"));
    // Ends the modal loop, so what OK did is checked after RunSetup returns.
    ConfigBusReader->ConfigOkBtn->click();
  });
  EXPECT_FALSE(ConfigBusReader->isVisible());
  EXPECT_EQ(readers_.started, std::vector<std::int32_t>{kModeAscbDLive});
  EXPECT_EQ(MainForm->modeIndicator->text().toStdString(), " Mode: ASCB DEMAX Live");
  EXPECT_GT(ChannelMap.Count(), 10);
  EXPECT_EQ(MainForm->ChannelGrid->font().pointSize(), 8);
  EXPECT_EQ(MainForm->DataSourceTree->font().pointSize(), 10);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(ConfigBusReaderWindowTest, PlaybackOkIndexesTheRecordingAndStartsThePlaybackReaderAtTheStartTime) {
  StartOnTheDemo();
  RunSetup([&] {
    Control<QRadioButton>("ConfigSsdRadioBtn")->click();
    EXPECT_TRUE(Control<QLineEdit>("ConfigSsdFile")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("ConfigRecFile")->isEnabled());
    // The answer must be in place before the click, which asks for the file at once.
    dialogs_.ChooseFileNext(Paths.recordingsFolder + "Demo_Flight.01");
    Control<QPushButton>("ConfigSsdFileSelectBtn")->click();
    EXPECT_EQ(Control<QLineEdit>("IrigStartTimeEdit")->text().toStdString(), "123:14:05:00");
    // One second after the start time that choosing the recording filled in.
    Control<QLineEdit>("IrigStartTimeEdit")->setText(QStringLiteral("123:14:05:01"));
    Control<QComboBox>("ConfigDBConfigComboBox")->setCurrentIndex(1);
    // The size buttons are found by their text inside the group.
    for (QRadioButton* size : Control<QWidget>("FontSizeRadioGrp")->findChildren<QRadioButton*>()) {
      if (size->text() == "Large") size->click();
    }
    EXPECT_TRUE(Screenshot(*ConfigBusReader, "receive-setup-playback"));
    ConfigBusReader->ConfigOkBtn->click();
  });
  EXPECT_EQ(readers_.started, std::vector<std::int32_t>{kModeAscbDPlayback});
  EXPECT_EQ(LastSettings.ConfigurationIndex, 1);
  EXPECT_EQ(MainForm->modeIndicator->text().toStdString(), " Mode: ASCB DEMAX Playback");
  EXPECT_EQ(PlaybackPositions.Count(), 3u);
  // Three indexed positions give a track bar from 0 to 2. The recording starts at 14:05:00 and the
  // time asked for is 14:05:01, which puts the bar at 1.
  EXPECT_EQ(MainForm->PlaybackTrackBar->maximum(), 2);
  EXPECT_EQ(MainForm->PlaybackTrackBar->value(), 1);
  EXPECT_EQ(MainForm->ChannelGrid->font().pointSize(), 12);
  EXPECT_EQ(RunControl.DisplayStopped, 0);
  // The Large font chosen cuts no text of the demo's grid and no root label of its tree.
  ExpectGridShowsItsTextsWhole(*MainForm->ChannelGrid, "Large");
  ExpectTreeShowsItsRootLabelsWhole(*MainForm->DataSourceTree, "Large");
  // Only for the picture; the root labels have been checked by now.
  MainForm->DataSourceTree->expandAll();
  EXPECT_TRUE(Screenshot(*MainForm, "main-window-large-font"));
}

TEST_F(ConfigBusReaderWindowTest, ARefusalKeepsTheDialogOpenAndCancelStartsNothing) {
  StartOnTheDemo();
  RunSetup([&] {
    Control<QLineEdit>("UserMinuteLimitEdit")->setText(QStringLiteral("ten"));
    ConfigBusReader->ConfigOkBtn->click();
    // A refused OK leaves the modal loop running, so this step goes on and has to end it with
    // Cancel.
    EXPECT_TRUE(ConfigBusReader->isVisible());
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].text, "File Limit (minutes): 'ten' is not a valid integer value");
    Control<QPushButton>("UseRecRegHelpButton")->click();
    // The help text arrives through the same dialogs as the refusal, so the newest message is
    // read, not the first.
    EXPECT_EQ(dialogs_.Messages().back().caption, "Corvexanth");
    ConfigBusReader->ConfigCancelBtn->click();
  });
  EXPECT_FALSE(ConfigBusReader->isVisible());
  EXPECT_TRUE(readers_.started.empty());
  // Neither the refused OK nor Cancel loaded any channels; an accepted OK fills this map.
  EXPECT_EQ(ChannelMap.Count(), 0);
}

// The values the bar showed each time it was painted, a value painted again counted once.
class PaintedValues final : public QObject {
 public:
  // The bar must outlive this object, which keeps a reference to it and takes its filter off again
  // at the end.
  explicit PaintedValues(QProgressBar& bar) : bar_(bar) { bar.installEventFilter(this); }
  ~PaintedValues() override { bar_.removeEventFilter(this); }
  std::vector<int> values;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The filter sees the paint before the bar does, so it notes the value about to be drawn. Only
    // the last value is compared: 3, 3, 4 is kept as 3, 4, while a fall from 4 to 3 is kept and
    // fails the rising check.
    if (event->type() == QEvent::Paint && (values.empty() || values.back() != bar_.value())) {
      values.push_back(bar_.value());
    }
    // False passes the event on, so the bar still paints itself.
    return false;
  }

 private:
  QProgressBar& bar_;
};

// The names a file dialog's list shows, greyed ones left out.
QStringList ListedFiles(const QFileDialog& dialog) {
  QStringList names;
  // The name belongs to the list inside Qt's own file dialog; where no such child exists the
  // result is empty.
  const auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (view == nullptr) return names;
  const QAbstractItemModel& model = *view->model();
  // Only the rows under the view's root, the folder being shown, are read; the model itself holds
  // more of the file system.
  for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = model.index(row, 0, view->rootIndex());
    if (index.flags() & Qt::ItemIsEnabled) names << index.data().toString();
  }
  return names;
}

TEST_F(ConfigBusReaderWindowTest, SelectDatabaseFileOffersTheDatabaseKindsFirstSoTheDemoDatabaseIsListed) {
  StartOnTheDemo();
  // This test needs a real Qt file dialog to inspect, not the canned answers of the fixture's
  // dialogs_.
  QtDialogs fileDialogs;
  QStringList filters;
  QString selectedFilter;
  QStringList listed;
  bool shot = false;
  RunSetup([&] {
    // The same arrangement as RunSetup, one level deeper: the file dialog runs its own modal loop
    // inside the click below, so the step that inspects and closes it is queued first.
    QTimer::singleShot(0, ConfigBusReader, [&] {
      QFileDialog* dialog = nullptr;
      // The receive dialog is the active modal widget at first; the cast gives null for it, so the
      // wait goes on until the file dialog is on top.
      ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); },
                                  5000));
      filters = dialog->nameFilters();
      selectedFilter = dialog->selectedNameFilter();
      // The listing is checked after the dialog closes, where a miss names what was listed.
      static_cast<void>(QTest::qWaitFor(
          [&] { return (listed = ListedFiles(*dialog)).contains(QStringLiteral("escape_demo.db")); }, 5000));
      shot = Screenshot(*dialog, "receive-setup-select-database");
      // Closes the file dialog without a choice, which lets the click on the select button return.
      dialog->reject();
    });
    Control<QPushButton>("ConfigDBSelectBtn")->click();
    ConfigBusReader->ConfigCancelBtn->click();
  });
  // Puts the fixture's dialogs back before the asserts, which may leave the test early, and before
  // fileDialogs is destroyed.
  SetAppDialogs(&dialogs_);
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_EQ(filters[0], QStringLiteral("ESCAPE Database Files (*.mdb *.accdb *.db)"));
  EXPECT_EQ(selectedFilter, filters[0]);
  EXPECT_TRUE(listed.contains(QStringLiteral("escape_demo.db"))) << listed.join(QStringLiteral(", ")).toStdString();
  // Shows that the filter is at work and the list is not simply the whole folder.
  EXPECT_FALSE(listed.contains(QStringLiteral("Demo.map")));
  EXPECT_TRUE(shot);
}

TEST_F(ConfigBusReaderWindowTest, GenConsumeAllRunsWhileTheDialogWaitsWithItsBarRisingThenSaysItIsComplete) {
  StartOnTheDemo();
  const std::string registry = Paths.configFolder + "Consume All.le_reg";
  RunSetup([&] {
    auto* bar = Control<QProgressBar>("ProgressBar1");
    Control<QCheckBox>("eASCBMAXCheckBox")->setChecked(true);
    // Installed before the run starts, so that its first paint is noted too.
    const PaintedValues painted(*bar);
    bool waitedDisabled = true;
    bool midRunSeen = false;
    ConfigBusReaderCore& core = ConfigBusReader->Core();
    // The dialog's own handler is kept and called first in the wrapper, so each check sees the
    // controls as that step left them.
    const std::function<void()> show = core.ShowConsumeAllRun;
    core.ShowConsumeAllRun = [&] {
      show();
      if (!core.Controls().consumeAllRunning) return;
      // One step with the dialog enabled or the bar hidden makes this false for good.
      waitedDisabled = waitedDisabled && !ConfigBusReader->isEnabled() && bar->isVisible();
      // The middle is handled once, even if the same position is reported again.
      if (core.Controls().ProgressBar1Position != kConsumeAllSteps / 2 || midRunSeen) return;
      midRunSeen = true;
      // A close asked for during the run must be ignored.
      ConfigBusReader->close();
      EXPECT_TRUE(ConfigBusReader->isVisible()) << "closed mid-run";
      // Without serving events, which would run the rest of the run inside this step.
      EXPECT_FALSE(SaveScreenshot(*ConfigBusReader, "receive-setup-consume-all").empty());
    };
    dialogs_.ChooseFileNext(registry);
    Control<QPushButton>("GenConsAllButton")->click();
    // The click only starts the run and returns; the steps are then carried out by the events
    // served in the wait below.
    EXPECT_FALSE(ConfigBusReader->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([] { return ConfigBusReader->isEnabled(); }, 60000));
    // The wrapper refers to locals of this step, while the core lives on, so it must be replaced
    // before they go.
    core.ShowConsumeAllRun = show;
    EXPECT_TRUE(midRunSeen);
    EXPECT_TRUE(waitedDisabled);
    // A loaded machine may fold several steps into one paint: what was painted only ever rises, to the end.
    ASSERT_FALSE(painted.values.empty());
    // Sorted with no equal neighbours means strictly rising: 0, 3, 7 passes although steps were
    // skipped.
    EXPECT_TRUE(std::is_sorted(painted.values.begin(), painted.values.end()) &&
                std::adjacent_find(painted.values.begin(), painted.values.end()) == painted.values.end())
        << ::testing::PrintToString(painted.values);
    EXPECT_EQ(painted.values.back(), kConsumeAllSteps);
    EXPECT_FALSE(bar->isVisible());
    // The bar goes back to 0 while hidden, so this value is not among the painted ones and the
    // last of those is still the full count.
    EXPECT_EQ(bar->value(), 0);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].text, "Consume All Registry Generation Complete.");
    EXPECT_EQ(dialogs_.Messages()[0].icon, DialogIcon::Information);
    ConfigBusReader->ConfigCancelBtn->click();
  });
  EXPECT_FALSE(ConfigBusReader->isVisible());
  // Generates the same registry again without the dialog, from the first configuration, which this
  // test left selected; the two files must match byte for byte.
  TGenConsumeAllForm1 generator;
  const std::string direct = Paths.configFolder + "direct.le_reg";
  ASSERT_EQ(generator.GenerateConsumeAllRegistry(Paths.configFolder + "escape_demo.db",
                                                 LastSettings.Configurations[0].ConfigurationId, nullptr, direct,
                                                 0x1800, 0x3C00),
            0);
  EXPECT_EQ(ReadFileBytes(registry), ReadFileBytes(direct));
}

}  // namespace
}  // namespace cvx::testing
