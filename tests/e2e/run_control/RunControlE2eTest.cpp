// The demo workspace end to end: the program with its real threads on the demo's base folder, beside the
// adapter simulator as scripts/run starts it. Setup's OK in the receive set-up configures live reception
// from adapter 17; the values move; Record ASCB records while a CSV capture runs; Setup with Playback plays
// the recording back with the captured values frame by frame; the track bar and Go take playback to a
// chosen second. And Record on a small disk warns of the minutes it holds.
#include <QCheckBox>
#include <QDialog>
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
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "engine/reception/ASCBDReader.h"
#include "engine/reception/AcquisitionThreads.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/remote/CmdMonitorThread.h"
#include "engine/channels/Channelmap.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "engine/recording/Recording.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtUiDispatcher.h"
#include "tests/platform/qt/OffscreenProgramTest.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/engine/RemoteCommandPeers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "rxsetup/ConfigBusReader.h"
#include "tests/ui/RunControlFakes.h"
#include "ui/main/BackgroundThreads.h"
#include "ui/main/Main.h"
#include "ui/main/ProgramStart.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint32_t kAdapter17 = 0x7F000011;
constexpr int kFramesPerSecond = 80;

const StartupWindow kWindows[] = {{"TMainForm", CreateMainForm}, {"TConfigBusReader", CreateConfigBusReader}};

std::string Text(const QLabel* label) { return label->text().toStdString(); }

bool Screenshot(const char* name) {
  QCoreApplication::processEvents();
  return !SaveScreenshot(*MainForm, name).empty();
}

// The value column of the grid's first rows.
std::vector<std::string> ShownValues(int rows) {
  QAbstractItemModel& model = *MainForm->ChannelGrid->model();
  std::vector<std::string> values;
  for (int row = 0; row < rows; ++row) values.push_back(model.index(row, 4).data().toString().toStdString());
  return values;
}

// A CSV capture's rows by frame number (the first field), each without its frame number.
std::map<std::uint32_t, std::string> RowsByFrame(const std::string& path) {
  std::map<std::uint32_t, std::string> rows;
  std::istringstream lines(ReadFileText(path));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    rows[static_cast<std::uint32_t>(std::stoul(line.substr(0, comma)))] = line.substr(comma + 1);
  }
  return rows;
}

template <typename T>
T* Control(const char* name) {
  return ConfigBusReader->findChild<T*>(QLatin1String(name));
}

// Setup on the tool bar; the step runs in the receive set-up's modal loop, which it ends.
void RunSetup(const std::function<void()>& whileShown) {
  QTimer::singleShot(0, ConfigBusReader, [&] {
    EXPECT_TRUE(QTest::qWaitFor([] { return ConfigBusReader->isVisible(); }, 2000));
    whileShown();
    if (ConfigBusReader->isVisible()) ConfigBusReader->reject();
  });
  MainForm->BitBtn1->click();
}

class DemoE2e : public OffscreenProgramTest {};

// The demo workspace made and its simulator started, as scripts/run does.
std::unique_ptr<ChildProcess> StartDemo(const TempBaseFolder& folder) {
  ChildProcess demo({kPython, SourcePath("tools/fixtures/demo.py"), folder.Base(), "--settings-tool",
                     CORVEXANTH_SETTINGS_TOOL, "--recording-seconds", "2"});
  int status = -1;
  EXPECT_TRUE(demo.WaitExit(60s, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return std::make_unique<ChildProcess>(std::vector<std::string>{
      kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--config", SourcePath("tools/kestrel-sim/demo.json"),
      "--description", folder.Base() + "/CONFIG/Demo_Baseline.json", "--frames-from", "17", "--log",
      folder.Root() + "/sim.log"});
}

TEST_F(DemoE2e, OnTheDemoFolderValuesMoveARecordingIsMadeAndPlaysBackWithTheValuesCaptured) {
  const std::unique_ptr<ChildProcess> simulator = StartDemo(folder_);
  ASSERT_TRUE(simulator->Started());

  PrepareProcess();
  auto windows = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm && MainForm->FirstActivationDone(); }, 5000));
  EXPECT_EQ(Paths.baseFolder, folder_.Base());
  EXPECT_EQ(FixedText(LastSettings.RecordingBasePath), Paths.recordingsFolder + "Recording.01");
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(17) && AdapterLink.IsLive(254); }, 30000));

  // Setup, OK: live reception from adapter 17, the lowest of the two.
  RunSetup([] {
    EXPECT_TRUE(Control<QRadioButton>("ConfigLiveRadioBtn")->isChecked());
    QListWidget* adapters = Control<QListWidget>("ActiveKestrelListBox");
    EXPECT_EQ(adapters->count(), 2);
    EXPECT_EQ(adapters->currentItem()->text().toStdString(), "KestrelID: 017");
    ConfigBusReader->ConfigOkBtn->click();
  });
  ASSERT_TRUE(AscbdLiveReaderRunning());
  EXPECT_EQ(RunControl.SelectedAdapterAddress, kAdapter17);
  EXPECT_EQ(MainForm->modeIndicator->text().toStdString(), " Mode: ASCB DEMAX Live");
  ASSERT_TRUE(QTest::qWaitFor([] { return RunControl.AscbdDatagramCount > 2 * kFramesPerSecond; }, 10000));
  // The adapter status refresh knows adapter 17 for an eASCB adapter.
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.SelectedAdapterAscbKind == 1; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([] { return Text(MainForm->IrigLockedLabel) == "Locked"; }, 2000));
  EXPECT_EQ(MainForm->Kestrel_Control->text().toStdString(), "Kestrel: 017 ");
  EXPECT_EQ(Text(MainForm->ActiveNics), "Active Timing NICs:  2   5   0   0");
  EXPECT_EQ(AscbdLive.OtherSenderDatagrams, 0u);

  const int rows = ChannelMap.Count();
  ASSERT_GT(rows, 10);
  const std::vector<std::string> before = ShownValues(rows);
  EXPECT_TRUE(Screenshot("demo-live-1"));
  EXPECT_NE(before[0], "") << "ALTITUDE_BARO shows a value";
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShownValues(1)[0] != before[0]; }, 10000)) << "ALTITUDE_BARO moves";
  EXPECT_NE(ShownValues(rows), before);
  EXPECT_TRUE(Screenshot("demo-live-2"));

  // The demo's capture reads alone: a header row, and each entry's name before its value.
  MainForm->CSVFileBtn->click();
  ASSERT_TRUE(RunControl.CsvCaptureActive);
  const std::string demoCapture = Paths.recordingsFolder + "Data.csv";
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::string text = ReadFileText(demoCapture);
    return std::count(text.begin(), text.end(), '\n') >= 2;
  }, 5000));
  MainForm->CSVFileBtn->click();
  ASSERT_FALSE(RunControl.CsvCaptureActive);
  std::istringstream demoLines(ReadFileText(demoCapture));
  std::string header, firstRow;
  std::getline(demoLines, header);
  std::getline(demoLines, firstRow);
  EXPECT_NE(header.find("Parameter Name,Value,Param Status,Group Status,"), std::string::npos) << header;
  EXPECT_NE(firstRow.find("ALTITUDE_BARO"), std::string::npos) << firstRow;

  // A CSV capture of every frame, then Record ASCB.
  SetFixedText(LastSettings.CsvFilePath, Paths.recordingsFolder + "live.csv");
  LastSettings.CsvAddTimestamp = 0;
  LastSettings.CsvAtAscbRate = 1;
  LastSettings.CsvFieldMask = kCsvFrameNumber | kCsvParameterValue | kCsvParameterStatus;
  MainForm->CSVFileBtn->click();
  ASSERT_TRUE(RunControl.CsvCaptureActive);
  EXPECT_EQ(MainForm->CSVFileBtn->text().toStdString(), "Stop CSV File");
  MainForm->RecordFrameBtn->click();
  ASSERT_TRUE(RunControl.RecordingActive);
  const std::string recording = RunControl.RecordingFileName.Load();
  EXPECT_TRUE(std::regex_match(recording, std::regex(Paths.recordingsFolder + R"(Recording_\d\d_\d\d_\d\d_\d\d\.01)")))
      << recording;
  EXPECT_TRUE(fs::exists(recording));
  EXPECT_TRUE(MainForm->StopRecFrameBtn->isVisible());
  const std::regex timeLeft(R"(Record Time Left: \d{3}:\d{2}:\d{2})");
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::regex_match(Text(MainForm->RecTimeLeft), timeLeft); }, 3000))
      << Text(MainForm->RecTimeLeft);
  const std::string fileLabel = "Current Recording File: " + recording + "    (Position: ";
  EXPECT_TRUE(MainForm->FileLabel->isVisible());
  EXPECT_EQ(Text(MainForm->FileLabel).rfind(fileLabel, 0), 0u) << Text(MainForm->FileLabel);
  // The position counts on: 4 MB of header and registry image, then 2 MB a second of frames.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Text(MainForm->FileLabel) == fileLabel + "6 MB)"; }, 5000))
      << Text(MainForm->FileLabel);
  EXPECT_TRUE(Screenshot("demo-recording"));
  ASSERT_TRUE(QTest::qWaitFor([] { return AscbdLive.RecordedFrames >= 3 * kFramesPerSecond; }, 10000));
  MainForm->StopRecFrameBtn->click();
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_TRUE(MainForm->RecordFrameBtn->isVisible());
  EXPECT_EQ(Text(MainForm->RecTimeLeft), "Record Time Left: HHH:MM:SS");
  MainForm->CSVFileBtn->click();
  ASSERT_FALSE(RunControl.CsvCaptureActive);
  // The writer closes the file in the background.
  ASSERT_TRUE(QTest::qWaitFor([] { return !AscbdRecording.Closing(); }, 20000));
  const std::uint32_t recordedFrames = static_cast<std::uint32_t>((fs::file_size(recording) - 0x401000) / 0x6200);
  ASSERT_GE(recordedFrames, 3u * kFramesPerSecond);

  // Setup with playback: the recording plays with the values that were captured live, frame by frame.
  const std::string playedCapture = Paths.recordingsFolder + "played.csv";
  RunSetup([&] {
    Control<QRadioButton>("ConfigSsdRadioBtn")->click();
    Control<QLineEdit>("ConfigSsdFile")->setText(QString::fromStdString(recording));
    Control<QCheckBox>("UseRecREGCheckBox")->setChecked(true);
    Control<QCheckBox>("ContinuousPlaybackCheckBox")->setChecked(false);
    ConfigBusReader->ConfigOkBtn->click();
    ASSERT_FALSE(ConfigBusReader->isVisible());
    // Still before the reader starts: the capture takes every frame it plays.
    SetFixedText(LastSettings.CsvFilePath, playedCapture);
    MainForm->CSVFileBtnClick();
    ASSERT_TRUE(RunControl.CsvCaptureActive);
  });
  ASSERT_TRUE(SsdReadThreadRunning());
  EXPECT_EQ(MainForm->modeIndicator->text().toStdString(), " Mode: ASCB DEMAX Playback");
  ASSERT_EQ(PlaybackPositions.Count(), (recordedFrames + kFramesPerSecond - 1) / kFramesPerSecond);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& shown : dialogs_.Messages()) {
          if (shown.text == "End of Valid Recorded Data") return true;
        }
        return false;
      },
      20000));
  MainForm->CSVFileBtn->click();
  const auto live = RowsByFrame(Paths.recordingsFolder + "live.csv");
  const auto played = RowsByFrame(playedCapture);
  // The played capture holds every frame of the recording; the live one a row for each formatter pass,
  // which on a busy machine sees fewer frames, so each frame of the recording it does hold is compared.
  ASSERT_EQ(played.size(), recordedFrames);
  const std::uint32_t firstFrame = played.begin()->first;
  const std::uint32_t lastFrame = played.rbegin()->first;
  std::uint32_t compared = 0;
  for (auto row = live.lower_bound(firstFrame + 8); row != live.end() && row->first <= lastFrame; ++row) {
    // Every group has been received once a few frames in; before, playback has no earlier blocks.
    const auto playedRow = played.find(row->first);
    ASSERT_NE(playedRow, played.end()) << "frame " << row->first << " was taken live while recording";
    ASSERT_EQ(row->second, playedRow->second) << row->first;
    ++compared;
  }
  EXPECT_GT(compared, 0u) << "the live capture ran all through the recording";

  // Playback ended at its last second; drag the track bar back to the second one, Go: playback goes on
  // from there.
  QSlider& bar = *MainForm->PlaybackTrackBar;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.isVisible() && bar.maximum() == int(PlaybackPositions.Count()) - 1; }, 2000));
  MainForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  bar.setFocus();
  bar.setValue(1);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->PlaybackGoButton->isVisible(); }, 2000));
  const PlaybackPositionEntry entry = *PlaybackPositions.Find(1);
  EXPECT_EQ(Text(MainForm->PlaybackTimeLabel), PlaybackPositionText(entry.IrigHigh, entry.IrigLow, entry.FrameNumber));
  EXPECT_TRUE(Screenshot("demo-playback-go"));
  const std::size_t boxes = dialogs_.Messages().size();
  MainForm->PlaybackGoButton->click();
  EXPECT_EQ(dialogs_.Messages().size(), boxes);
  EXPECT_EQ(RunControl.DisplayStopped, 0);
  // The display shows the frames from the entry's on.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Frames.DisplayFrameNumber >= entry.FrameNumber && Frames.DisplayFrameNumber < entry.FrameNumber + 40; },
      2000))
      << Frames.DisplayFrameNumber;
  EXPECT_EQ(entry.FrameNumber, firstFrame + kFramesPerSecond);
  EXPECT_FALSE(MainForm->PlaybackGoButton->isVisible());

  EXPECT_TRUE(MainForm->close());
  windows.reset();
}

TEST_F(DemoE2e, FromAFreshStartTheCommandPortRecordsStopsAndClosesTheProgramThroughAnOpenBox) {
  const std::unique_ptr<ChildProcess> simulator = StartDemo(folder_);
  ASSERT_TRUE(simulator->Started());
  PrepareProcess();
  // A program started before in this process has stopped its threads: this one starts them afresh.
  BackgroundThreads.started = false;
  auto windows = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm && MainForm->FirstActivationDone(); }, 5000));
  ASSERT_TRUE(CommandPortClaimed());
  bool closed = false;
  QObject::connect(MainForm, &TMainForm::Closed, [&] { closed = true; });
  UdpPeer peer("127.0.0.1");
  const auto send = [&](std::uint32_t command) {
    ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<std::uint16_t>(CommandPortNumber()), CommandBytes(command, kPeerMagic)));
  };

  // No window opened: start recording starts live reception and records, once the adapter's status says
  // its kind, without a box.
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(17); }, 30000));
  send(kRemoteStartRecording);
  ASSERT_TRUE(QTest::qWaitFor([] { return RunControl.RecordingActive.load(); }, 20000));
  EXPECT_TRUE(AscbdLiveReaderRunning());
  EXPECT_TRUE(dialogs_.Messages().empty());
  ASSERT_TRUE(QTest::qWaitFor([] { return AscbdLive.RecordedFrames > 2u * kFramesPerSecond; }, 10000));
  send(kRemoteStopRecording);
  // The writer ends the close on its own thread; the buttons come back when the window hears of it.
  ASSERT_TRUE(QTest::qWaitFor([] { return !RunControl.RecordingActive && !AscbdRecording.Closing(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([] { return MainForm->RecordFrameBtn->isEnabled(); }, 5000));
  EXPECT_FALSE(MainForm->StopRecFrameBtn->isVisible());

  // A box is open (a modal window's own loop): the close ends it and closes the program.
  QDialog box;
  QTimer::singleShot(0, MainForm, [&] { send(kRemoteClose); });
  box.exec();
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 20000));
  EXPECT_FALSE(MainForm->isVisible());
  EXPECT_TRUE(dialogs_.Messages().empty());
  windows.reset();
  AdapterLink.Reset();
  AscbdLive.Reset();
  ResetRunControlState();
}

TEST(RecordOnASmallDisk, TheRecordWarnsOfTheMinutesTheDiskHolds) {
  TempBaseFolder folder;
  ScriptedDialogs dialogs;
  const std::string disk = folder.Root() + "/small.disk";
  fs::create_directories(disk);
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64m"), 0) << std::strerror(errno);

  ResetRunControlState();
  LastSettings = DefaultLastSettings();
  LastSettings.FileLimitMinutes = 60;
  SetFixedText(LastSettings.RecordingBasePath, disk + "/Recording.01");
  AdapterLink.SelectedAdapterAscbKind = 1;
  FakeView view;
  FakeReaders readers;
  readers.ascbdLive = true;
  std::atomic<bool> remoteReady{true};
  RunControlCore core(view, remoteReady, readers, {});
  for (const std::uint32_t recordBytes : {0x6200u, 0x8200u}) {
    SCOPED_TRACE(recordBytes);
    AscbdLive.LastRecordBytes = recordBytes;
    const std::size_t shown = dialogs.Messages().size();
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(disk.c_str(), &volume), 0);
    const std::uint64_t expected = std::uint64_t{volume.f_bavail} * volume.f_frsize / (80u * recordBytes);
    core.RecordFrameBtnClick();
    ASSERT_TRUE(RunControl.RecordingActive);
    ASSERT_EQ(dialogs.Messages().size(), shown + 1);
    const ShownMessage warning = dialogs.Messages().back();
    // 64 MiB hold some 33 s of eASCB frames; 60 MiB (the first recording's image took 4) some 23 s of
    // eASCB-MAX ones.
    EXPECT_EQ(warning.text, "Free media can record only 0 minutes of data\n");
    EXPECT_EQ(warning.caption, "Corvexanth ASCB");
    EXPECT_EQ(warning.icon, DialogIcon::Warning);
    EXPECT_EQ(RunControl.RecordTimeLeftSeconds, expected);
    EXPECT_TRUE(remoteReady);
    core.StopRecFrameBtnClick();
    ASSERT_TRUE(AscbdRecording.WaitClosed(30s));
  }
  AscbdLive.Reset();
  ResetRunControlState();
}

}  // namespace
}  // namespace cvx::testing
