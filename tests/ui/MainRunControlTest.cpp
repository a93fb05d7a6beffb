// The main window's tool bar and status strip, offscreen: the controls in their places, the buttons bound
// to run control, the repaint's texts, the track bar's label and Go, and the screenshots of the window
// idle, live, recording and in playback with Go.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/CsvCapture.h"
#include "engine/channels/DisplayTable.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "engine/recording/Recording.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/support/SpecialFiles.h"
#include "tests/ui/ProgramFixture.h"
#include "tests/ui/RunControlFakes.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Set by the fixture's constructor and cleared in its destructor, because the function in kWindows
// takes no arguments and needs another way to reach the running test's readers.
FakeReaders* fakeReaders = nullptr;

// Dereferences fakeReaders, so it may run only while a MainRunControlTest exists. It also sets the
// global MainForm, through which the tests reach the window's controls.
QWidget* CreateMainFormWithFakeReaders() {
  MainForm = new TMainForm(*fakeReaders);
  return MainForm;
}

const StartupWindow kWindows[] = {{"TMainForm", CreateMainFormWithFakeReaders}};

std::string Text(const QLabel* label) { return label->text().toStdString(); }

// The window as its user sees it once the layout has followed the repaint's changes.
bool Screenshot(const char* name) {
  QCoreApplication::processEvents();
  return !SaveScreenshot(*MainForm, name).empty();
}
std::string Text(const QPushButton* button) { return button->text().toStdString(); }

// Each test calls StartWindow first, then puts engine state in place through the helpers and calls
// UpdateChannelGrid itself, so that the texts it compares come from a repaint it asked for. The
// engine objects are process-wide, which is why both constructor and destructor reset them.
class MainRunControlTest : public ProgramFixture {
 protected:
  MainRunControlTest() {
    // The members are built before this body runs, so readers_ already exists when its address is
    // taken.
    fakeReaders = &readers_;
    AdapterLink.Reset();
    AscbdLive.Reset();
    PlaybackPositions.Clear();
  }
  // The order matters: the recording and the capture end first, then the window goes, and only
  // then is fakeReaders cleared. A test that returned early at an ASSERT is cleaned up here too.
  ~MainRunControlTest() override {
    AscbdRecording.Stop();
    // Stop does not wait for the writer; the options, with their stall hook, are replaced only
    // once the writer has closed the file.
    AscbdRecording.WaitClosed();
    AscbdRecording.SetOptions({});
    StopCsvCapture();
    PlaybackFileHandle.Close();
    // The window was built on readers_, a member that is destroyed after this body, so the window
    // has to go here, ahead of it.
    windows_.reset();
    AdapterLink.Reset();
    fakeReaders = nullptr;
  }

  // Kept out of the constructor because ASSERT macros return from the function they stand in,
  // which must therefore return void.
  void StartWindow() {
    PrepareProcess();
    windows_ = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
    ASSERT_NE(MainForm, nullptr);
    // Waits with the event loop running, for up to 5 seconds, until the work of the first
    // activation is over, so that it cannot change controls in the middle of a test.
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
  }

  // A few channels with the texts a formatter pass would leave, shown while the display runs.
  static void ShowChannels() {
    // The map is filled and the grid built before the texts are written, since the display table
    // is cleared in between; texts set earlier would be lost.
    const struct {
      const char* name;
      const char* type;
      const char* units;
      const char* value;
      const char* status;
    } channels[] = {
        {"1, ALTITUDE_BARO", "Float", "ft", "  12450.250000", "NORMAL OPERATION"},
        {"1, AIRSPEED_CAL", "Float", "kt", "    245.750000", "NORMAL OPERATION"},
        {"1, N1_SPEED", "Float", "%", "     87.410000", "NORMAL OPERATION"},
        {"1, ENG_FUEL_FLOW", "Uint", "lb/h", "1840", "NORMAL OPERATION"},
        {"1, ENG_STATE", "Enum", "", "RUN", " "},
    };
    ClearChannelMap();
    for (std::uint32_t i = 0; i < std::size(channels); ++i) {
      ChannelMapEntry entry = DefaultChannelMapEntry();
      SetFixedText(entry.Name, channels[i].name);
      SetFixedText(entry.DataType, channels[i].type);
      SetFixedText(entry.Units, channels[i].units);
      entry.SourceKind = 2;
      entry.ChannelNumber = i;
      // One word for each entry keeps one grid row for each channel, which the i + 1 row numbers
      // below depend on.
      entry.SizeInWords = 1;
      ChannelMap.Append(entry, 0);
    }
    BuildChannelGrid();
    ClearDisplayTable();
    for (std::uint32_t i = 0; i < std::size(channels); ++i) {
      // Display rows count from 1 and the grid's model from 0: entry 0 goes to row 1 here and is
      // read back at model index (0, 4).
      SetFixedText(DisplayTable.Row(static_cast<int>(i) + 1).Value, channels[i].value);
      SetFixedText(DisplayTable.Row(static_cast<int>(i) + 1).Status, channels[i].status);
      SetFixedText(DisplayTable.Row(static_cast<int>(i) + 1).GroupStatus, "VALID");
    }
    RunControl.DisplayStopped = 0;
  }

  // Adapter 17 live, eASCB, IRIG locked, sending the frames.
  static void Adapter17Streams() {
    // Value-initialised, so the two NIC slots not set below read 0 and the strip shows "2   5   0
    // 0".
    AdapterStatusRecord status{};
    status.SoftwareLevel = 8;
    status.ModeFlags = 0x03;
    status.ActiveTimingNics[0] = 2;
    status.ActiveTimingNics[1] = 5;
    // The low byte, 0x11, is 17, the adapter id selected next. A failure here returns only from
    // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000011, {reinterpret_cast<const std::uint8_t*>(&status), sizeof status}));
    AdapterLink.SelectedAdapterId = 17;
    AdapterLink.SelectedAdapterAscbKind = 1;
    AscbdLive.LastAscbdSourceId = 17;
    Frames.DisplayFrameNumber = 0x2F1A;
    // The hex digits are read as decimal ones: 0123 is the day, 14 the hour, 05 the minute, 59 the
    // seconds and 012345 the microseconds, shown as 123:14:05:59.012345.
    Frames.FormatterIrig = 0x01231405'59012345ull;
    // Marks a frame as received now; without a recent mark the repaint would report a dead link.
    NoteLiveFrame();
  }

  // The colour the grid draws a cell's text in; invalid for the view's own.
  static QColor CellColour(int row, int column) {
    // A model that gives no foreground returns an empty QVariant, which converts to an invalid
    // QColor; the tests use isValid() to tell "no colour set" from grey.
    return MainForm->ChannelGrid->model()->index(row, column).data(Qt::ForegroundRole).value<QColor>();
  }

  // The NIC text is taken when this is called, so the adapter's status has to be stored
  // beforehand.
  static RepaintItems OnceASecond(const char* timeLeft = "") {
    RepaintItems items;
    items.onceASecond = true;
    items.activeNics = ActiveTimingNicsText();
    items.recordTimeLeft = timeLeft;
    return items;
  }

  // Record ASCB with the live reader running and a writer that waits while stalled, as a disk that has
  // stopped; one file holds the whole recording.
  void RecordOnAStalledDisk(std::atomic<bool>& stalled, std::size_t ringBytes, std::string& file) {
    // The live reader and the options must be in place before the click that starts the recording.
    // The hook holds stalled by reference, so the caller's flag must outlive these options; the
    // tests put default ones back before they return.
    readers_.ascbdLive = true;
    AscbdRecording.SetOptions({kAscbdFramesPerMinute, ringBytes, [&stalled] {
                                 while (stalled) std::this_thread::sleep_for(1ms);
                               }});
    SetFixedText(LastSettings.RecordingBasePath, Paths.recordingsFolder + "Recording.01");
    LastSettings.FileLimitMinutes = 60;
    MainForm->RecordFrameBtn->click();
    ASSERT_TRUE(RunControl.RecordingActive);
    // Handed back through a parameter because the ASSERT above needs a void function.
    file = RunControl.RecordingFileName.Load();
  }

  FakeReaders readers_;
};

TEST_F(MainRunControlTest, IdleTheToolBarAndStatusStripShowTheirControlsWithTheRunControlOnesAtRest) {
  StartWindow();
  EXPECT_EQ(MainForm->PlayBtn->toolTip().toStdString(), "Start display");
  EXPECT_EQ(MainForm->PauseBtn->toolTip().toStdString(), "Pause display");
  EXPECT_EQ(MainForm->StopBtn->toolTip().toStdString(), "Stop display and recording of data");
  EXPECT_EQ(MainForm->BitBtn1->toolTip().toStdString(),
            "Configure Corvexanth to process ASCB data received from the Kestrel-10.");
  EXPECT_EQ(Text(MainForm->modeIndicator), " Mode:");
  EXPECT_EQ(Text(MainForm->Kestrel_Control), "Kestrel");
  EXPECT_FALSE(MainForm->Kestrel_Control->isEnabled());
  EXPECT_EQ(MainForm->TotStsErrCntEdit->text().toStdString(), "0");
  EXPECT_EQ(Text(MainForm->CSVFileBtn), "Create CSV File");
  EXPECT_EQ(Text(MainForm->RecordFrameBtn), "Record ASCB");
  EXPECT_EQ(Text(MainForm->StopRecFrameBtn), "Stop Recording");
  EXPECT_EQ(Text(MainForm->RecTimeLeft), "Record Time Left: HHH:MM:SS");
  EXPECT_EQ(Text(MainForm->PlaybackGoButton), "Go");
  EXPECT_TRUE(MainForm->RecordFrameBtn->isVisible());
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           MainForm->StopRecFrameBtn, MainForm->IrigLockedLabel, MainForm->FileLabel, MainForm->PlaybackPosLabel,
           MainForm->PlaybackTrackBar, MainForm->PlaybackGoButton, MainForm->PlaybackTimeLabel,
           MainForm->FrameSelectEdit, MainForm->AdvanceToFrameBtn, MainForm->SingleStepBtn}) {
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  }
  // Before this first repaint the button reads just "Kestrel"; the adapter's number, 001, comes
  // with the once-a-second items.
  MainForm->UpdateChannelGrid(OnceASecond());
  EXPECT_EQ(Text(MainForm->DTCTR), " 00000000 ");
  EXPECT_EQ(Text(MainForm->Kestrel_Control), "Kestrel: 001 ");
  EXPECT_EQ(Text(MainForm->ActiveNics), "Active Timing NICs:  0   0   0   0");
  EXPECT_TRUE(Screenshot("main-run-control-idle"));

  // The buttons reach run control.
  MainForm->PauseBtn->click();
  EXPECT_EQ(RunControl.DisplayStopped, 1);
  MainForm->PauseBtn->click();
  EXPECT_EQ(RunControl.DisplayStopped, 0);
  MainForm->StopBtn->click();
  EXPECT_EQ(RunControl.DisplayStopped, 1);
  MainForm->PlayBtn->click();
  EXPECT_EQ(RunControl.DisplayStopped, 0);
  // No reader is marked live in this test, so Record answers with a message and starts nothing.
  MainForm->RecordFrameBtn->click();
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "   No ASCB data to record");
  EXPECT_TRUE(readers_.started.empty());
}

TEST_F(MainRunControlTest, LiveAndRecordingTheStripShowsTheFrameTimeLockFileAndTimeLeft) {
  StartWindow();
  ShowChannels();
  ASSERT_NO_FATAL_FAILURE(Adapter17Streams());
  readers_.ascbdLive = true;
  // Setting engine state changes no label by itself; the strip follows at the next repaint.
  MainForm->UpdateChannelGrid(OnceASecond());
  EXPECT_EQ(Text(MainForm->FrameNumberLabel), " ASCB Frame Number: 2F1A");
  EXPECT_EQ(Text(MainForm->IrigTimeLabel), " IRIG Time: 123:14:05:59.012345");
  EXPECT_EQ(Text(MainForm->IrigLockedLabel), "Locked");
  EXPECT_TRUE(MainForm->IrigLockedLabel->isVisible());
  EXPECT_FALSE(MainForm->FileLabel->isVisible());
  EXPECT_EQ(Text(MainForm->Kestrel_Control), "Kestrel: 017 ");
  EXPECT_EQ(Text(MainForm->ActiveNics), "Active Timing NICs:  2   5   0   0");
  EXPECT_EQ(MainForm->ChannelGrid->model()->index(0, 4).data().toString().toStdString(), "  12450.250000");
  EXPECT_TRUE(Screenshot("main-run-control-live"));

  SetFixedText(LastSettings.RecordingBasePath, Paths.recordingsFolder + "Recording.01");
  LastSettings.FileLimitMinutes = 0;
  MainForm->RecordFrameBtn->click();
  ASSERT_TRUE(RunControl.RecordingActive);
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_FALSE(MainForm->RecordFrameBtn->isVisible());
  EXPECT_TRUE(MainForm->StopRecFrameBtn->isVisible());
  MainForm->UpdateChannelGrid(OnceASecond("Record Time Left: 012:34:56"));
  const std::string file = RunControl.RecordingFileName.Load();
  // No frame has been appended, yet the position is 4 MB: a recording holds 0x401000 bytes
  // (4,198,400) before its first frame, the same amount the size checks of the later tests add.
  EXPECT_EQ(Text(MainForm->FileLabel), "Current Recording File: " + file + "    (Position: 4 MB)");
  EXPECT_TRUE(MainForm->FileLabel->isVisible());
  EXPECT_EQ(Text(MainForm->RecTimeLeft), "Record Time Left: 012:34:56");
  EXPECT_TRUE(Screenshot("main-run-control-recording"));

  // The engine ended the recording for want of space: Record comes back.
  AscbdRecording.Stop();
  // The closing text gives way to "Recording closed" only when the writer is done, so the repaint
  // below has to come after this wait.
  AscbdRecording.WaitClosed();
  RepaintItems completed = OnceASecond("Record Time Left: HHH:MM:SS");
  completed.recordingCompleted = true;
  MainForm->UpdateChannelGrid(completed);
  EXPECT_TRUE(MainForm->RecordFrameBtn->isVisible());
  EXPECT_FALSE(MainForm->StopRecFrameBtn->isVisible());
  EXPECT_EQ(Text(MainForm->RecTimeLeft), "Record Time Left: HHH:MM:SS");
  EXPECT_EQ(Text(MainForm->FileLabel), "Recording closed: " + file + " (4 MB, 0 frames)");
}

TEST_F(MainRunControlTest, StopRecordingWithTheDiskStalledAndTheRingFullLeavesTheWindowLiveAndLosesNoFrame) {
  StartWindow();
  ShowChannels();
  ASSERT_NO_FATAL_FAILURE(Adapter17Streams());
  std::atomic<bool> stalled{true};
  // A ring of 16 MiB, which the test fills.
  std::string file;
  // 16 << 20 is 16,777,216 bytes, room for 668 whole frames of 0x6200 (25,088) bytes.
  ASSERT_NO_FATAL_FAILURE(RecordOnAStalledDisk(stalled, 16 << 20, file));
  // Frames, each numbered, until the ring is full.
  constexpr std::size_t kFrame = 0x6200;
  std::vector<std::uint8_t> frame(kFrame, 0x3C);
  std::uint32_t queued = 0;
  for (;;) {
    // The number goes into the first four bytes of one reused buffer. If a queued frame still
    // shared that buffer, the numbers read back at the end would be wrong.
    std::memcpy(frame.data(), &queued, sizeof queued);
    // Leaves before the count goes up, so the refused frame is not counted and the queued ones are
    // numbered 0 to queued - 1.
    if (AscbdRecording.Append(RecordParts{{frame, {}}}) != AppendOutcome::Queued) break;
    ++queued;
  }
  // Shows that Append refused because the ring was about full, near its 668 frames, and not for
  // some earlier reason.
  ASSERT_GT(queued, 600u);

  MainForm->StopRecFrameBtn->click();
  // The event loop runs at once: a timer set now fires while the writer is still held.
  bool fired = false;
  QTimer::singleShot(0, MainForm, [&] { fired = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 5000));
  // Still true, so the timer fired with the writer held: the click on Stop did not wait for the
  // disk.
  EXPECT_TRUE(stalled);
  EXPECT_TRUE(AscbdRecording.Closing());
  MainForm->UpdateChannelGrid(OnceASecond());
  EXPECT_EQ(Text(MainForm->FileLabel), "Closing " + file + ": 16 MB to write");
  EXPECT_TRUE(MainForm->RecordFrameBtn->isVisible());
  // Record is back in its place but stays disabled until the file is closed, so no second
  // recording can be started from it meanwhile.
  EXPECT_FALSE(MainForm->RecordFrameBtn->isEnabled());
  EXPECT_FALSE(MainForm->StopRecFrameBtn->isVisible());
  EXPECT_TRUE(Screenshot("main-recording-closing"));

  stalled = false;
  // The button becoming enabled is the sign that the file is closed. The limit is two minutes
  // because the whole ring has still to be written.
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->RecordFrameBtn->isEnabled(); }, 120000));
  EXPECT_FALSE(AscbdRecording.Closing());
  MainForm->UpdateChannelGrid(OnceASecond());
  // With 668 frames this is 4,198,400 + 16,758,784 = 20,957,184 bytes, which the integer division
  // below turns into 19 MB, cut and not rounded.
  const std::uint64_t bytes = 0x401000 + std::uint64_t{queued} * kFrame;
  EXPECT_EQ(Text(MainForm->FileLabel), "Recording closed: " + file + " (" + std::to_string(bytes / 1048576) + " MB, " +
                                           std::to_string(queued) + " frames)");
  EXPECT_TRUE(Screenshot("main-recording-closed"));
  // Drops the hook that refers to stalled before that local variable goes out of scope.
  AscbdRecording.SetOptions({});

  // Every frame the ring held is in the file, in order.
  const std::vector<std::uint8_t> recorded = ReadFileBytes(file);
  // An ASSERT, because the loop below reads at offsets worked out from queued and would run past
  // the end of a shorter file.
  ASSERT_EQ(recorded.size(), bytes);
  std::uint32_t wrong = 0;
  for (std::uint32_t n = 0; n < queued; ++n) {
    std::uint32_t number = 0;
    std::memcpy(&number, recorded.data() + 0x401000 + std::size_t{n} * kFrame, sizeof number);
    // Mismatches are counted and checked once, so a shifted file gives one failure and not
    // hundreds.
    wrong += number != n;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(MainRunControlTest, ADeadLinkSaysNoAscbDataAndGreysTheValuesWhichKeepTheirTextsUntilTheNextFrame) {
  StartWindow();
  ShowChannels();
  ASSERT_NO_FATAL_FAILURE(Adapter17Streams());
  readers_.ascbdLive = true;
  MainForm->UpdateChannelGrid(OnceASecond());
  EXPECT_FALSE(MainForm->DataLinkLabel->isVisible());
  EXPECT_FALSE(CellColour(0, 4).isValid());

  // The adapter fell silent: the strip says so and the value, status and group cells go grey.
  NoteLiveFrame(std::chrono::steady_clock::now() - 2s);
  MainForm->UpdateChannelGrid(OnceASecond());
  EXPECT_TRUE(MainForm->DataLinkLabel->isVisible());
  EXPECT_EQ(Text(MainForm->DataLinkLabel), "No ASCB data");
  EXPECT_EQ(MainForm->DataLinkLabel->palette().color(QPalette::Window), QColor(Qt::red));
  EXPECT_EQ(Text(MainForm->IrigLockedLabel), "Locked") << "the rest of the strip as the adapter last told";
  const QAbstractItemModel& grid = *MainForm->ChannelGrid->model();
  EXPECT_EQ(grid.index(0, 4).data().toString().toStdString(), "  12450.250000");
  EXPECT_EQ(grid.index(0, 5).data().toString().toStdString(), "NORMAL OPERATION");
  // Columns 4, 5 and 6 are value, status and group status; all three must turn grey while their
  // texts stay.
  for (int column : {4, 5, 6}) EXPECT_EQ(CellColour(0, column), QColor(0x80, 0x80, 0x80)) << column;
  EXPECT_FALSE(CellColour(0, 1).isValid()) << "the name keeps its colour";
  EXPECT_TRUE(Screenshot("main-dead-link"));

  // The next frame: the strip and the cells as before.
  NoteLiveFrame();
  MainForm->UpdateChannelGrid(OnceASecond());
  EXPECT_FALSE(MainForm->DataLinkLabel->isVisible());
  EXPECT_FALSE(CellColour(0, 4).isValid());
}

TEST_F(MainRunControlTest, InPlaybackADragShowsTheLabelAndGoUntil30IdleRepaintsAndGoSeeks) {
  StartWindow();
  ShowChannels();
  const std::string base = folder_.Root() + "/Flight";
  // 65,536 bytes, enough to hold the last entry's offset, 19 * 0x800 = 38,912, so a seek to any
  // entry stays within the file.
  const std::vector<std::uint8_t> bytes(0x10000, 0);
  WriteFileBytes(base + ".01", bytes.data(), bytes.size());
  Playback.PlaybackFirstFileName.Store(base + ".01");
  Playback.PlaybackFileName.Store(base + ".01");
  for (std::uint32_t second = 0; second < 20; ++second) {
    // Packs the second as two decimal digits, one in each half byte: 12 gives 0x12, shifted to
    // 0x12000000, where the time word has its seconds. The same entry's frame number is 0x100 + 12
    // * 80 = 0x4C0, as the label shows later.
    const std::uint32_t bcd = ((second / 10) << 4) | (second % 10);
    PlaybackPositions.Append({bcd << 24, 0x01231405, second * 0x800, 1, 0x100 + second * 80});
  }
  readers_.ascbdPlayback = true;
  Frames.DisplayFrameNumber = 0x150;
  Playback.TrackBarPosition = 3;
  MainForm->UpdateChannelGrid({});
  QSlider& bar = *MainForm->PlaybackTrackBar;
  EXPECT_TRUE(bar.isVisible());
  EXPECT_TRUE(MainForm->PlaybackPosLabel->isVisible());
  // Twenty entries are numbered 0 to 19, so the bar's value is an index into PlaybackPositions.
  EXPECT_EQ(bar.maximum(), 19);
  EXPECT_EQ(bar.value(), 3);
  EXPECT_EQ(Text(MainForm->IrigLockedLabel), "Recorded");
  EXPECT_EQ(Text(MainForm->FileLabel), "Current Playback File: " + base + ".01");
  EXPECT_FALSE(MainForm->PlaybackGoButton->isVisible());

  // The operator takes the bar and drags it.
  MainForm->activateWindow();
  // A widget gets keyboard focus only in an active window, and it is focus that stops the bar
  // following playback.
  ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  bar.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([] { return !Playback.TrackBarFollowsPlayback; }, 2000));
  // Stands in for the drag. The bar no longer follows playback, so the next repaint leaves it at
  // 12 and does not return it to position 3.
  bar.setValue(12);
  MainForm->UpdateChannelGrid({});
  EXPECT_TRUE(MainForm->PlaybackGoButton->isVisible());
  EXPECT_TRUE(MainForm->PlaybackTimeLabel->isVisible());
  EXPECT_EQ(Text(MainForm->PlaybackTimeLabel), "(123:14:05:12    ASCB Frame: 000004C0)");
  EXPECT_TRUE(Screenshot("main-run-control-playback-go"));

  // Runs 29 repaints after the one that showed Go, which must still be visible; the next, the
  // thirtieth, hides it and lets the bar follow playback again.
  for (int idle = 1; idle < 30; ++idle) MainForm->UpdateChannelGrid({});
  EXPECT_TRUE(MainForm->PlaybackGoButton->isVisible());
  MainForm->UpdateChannelGrid({});
  EXPECT_FALSE(MainForm->PlaybackGoButton->isVisible());
  EXPECT_FALSE(MainForm->PlaybackTimeLabel->isVisible());
  EXPECT_TRUE(Playback.TrackBarFollowsPlayback);
  EXPECT_FALSE(bar.hasFocus());

  // Go: the segment at the entry's offset, playing.
  bar.setValue(12);
  // Shown by hand, with no repaint after setValue: the bar follows playback again, and a repaint
  // could move it off 12 before the click.
  MainForm->PlaybackGoButton->show();
  // Stopped first, so that the 0 checked below can only come from Go.
  RunControl.DisplayStopped = 1;
  MainForm->PlaybackGoButton->click();
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_EQ(PlaybackFileHandle.Position(), 12 * 0x800);
  EXPECT_EQ(RunControl.DisplayStopped, 0);
  EXPECT_EQ(Playback.TrackBarPosition, 12u);
  EXPECT_FALSE(MainForm->PlaybackGoButton->isVisible());
}

TEST_F(MainRunControlTest, SetupsOkStartsTheReaderOfTheModeWithThePlaybackHooks) {
  StartWindow();
  // Must exist before the click, as it stands in for the setup dialog and answers Ok.
  FakeReceiveSetup setup;
  setup.result = ModalResult::Ok;
  LastSettings.AcquisitionMode = kModeAscbDLive;
  MainForm->BitBtn1->click();
  ASSERT_EQ(readers_.started, std::vector<std::int32_t>{kModeAscbDLive});
  // Checks only that the hooks are filled in; neither is called here.
  EXPECT_TRUE(readers_.lastHooks.playback.FormatChannelValues);
  EXPECT_TRUE(readers_.lastHooks.playback.ClearStatusErrorCounts);
}

TEST_F(MainRunControlTest, ACaptureThatAFailedWriteEndedOffersANewOne) {
  StartWindow();
  LastSettings.CsvFieldMask = kCsvFrameNumber;
  // A FIFO whose reader goes away once the capture has begun: the next row's write fails.
  const std::string fifo = folder_.Root() + "/capture.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the capture starts, because a FIFO cannot simply be opened for writing while
  // nobody has it open for reading.
  auto reader = std::make_unique<testing::FifoReader>(fifo);
  dialogs_.ChooseFileNext(fifo);
  MainForm->CSVFileBtn->click();
  ASSERT_TRUE(RunControl.CsvCaptureActive);
  EXPECT_EQ(Text(MainForm->CSVFileBtn), "Stop CSV File");
  // Closes the FIFO's only reading end, after which a write to it fails with a broken pipe.
  reader.reset();
  {
    // The row is made under this mutex, and the closing brace releases it before the wait below
    // runs the event loop.
    MutexLock lock("MappedParametersMutex", 1000ms);
    CsvCapture.StartRow(1, 0);
    CsvCapture.FinishRow();
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return Text(MainForm->CSVFileBtn) == "Create CSV File"; }, 2000));
  EXPECT_FALSE(RunControl.CsvCaptureActive);
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_NE(dialogs_.Messages()[0].text.find("The CSV capture has stopped"), std::string::npos);
}

TEST_F(MainRunControlTest, TheProgramsCloseWaitsForTheWriterInAWindowThatShowsWhatIsLeft) {
  StartWindow();
  ASSERT_NO_FATAL_FAILURE(Adapter17Streams());
  std::atomic<bool> stalled{true};
  std::string file;
  ASSERT_NO_FATAL_FAILURE(RecordOnAStalledDisk(stalled, 4 << 20, file));
  // Fifty of these make 1,254,400 bytes, well inside the 4 MiB ring, so each Append can succeed
  // although the disk is stalled.
  const std::vector<std::uint8_t> frame(0x6200, 0x11);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(AscbdRecording.Append(RecordParts{{frame, {}}}), AppendOutcome::Queued);

  // A remote close while the window waits does not end it before the writer has closed the file.
  std::string shown;
  // close() below does not return until the recording is closed, so the checks on the waiting
  // window must run from a timer inside that window's own event loop.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // The window may not be up at the first ticks; returning without stopping the timer tries
    // again 10 ms later.
    if (!window || window->objectName() != QStringLiteral("RecordingCloseWindow")) return;
    // Stopped first, so that events handled during the lines below cannot bring this function in a
    // second time.
    watch.stop();
    shown = window->findChild<QLabel*>(QStringLiteral("RecordingCloseText"))->text().toStdString();
    EXPECT_FALSE(SaveScreenshot(*window, "main-close-waits-for-recording").empty());
    MainForm->CloseMainWindow();
    // Released from a queued call and not directly, so that the remote close has returned to the
    // event loop while the disk is still held.
    QTimer::singleShot(0, [&] { stalled = false; });
  });
  watch.start(10);
  MainForm->close();
  // An empty text here means the waiting window never appeared. The 1,254,400 bytes are about 1.2
  // MB, told as 2: what is left to write is rounded up, while a closed file's size is cut.
  EXPECT_EQ(shown, "Closing " + file + ": 2 MB to write");
  EXPECT_FALSE(AscbdRecording.Closing());
  EXPECT_FALSE(MainForm->isVisible());
  // 4,198,400 + 1,254,400 = 5,452,800 bytes; a smaller file would mean that the remote close had
  // cut the writer short.
  EXPECT_EQ(ReadFileBytes(file).size(), 0x401000u + 50 * 0x6200u);
  AscbdRecording.SetOptions({});
}

}  // namespace
}  // namespace cvx::testing
