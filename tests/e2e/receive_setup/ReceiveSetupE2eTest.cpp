// The receive set-up end to end in the program with its real threads, on the demo workspace: the adapter
// list of two simulated adapters and the frame filter of the one chosen; and playback of generated segment
// sets from typed start times, the last second included, with the refusals, the track bar and Go, Extract
// beside a running playback, Fast Playback, Pause and Play, the end of the recording and a continuous
// restart.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/reception/ASCBDReader.h"
#include "engine/reception/AcquisitionThreads.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/Channelmap.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtUiDispatcher.h"
#include "rxsetup/ConfigBusReader.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/e2e/receive_setup/ReceiveSetupProgram.h"
#include "ui/main/Main.h"
#include "ui/main/ProgramStart.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

template <typename T>
T* Control(const char* name) {
  T* control = ConfigBusReader->findChild<T*>(QLatin1String(name));
  EXPECT_NE(control, nullptr) << name;
  return control;
}

void Type(const char* edit, const std::string& text) { Control<QLineEdit>(edit)->setText(QString::fromStdString(text)); }
std::string Text(const char* edit) { return Control<QLineEdit>(edit)->text().toStdString(); }

class ReceiveSetupE2e : public ReceiveSetupProgram {
 protected:
  void MakeDemo() { ReceiveSetupProgram::MakeDemo(2); }

  // A segment set in RECORDINGS with the demo's registry as its image; the path of its ".01".
  std::string WriteSet(const std::string& name, const std::string& keys) {
    const std::string base = Paths.recordingsFolder + name;
    const std::string job = "{\"base\": \"" + base + "\", \"registry\": \"" + Paths.configFolder +
                            "Demo_Baseline.le_reg\", " + keys + "}";
    WriteFileText(base + ".json", job);
    ChildProcess writer({kPython, SourcePath("tools/fixtures/recording_writer.py"), "set", base + ".json"});
    int status = -1;
    EXPECT_TRUE(writer.WaitExit(60s, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return base + ".01";
  }

  // Playback of the file from the start time; the display held at once, before the reader plays a frame.
  void SetUpPlayback(const std::string& path, const std::string& start, bool useRecorded, bool continuous) {
    RunSetup([&] {
      Control<QRadioButton>("ConfigSsdRadioBtn")->click();
      dialogs_.ChooseFileNext(path);
      Control<QPushButton>("ConfigSsdFileSelectBtn")->click();
      if (!start.empty()) Type("IrigStartTimeEdit", start);
      Control<QCheckBox>("UseRecREGCheckBox")->setChecked(useRecorded);
      Control<QCheckBox>("ContinuousPlaybackCheckBox")->setChecked(continuous);
      ConfigBusReader->ConfigOkBtn->click();
      EXPECT_FALSE(ConfigBusReader->isVisible()) << (dialogs_.Messages().empty() ? "" : dialogs_.Messages().back().text);
      MainForm->PauseBtn->click();
    });
    ASSERT_TRUE(SsdReadThreadRunning());
  }

  // Plays until some frames have gone by and pauses: the number of the first frame played since the
  // recording was opened, once the reader is still. A paused reader looks again every 100 ms, so a count
  // unchanged over longer than that is one it has finished with, however long its last frame took.
  std::uint32_t FirstFramePlayed() {
    MainForm->PlayBtn->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return Playback.PlaybackFrameCount >= 5; }, 5000));
    MainForm->PauseBtn->click();
    for (std::uint32_t seen = ~0u; seen != Playback.PlaybackFrameCount;) {
      seen = Playback.PlaybackFrameCount;
      QTest::qWait(250);
    }
    return Frames.CurrentFrameNumber - Playback.PlaybackFrameCount + 1;
  }

  bool Shown(const std::string& text) const {
    for (const ShownMessage& message : dialogs_.Messages()) {
      if (message.text == text) return true;
    }
    return false;
  }
};

TEST_F(ReceiveSetupE2e, TheListShowsTheLiveAdaptersAndOnlyTheChosenOnesFramesReachTheGrid) {
  MakeDemo();
  const std::string description = folder_.Base() + "/CONFIG/Demo_Baseline.json";
  ChildProcess adapters({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", "7", "--adapter", "9",
                         "--description", description, "--frames-from", "7", "--log", folder_.Root() + "/sim79.log"});
  // Adapter 8 streams frames too, its status going nowhere the program listens.
  ChildProcess stranger({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", "8", "--status-to",
                         "127.0.0.1:59999", "--description", description, "--frames-from", "8", "--frames-first",
                         "900000", "--log", folder_.Root() + "/sim8.log"});
  ASSERT_TRUE(adapters.Started() && stranger.Started());
  StartProgram();
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(7) && AdapterLink.IsLive(9); }, 30000));

  RunSetup([&] {
    QListWidget* list = Control<QListWidget>("ActiveKestrelListBox");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), "KestrelID: 007");
    EXPECT_EQ(list->item(1)->text().toStdString(), "KestrelID: 009");
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(AdapterLink.SelectedAdapterId, 7);
    list->setCurrentRow(1);
    EXPECT_EQ(AdapterLink.SelectedAdapterId, 9);
    // A "Change" and its file dialog, after which the dialog is activated again.
    dialogs_.ChooseFileNext(Paths.configFolder + "Demo.map");
    Control<QPushButton>("ConfigMapFileSelectBtn")->click();
    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
    ConfigBusReader->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(ConfigBusReader));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(AdapterLink.SelectedAdapterId, 9);
    list->setCurrentRow(0);
    ConfigBusReader->ConfigOkBtn->click();
  });
  ASSERT_TRUE(AscbdLiveReaderRunning());
  EXPECT_EQ(RunControl.SelectedAdapterAddress, 0x7F000007u);
  ASSERT_TRUE(QTest::qWaitFor([] { return AscbdLive.OtherSenderDatagrams > 40 && RunControl.AscbdDatagramCount > 40; },
                              10000));
  EXPECT_GE(Frames.CurrentFrameNumber, 1000u);
  EXPECT_LT(Frames.CurrentFrameNumber, 900000u);
  QAbstractItemModel& grid = *MainForm->ChannelGrid->model();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.index(0, 4).data().toString().isEmpty(); }, 3000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(SaveScreenshot(*MainForm, "receive-setup-live-adapter-7").empty());
  EXPECT_TRUE(MainForm->close());
}

TEST_F(ReceiveSetupE2e, GeneratedSetsPlayFromTheirStartTimesToTheEndAndRoundAgain) {
  MakeDemo();
  StartProgram();
  const std::string legacy = WriteSet("Legacy", R"("segments": [160, 160, 160], "first_frame": 5000,
                                                   "irig": {"start": "150:10:00:00"})");
  const std::string adapter = WriteSet("Adapter", R"("layout": "eascb-prefixed", "segments": [240], "first_frame": 7000,
                                                     "irig": {"start": "151:11:00:00"})");
  const std::string plain = WriteSet("Plain", R"("header": "none", "segments": [240], "first_frame": 9000,
                                                 "irig": {"start": "152:12:00:00"})");
  LastSettings.LegacyZebExtensionMode = 1;

  // A start time in the second segment: playback begins at that second's first frame.
  SetUpPlayback(legacy, "150:10:00:03", true, false);
  ASSERT_EQ(PlaybackPositions.Count(), 6u);
  QSlider& bar = *MainForm->PlaybackTrackBar;
  EXPECT_EQ(bar.maximum(), 5);
  EXPECT_EQ(bar.value(), 3);
  EXPECT_EQ(FirstFramePlayed(), 5240u);
  EXPECT_EQ(MainForm->modeIndicator->text().toStdString(), " Mode: ASCB DEMAX Playback");

  // Playing on, the bar follows; Fast Playback set in the dialog meanwhile acts at once.
  MainForm->PlayBtn->click();
  const std::string third = "Current Playback File: " + Paths.recordingsFolder + "Legacy.03";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return bar.isVisible() && bar.value() == 4 && MainForm->FileLabel->text().toStdString() == third; }, 3000))
      << bar.value() << " " << MainForm->FileLabel->text().toStdString();
  QCoreApplication::processEvents();
  EXPECT_FALSE(SaveScreenshot(*MainForm, "receive-setup-main-playing").empty());
  RunSetup([&] {
    Control<QCheckBox>("FastPlaybackCheckBox")->click();
    EXPECT_TRUE(LastSettings.MiscFlags & kMiscFastPlayback);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown("End of Valid Recorded Data"); }, 5000));
  const ShownMessage end = dialogs_.Messages().back();
  EXPECT_EQ(end.caption, "ASCB Diz Adazez");
  EXPECT_EQ(end.icon, DialogIcon::Information);
  EXPECT_EQ(Frames.CurrentFrameNumber, 5479u);
  LastSettings.MiscFlags &= ~kMiscFastPlayback;

  // Drag and Go: playback goes on from the second chosen.
  MainForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  bar.setFocus();
  bar.setValue(1);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->PlaybackGoButton->isVisible(); }, 2000));
  MainForm->PlaybackGoButton->click();
  EXPECT_TRUE(QTest::qWaitFor([] { return Frames.DisplayFrameNumber >= 5080 && Frames.DisplayFrameNumber < 5120; }, 3000))
      << Frames.DisplayFrameNumber;

  // The last second is reachable; later times and texts that are no times are refused, the dialog open.
  SetUpPlayback(legacy, "150:10:00:05", true, false);
  EXPECT_EQ(FirstFramePlayed(), 5400u);
  RunSetup([&] {
    for (const char* refused : {"150:10:00:06", "12:30", "001:25:00:00"}) {
      Type("IrigStartTimeEdit", refused);
      ConfigBusReader->ConfigOkBtn->click();
      EXPECT_TRUE(ConfigBusReader->isVisible()) << refused;
      EXPECT_EQ(dialogs_.Messages().back().text, std::string(refused) == "150:10:00:06"
                                                     ? "Specified IRIG time exceeds end of recording."
                                                     : "Invalid Playback IRIG Start Time specified");
    }
  });
  EXPECT_FALSE(RunControl.AcquisitionReady);

  // An adapter-made file plays; Extract on another file meanwhile leaves it playing as it was laid out.
  SetFixedText(LastSettings.EscapeRegistryPath, Paths.configFolder + "Demo_Baseline.le_reg");
  SetUpPlayback(adapter, "", false, false);
  EXPECT_EQ(FirstFramePlayed(), 7000u);
  MainForm->PlayBtn->click();
  RunSetup([&] {
    const std::uint32_t before = Frames.CurrentFrameNumber;
    Type("ConfigSsdFile", plain);
    Control<QPushButton>("ExtractIrigButton")->click();
    EXPECT_EQ(Text("IrigStartTimeEdit"), "152:12:00:00");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frames.CurrentFrameNumber > before + 10; }, 3000));
    EXPECT_TRUE(Playback.PlaybackRecordsPrefixed);
  });
  EXPECT_GE(Frames.CurrentFrameNumber, 7000u);
  EXPECT_LT(Frames.CurrentFrameNumber, 7240u);

  // Continuous playback of a headerless file starts again at its first frame after its last.
  LastSettings.LegacyZebExtensionMode = 0;
  SetUpPlayback(plain, "", false, true);
  const std::size_t ends = dialogs_.Messages().size();
  MainForm->PlayBtn->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return Frames.CurrentFrameNumber >= 9230; }, 8000)) << Frames.CurrentFrameNumber;
  ASSERT_TRUE(QTest::qWaitFor([] { return Frames.CurrentFrameNumber >= 9000 && Frames.CurrentFrameNumber < 9100; }, 3000))
      << Frames.CurrentFrameNumber;
  EXPECT_EQ(dialogs_.Messages().size(), ends);
  EXPECT_TRUE(MainForm->close());
}

}  // namespace
}  // namespace cvx::testing
