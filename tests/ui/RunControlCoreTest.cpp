// Run control without a window: the display buttons, the refusals of Record, the recording's start and
// stop, the receive set-up command, the CSV capture toggle, the track bar's label and Go.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/CsvCapture.h"
#include "engine/channels/MapEditState.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "engine/recording/Recording.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MutexHeldElsewhere.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"
#include "tests/ui/RunControlFakes.h"
#include "ui/ExclusiveFtpStep.h"
#include "ui/grid/MapSaving.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives RunControlCore through its button and remote methods, with fakes for the view and the
// readers but the real recording, CSV capture and playback file objects. Those objects, the
// settings and the run flags are global, so the constructor brings them to a known state and the
// destructor ends whatever a test left running. A test usually sets the fakes and globals, calls
// core_, then reads the flags, the fake view, the scripted dialogs and the files on disk.
class RunControlCoreTest : public ::testing::Test {
 protected:
  RunControlCoreTest() {
    ResetRunControlState();
    LastSettings = DefaultLastSettings();
    AdapterLink.Reset();
    PlaybackPositions.Clear();
    MapEditing = MapEditingState{};
    // The members are built before this body runs, so folder_ already exists when the path is put
    // together.
    SetFixedText(LastSettings.RecordingBasePath, Paths.recordingsFolder + "Recording.01");
  }
  ~RunControlCoreTest() override {
    // Stop only asks for the close, and WaitClosed waits for its end. Both run before the members
    // are destroyed, so the file is finished while the temporary folder is still there.
    AscbdRecording.Stop();
    AscbdRecording.WaitClosed();
    // Drops a hook a test may have set, which can refer to that test's local variables.
    AscbdRecording.SetOptions({});
    StopCsvCapture();
    PlaybackFileHandle.Close();
    SaveMapWithExports = nullptr;
    ResetRunControlState();
  }

  // Record with a live ASCB-D reader and an ASCB-D adapter selected, no minimum of free time asked.
  void RecordAscbd() {
    // The assertion at the end only leaves this helper, not the test that calls it, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    readers_.ascbdLive = true;
    AdapterLink.SelectedAdapterAscbKind = 1;
    LastSettings.FileLimitMinutes = 0;
    core_.RecordFrameBtnClick();
    ASSERT_TRUE(RunControl.RecordingActive);
  }

  // Lists whatever lies in the recordings folder, CSV files included, in no fixed order. An index
  // into the result is only meaningful when there is a single entry.
  std::vector<fs::path> Recordings() const {
    std::vector<fs::path> found;
    for (const auto& file : fs::directory_iterator(Paths.recordingsFolder)) found.push_back(file.path());
    return found;
  }

  static AppendOutcome AppendFrame() {
    // The frame is static, so its bytes outlast a write that takes place after Append has
    // returned.
    static const std::vector<std::uint8_t> frame(kFrameBytes, 0x5A);
    return AscbdRecording.Append(RecordParts{{frame, {}}});
  }
  // 25,088 bytes; the file size checks count in this unit.
  static constexpr std::size_t kFrameBytes = 0x6200;

  TempBaseFolder folder_;
  TestUiDispatcher ui_;
  ScriptedDialogs dialogs_;
  FakeView view_;
  FakeReaders readers_;
  std::atomic<bool> remoteReady_{true};
  // Declared last because it is built from view_, remoteReady_ and readers_: it is created after
  // them and destroyed before them.
  RunControlCore core_{view_, remoteReady_, readers_, {}};
};

TEST_F(RunControlCoreTest, TheDisplayButtonsSetTheTwoFlagsAndStartNoThread) {
  struct Step {
    void (RunControlCore::*press)();
    int stopped;
    bool paused;
  };
  // The steps run on one core_, so each starts from the flags the step before left. Stop sets only
  // the stopped flag: after Pause the paused flag stays true, after Start it stays false. Pause
  // switches both flags together.
  const Step steps[] = {
      {&RunControlCore::StartPlayBtnClick, 0, false}, {&RunControlCore::PauseBtnClick, 1, true},
      {&RunControlCore::PauseBtnClick, 0, false},     {&RunControlCore::PauseBtnClick, 1, true},
      {&RunControlCore::StopBtnClick, 1, true},       {&RunControlCore::StartPlayBtnClick, 0, false},
      {&RunControlCore::StopBtnClick, 1, false},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    (core_.*steps[i].press)();
    EXPECT_EQ(RunControl.DisplayStopped, steps[i].stopped) << i;
    EXPECT_EQ(RunControl.DisplayPaused, steps[i].paused) << i;
  }
  // The buttons only steer the display; the readers are neither started nor stopped by them.
  EXPECT_TRUE(readers_.started.empty());
  EXPECT_EQ(readers_.stops, 0);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(RunControlCoreTest, StopClosesTheRecordingEndsTheCaptureAndResetsTheRecordControls) {
  ASSERT_NO_FATAL_FAILURE(RecordAscbd());
  ASSERT_TRUE(view_.recording);
  // The answer has to be queued before the button is pressed, because the capture asks for its
  // file during the click.
  dialogs_.ChooseFileNext(Paths.recordingsFolder + "stop.csv");
  core_.CSVFileBtnClick();
  ASSERT_TRUE(RunControl.CsvCaptureActive);
  ASSERT_EQ(view_.csvCaption, kStopCsvCaption);

  core_.StopBtnClick();
  EXPECT_FALSE(RunControl.RecordingActive);
  // The recording is inactive as soon as the click returns, but its file is closed later, so the
  // open flag can only be checked after this wait.
  ASSERT_TRUE(AscbdRecording.WaitClosed(30s));
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  EXPECT_FALSE(RunControl.CsvCaptureActive);
  EXPECT_EQ(view_.csvCaption, kCreateCsvCaption);
  EXPECT_FALSE(view_.recording);
  EXPECT_EQ(view_.recordTimeLeft, kNoRecordTimeLeftText);
  EXPECT_EQ(RunControl.DisplayStopped, 1);
  // The Stop button leaves the readers running; only StopAcquisitionThreads below stops them.
  EXPECT_EQ(readers_.stops, 0);

  core_.StopAcquisitionThreads();
  EXPECT_EQ(readers_.stops, 1);
}

// Records what the boxes said and whether remote commands were taken while each was up.
class RemoteWatchingDialogs final : public Dialogs {
 public:
  // Registers itself after the fixture's dialogs_ did, so while it lives the boxes come here
  // instead.
  explicit RemoteWatchingDialogs(const std::atomic<bool>& ready) : ready_(ready) { SetAppDialogs(this); }
  ~RemoteWatchingDialogs() override { SetAppDialogs(nullptr); }
  DialogResult MessageBox(const std::string& text, const std::string& caption, DialogButtons, DialogIcon icon) override {
    // The flag has to be read at this moment: by the time the click returns it is true again, and
    // the test could no longer tell whether commands were shut off while the box was up.
    shown.push_back({text, caption, icon, ready_.load()});
    return DialogResult::Ok;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  std::optional<std::string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }

  struct Box {
    std::string text;
    std::string caption;
    DialogIcon icon;
    bool remoteReady;
  };
  std::vector<Box> shown;

 private:
  const std::atomic<bool>& ready_;
};

TEST_F(RunControlCoreTest, RecordRefusesWithoutALiveReaderInPlaybackAndForAnUnknownAdapterAndEndsSilentlyOnAMismatch) {
  // Kind 1 goes with the ASCB-D reader and kind 2 with the A/B/C reader; 0 is an adapter whose
  // kind is not known. The last two rows cross them, a live D reader with kind 2 and a live A/B/C
  // reader with kind 1, and expect no box. In the first row remote commands stay on, because the
  // lack of a live reader is found before they are shut off.
  const struct {
    bool ascbdLive;
    bool abcLive;
    std::int32_t mode;
    std::int32_t kind;
    const char* box;        // nullptr: ends without a message
    bool remoteWhileShown;  // remote commands taken while the box is up
  } cases[] = {
      {false, false, kModeAscbDLive, 1, "   No ASCB data to record", true},
      {true, false, kModeAscbDPlayback, 1, "   Cannot record data this is being played back", false},
      {false, true, kModeAbcPlayback, 2, "   Cannot record data this is being played back", false},
      {true, false, kModeAscbDLive, 0, "   Cannot record data Unknown ASCB Version", false},
      {true, false, kModeAscbDLive, 2, nullptr, false},
      {false, true, kModeAbcLive, 1, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box ? c.box : "silent");
    // A new object for each row, so shown holds only the boxes of this row.
    RemoteWatchingDialogs watching(remoteReady_);
    readers_.ascbdLive = c.ascbdLive;
    readers_.abcLive = c.abcLive;
    LastSettings.AcquisitionMode = c.mode;
    AdapterLink.SelectedAdapterAscbKind = c.kind;
    core_.RecordFrameBtnClick();
    EXPECT_FALSE(RunControl.RecordingActive);
    EXPECT_FALSE(view_.recording);
    EXPECT_TRUE(Recordings().empty());
    // Each refusal has to switch remote commands on again, or the program would stay deaf to them
    // after a single failed Record.
    EXPECT_TRUE(remoteReady_);
    if (!c.box) {
      EXPECT_TRUE(watching.shown.empty());
      continue;
    }
    // Must be fatal, since the lines below index the first box.
    ASSERT_EQ(watching.shown.size(), 1u);
    EXPECT_EQ(watching.shown[0].text, c.box);
    EXPECT_EQ(watching.shown[0].caption, "ASCB Corvexanth");
    EXPECT_EQ(watching.shown[0].icon, DialogIcon::Error);
    EXPECT_EQ(watching.shown[0].remoteReady, c.remoteWhileShown);
  }
}

TEST_F(RunControlCoreTest, RecordStartsAStampedRecordingOnceAndStopRecordingClosesIt) {
  ASSERT_NO_FATAL_FAILURE(RecordAscbd());
  EXPECT_TRUE(view_.recording);
  EXPECT_TRUE(remoteReady_);
  EXPECT_TRUE(dialogs_.Messages().empty());
  const std::vector<fs::path> made = Recordings();
  ASSERT_EQ(made.size(), 1u);
  const std::string name = made[0].filename().string();
  // A search for the prefix at position 0 only, so the result is 0 exactly when the name begins
  // with it.
  EXPECT_EQ(name.rfind("Recording_", 0), 0u) << name;
  EXPECT_EQ(made[0].extension(), ".01");
  // The stored base path was "Recording.01". The start cuts the segment number off and does not
  // write the time stamp back, so the next recording does not pile a second stamp on the first.
  EXPECT_EQ(FixedText(LastSettings.RecordingBasePath), Paths.recordingsFolder + "Recording");
  EXPECT_GT(RunControl.RecordTimeLeftSeconds, 0u);

  // A second press while recording does nothing.
  core_.RecordFrameBtnClick();
  EXPECT_EQ(Recordings().size(), 1u);

  core_.StopRecFrameBtnClick();
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_FALSE(view_.recording);
  EXPECT_EQ(view_.recordTimeLeft, kNoRecordTimeLeftText);
  EXPECT_EQ(RunControl.RecordTimeLeftSeconds, 0u);
  // The size below is only final once the close has ended.
  ASSERT_TRUE(AscbdRecording.WaitClosed(30s));
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  // 4,096-byte header and the 4 MiB registry image, no frame.
  EXPECT_EQ(fs::file_size(made[0]), 0x401000u);
}

TEST_F(RunControlCoreTest, StopRecordingNeverWaitsForTheDiskAndARecordAskedForMeanwhileBeginsOnItsOwnFileOnceTheCloseEnds) {
  // Holds up the recording's work in the hook until the test clears it, in place of a disk that
  // does not answer. It is atomic because the hook and the test can run on different threads.
  std::atomic<bool> stalled{true};
  AscbdRecording.SetOptions({kAscbdFramesPerMinute, 1 << 20, [&] {
                               while (stalled) std::this_thread::sleep_for(1ms);
                             }});
  ASSERT_NO_FATAL_FAILURE(RecordAscbd());
  // Kept now, because the second recording puts its own name in the same place.
  const std::string first = RunControl.RecordingFileName.Load();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AppendFrame(), AppendOutcome::Queued);

  core_.StopRecFrameBtnClick();
  // Closing is still true after the click has returned, which proves that the click did not wait
  // for the three queued frames.
  EXPECT_TRUE(AscbdRecording.Closing()) << "Stop Recording returned with the disk stalled";
  EXPECT_FALSE(view_.recording);
  EXPECT_FALSE(view_.recordEnabled);
  // Command 2 while the live reader runs: the start waits for the close.
  core_.RemoteStartRecording();
  // The command is remembered, not carried out: there is no second file yet, and the log says why.
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_EQ(Recordings().size(), 1u);
  EXPECT_NE(RunLogText().find("Recording: starts once the last recording is closed"), std::string::npos);

  stalled = false;
  // The delayed start comes through the user-interface dispatcher, so the test has to keep running
  // its calls; a plain sleep would never see it.
  ASSERT_TRUE(ui_.RunUntil([] { return RunControl.RecordingActive.load(); }, 30s));
  EXPECT_TRUE(view_.recording);
  EXPECT_TRUE(view_.recordEnabled);
  EXPECT_NE(RunControl.RecordingFileName.Load(), first);
  EXPECT_EQ(Recordings().size(), 2u);
  // The header and registry image take 4,198,400 bytes and the three frames 75,264, so 4,273,664
  // in all: no frame queued before the stop is lost or lands in the second file.
  EXPECT_EQ(fs::file_size(first), 0x401000u + 3 * kFrameBytes);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(RunControlCoreTest, ARecordingThatAFailedWriteEndedGivesTheRecordButtonsBack) {
  ASSERT_NO_FATAL_FAILURE(RecordAscbd());
  // A text other than the idle one, so that its reset can be seen.
  view_.recordTimeLeft = "Record Time Left: 001:00:00";
  {
    // The header and image fit, but only 100 of the frame's 25,088 bytes do, so the recording
    // starts well and fails on its first frame. The limit ends with the block, before the
    // remaining checks.
    const FileSizeLimit limit(0x401000 + 100);
    // Queued says only that the frame was accepted; the write fails later and is reported through
    // the dispatcher.
    ASSERT_EQ(AppendFrame(), AppendOutcome::Queued);
    ASSERT_TRUE(ui_.RunUntil([&] { return !view_.recording; }, 30s));
  }
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_EQ(view_.recordTimeLeft, kNoRecordTimeLeftText);
  EXPECT_TRUE(view_.recordEnabled);
  // The box may come after the buttons have been reset, so it is waited for separately.
  ASSERT_TRUE(ui_.RunUntil([&] { return !dialogs_.Messages().empty(); }, 30s));
  EXPECT_EQ(dialogs_.Messages()[0].text.rfind("Recording stopped: cannot write", 0), 0u) << dialogs_.Messages()[0].text;
}

TEST_F(RunControlCoreTest, RecordIntoAFolderThatIsNotThereSaysSoAndTakesRemoteCommandsAgain) {
  readers_.abcLive = true;
  LastSettings.AcquisitionMode = kModeAbcLive;
  AdapterLink.SelectedAdapterAscbKind = 2;
  // The reader, mode and adapter kind all match here, so the missing folder is the only thing that
  // can stop the recording.
  SetFixedText(LastSettings.RecordingBasePath, folder_.Root() + "/gone/Recording.01");
  core_.RecordFrameBtnClick();
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Unable to open specified recording file");
  EXPECT_EQ(dialogs_.Messages()[0].caption, "Corvexanth ASCB");
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_FALSE(view_.recording);
  EXPECT_TRUE(remoteReady_);
}

TEST_F(RunControlCoreTest, StopRecordingWithNothingRecordingChangesOnlyTheButtonsAndTheLabel) {
  // Shown by hand although nothing records, so that the click has something to hide.
  view_.recording = true;
  core_.StopRecFrameBtnClick();
  EXPECT_FALSE(view_.recording);
  EXPECT_EQ(view_.recordTimeLeft, kNoRecordTimeLeftText);
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_TRUE(Recordings().empty());
  EXPECT_EQ(RunControl.DisplayStopped, 1);
}

// Kept outside the test so that the lambda given to SaveMapWithExports can read it without a
// capture.
bool saveSucceeds = true;

TEST_F(RunControlCoreTest, SetupAsksAboutAnEditedMapAndStartsTheReaderOfTheModeAfterOk) {
  // Without edits there is no question. With edits, No goes on, Cancel ends the command, and Yes
  // goes on unless a chosen file could not be saved.
  const struct {
    bool edited;
    std::optional<DialogResult> answer;
    std::optional<std::string> savePath;  // the save dialog's answer after Yes
    bool saves;
    bool dialogShown;
  } cases[] = {
      {false, std::nullopt, std::nullopt, true, true},
      {true, DialogResult::No, std::nullopt, true, true},
      {true, DialogResult::Cancel, std::nullopt, true, false},
      {true, DialogResult::Yes, "/saved.map", true, true},
      // A save that fails keeps the edits: Config OK would replace the map.
      {true, DialogResult::Yes, "/saved.map", false, false},
      // A cancelled save dialog goes on.
      {true, DialogResult::Yes, std::nullopt, true, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    // New dialogs and a new set-up for each row: an answer queued but not asked for, such as a
    // save path after No, cannot reach the next row.
    ScriptedDialogs dialogs;
    FakeReceiveSetup setup;
    setup.result = ModalResult::Ok;
    readers_.started.clear();
    view_.scrolls = 0;
    MapEditing.MapModifiedFlag = c.edited;
    // An answer is queued only where the question is expected.
    if (c.answer) dialogs.AnswerNext(*c.answer);
    dialogs.ChooseFileNext(c.savePath);
    saveSucceeds = c.saves;
    SaveMapWithExports = [](const std::string&) { return saveSucceeds; };
    LastSettings.AcquisitionMode = kModeAbcPlayback;
    core_.ASCBDSetupClick();
    const auto messages = dialogs.Messages();
    ASSERT_EQ(messages.size(), c.edited ? 1u : 0u);
    if (c.edited) {
      EXPECT_EQ(messages[0].text, "Save MAP editor before reconfiguring?");
      EXPECT_EQ(messages[0].caption, "Corvexanth");
      EXPECT_EQ(messages[0].buttons, DialogButtons::YesNoCancel);
    }
    if (!c.dialogShown) {
      // The command ended before it touched the set-up; it was not even loaded.
      EXPECT_TRUE(setup.calls.empty());
      EXPECT_TRUE(readers_.started.empty());
      continue;
    }
    // The order matters: the form is filled and switched to the full set-up before it is shown.
    // "load" without "+db" means that no reload of the database was asked for.
    EXPECT_EQ(setup.calls, (std::vector<std::string>{"load", "full", "show"}));
    EXPECT_EQ(readers_.started, std::vector<std::int32_t>{kModeAbcPlayback});
    EXPECT_EQ(view_.scrolls, 1);
  }
}

TEST_F(RunControlCoreTest, SetupWithoutTheReceiveSetUpOrWithItsCancelStartsNothing) {
  // No receive set-up is registered yet, and the command has to cope with that.
  core_.ASCBDSetupClick();
  EXPECT_TRUE(readers_.started.empty());
  FakeReceiveSetup setup;
  core_.ASCBDSetupClick();
  // The fake answers Cancel by default, so the dialog is loaded, set to full and shown, and then
  // nothing follows.
  EXPECT_EQ(setup.calls.size(), 3u);
  EXPECT_TRUE(readers_.started.empty());
  EXPECT_EQ(view_.scrolls, 0);
}

TEST_F(RunControlCoreTest, RemoteStartLiveAcceptsTheSetUpAsTheSettingsHoldItAndStartsTheReaderOfTheMode) {
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    FakeReceiveSetup setup;
    setup.liveAccepted = accepted;
    readers_.started.clear();
    view_.scrolls = 0;
    // The set-up's OK chose the mode; A/B/C live keeps its choice.
    setup.onOkLive = [&] {
      // Set during the OK, so a reader started in this mode shows that the mode is read after the
      // set-up was accepted, not before.
      LastSettings.AcquisitionMode = kModeAbcLive;
      return setup.liveAccepted;
    };
    // 0 stands for a start that went through and -1 for one that did not; the remote side gets no
    // box in either case.
    EXPECT_EQ(core_.RemoteStartLive(), accepted ? 0 : -1);
    EXPECT_EQ(setup.calls, (std::vector<std::string>{"load", "full", "ok-live"}));
    EXPECT_EQ(readers_.started, accepted ? std::vector<std::int32_t>{kModeAbcLive} : std::vector<std::int32_t>{});
    EXPECT_EQ(view_.scrolls, accepted ? 1 : 0);
  }
  // The set-ups of the loop have taken themselves out again, so none is registered here.
  EXPECT_EQ(core_.RemoteStartLive(), -1) << "no receive set-up";
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_NE(RunLogText().find("Command port: start live reception"), std::string::npos);
}

TEST_F(RunControlCoreTest, RemoteStartsAreDroppedWithALogLineWhileTheSetUpIsOpenOrTheMapHasEdits) {
  FakeReceiveSetup setup;
  int whileOpen = 0;
  // Runs inside ShowModal, so both commands arrive while the dialog is open.
  setup.onOk = [&] {
    whileOpen = core_.RemoteStartLive();
    core_.RemoteStartRecording();
  };
  core_.ASCBDSetupClick();
  EXPECT_EQ(whileOpen, -1);
  // A second "load" here would mean that a remote command had overwritten what the operator was
  // entering.
  EXPECT_EQ(setup.calls, (std::vector<std::string>{"load", "full", "show"}));
  EXPECT_EQ(readers_.started, std::vector<std::int32_t>{kModeAscbDLive}) << "the operator's OK alone";
  const std::string log = RunLogText();
  EXPECT_NE(log.find("Command port: start live reception dropped, the receive set-up is open"), std::string::npos);
  EXPECT_NE(log.find("Command port: start recording dropped, the receive set-up is open"), std::string::npos);

  // Edits the set-up's apply would reload over: neither command touches the set-up, and the edits stay.
  setup.calls.clear();
  // Cleared together with the calls, so that the checks below see only the second part of the
  // test.
  readers_.started.clear();
  MapEditing.MapModifiedFlag = true;
  EXPECT_EQ(core_.RemoteStartLive(), -1);
  core_.RemoteStartRecording();
  EXPECT_TRUE(setup.calls.empty());
  EXPECT_TRUE(readers_.started.empty());
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  // Both commands log this same text, the recording one too, since it first has to start live
  // reception. The second line is therefore searched for from one character after the first.
  const std::string edited = "Command port: start live reception dropped, the channel map has unsaved edits";
  const std::string after = RunLogText();
  const auto first = after.find(edited);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(after.find(edited, first + 1), std::string::npos) << "one line for each command";
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(RunControlCoreTest, RemoteStartsAreDroppedWithALogLineWhileAnAdapterWindowsFtpStepOrFormatWaitRuns) {
  FakeReceiveSetup setup;
  {
    // The step is held until the block ends, and its name is what the log lines must repeat.
    const ExclusiveFtpStep formatting("the media format");
    // The object is true only if it got the step; without that the commands below would be dropped
    // for no reason or not at all.
    ASSERT_TRUE(formatting);
    EXPECT_EQ(core_.RemoteStartLive(), -1);
    core_.RemoteStartRecording();
  }
  EXPECT_TRUE(setup.calls.empty()) << "no Config OK beside the step";
  EXPECT_TRUE(readers_.started.empty());
  EXPECT_FALSE(RunControl.RecordingActive);
  const std::string log = RunLogText();
  // The line names the step that runs.
  const std::string reason = " dropped, the media format is running";
  EXPECT_NE(log.find("Command port: start live reception" + reason), std::string::npos);
  EXPECT_NE(log.find("Command port: start recording" + reason), std::string::npos);
  EXPECT_TRUE(dialogs_.Messages().empty());

  // Once the step has ended the start runs.
  EXPECT_EQ(core_.RemoteStartLive(), 0);
  // The same command that was refused above now works, so the refusal left nothing blocked.
  EXPECT_EQ(readers_.started, std::vector<std::int32_t>{kModeAscbDLive});
}

TEST_F(RunControlCoreTest, RemoteRecordingStartsLiveReceptionFirstOnlyWhenNoLiveReaderRuns) {
  AdapterLink.SelectedAdapterAscbKind = 1;
  LastSettings.FileLimitMinutes = 0;
  FakeReceiveSetup setup;
  // With a running reader the set-up is left alone. Without one it is loaded and accepted first,
  // and a refusal there ends the command with no recording.
  const struct {
    const char* name;
    bool running;
    bool accepted;
    std::vector<std::string> setupCalls;
    bool records;
  } cases[] = {
      {"live reader running", true, true, {}, true},
      {"started first", false, true, {"load", "full", "ok-live"}, true},
      {"start refused", false, false, {"load", "full", "ok-live"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setup.calls.clear();
    setup.liveAccepted = c.accepted;
    // Set again for each row, because a start in the row before leaves the fake reader running.
    readers_.ascbdLive = c.running;
    // Makes the fake's Start mark the reader as live; otherwise the recording that follows would
    // find no live reader and be refused.
    readers_.startRuns = true;
    core_.RemoteStartRecording();
    EXPECT_EQ(setup.calls, c.setupCalls);
    EXPECT_EQ(RunControl.RecordingActive.load(), c.records);
    // Also called in the refused row, where it has nothing to stop, so that each row begins
    // without a recording.
    core_.StopRecFrameBtnClick();
    ASSERT_TRUE(AscbdRecording.WaitClosed(30s));
  }
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(RunControlCoreTest, ARemoteRecordingStartOnAnIdleProgramWaitsWithTheEventLoopRunningForTheAdaptersStatus) {
  LastSettings.FileLimitMinutes = 0;
  FakeReceiveSetup setup;
  readers_.startRuns = true;
  const struct {
    const char* name;
    bool statusComes;
    bool records;
    std::vector<std::string> boxes;
  } cases[] = {
      {"the status comes while it waits", true, true, {}},
      {"no status comes", false, false, {"   Cannot record data Unknown ASCB Version"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to unknown each time, since the first row's status sets it to 1.
    AdapterLink.SelectedAdapterAscbKind = 0;
    readers_.ascbdLive = false;
    // The status refresh runs on the user-interface thread: its call is handed there as the set-up is
    // accepted, and runs only if the start lets the event loop go on.
    setup.onOkLive = [&] {
      // Queued, not set directly: the kind changes only when the dispatcher runs its calls, so a
      // start that blocked the event loop would miss it and be refused.
      if (c.statusComes) ui_.Queue([] { AdapterLink.SelectedAdapterAscbKind = 1; });
      return true;
    };
    // The messages of both rows gather in dialogs_, so only those after this count belong to the
    // row.
    const std::size_t before = dialogs_.Messages().size();
    core_.RemoteStartRecording();
    // Without a status the wait ends by itself, and the recording then meets the usual refusal for
    // an unknown adapter.
    EXPECT_EQ(RunControl.RecordingActive.load(), c.records);
    std::vector<std::string> boxes;
    for (std::size_t i = before; i < dialogs_.Messages().size(); ++i) boxes.push_back(dialogs_.Messages()[i].text);
    EXPECT_EQ(boxes, c.boxes);
    core_.StopRecFrameBtnClick();
    ASSERT_TRUE(AscbdRecording.WaitClosed(30s));
  }
}

TEST_F(RunControlCoreTest, CsvCaptureAsksForItsFileWhenTheSetUpNamesNoneAndToggles) {
  // Cancelled: nothing changes.
  core_.CSVFileBtnClick();
  // The first press had no answer queued, which counts as a cancelled dialog; the request itself
  // is still kept.
  ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
  const FileDialogRequest request = dialogs_.FileRequests()[0];
  EXPECT_EQ(request.title, "Save CSV File As");
  EXPECT_EQ(request.fileName, "");
  EXPECT_EQ(request.filter, "CSV Files|*.csv|All Files|*");
  EXPECT_EQ(request.filterIndex, 1);
  EXPECT_EQ(request.defaultExtension, "csv");
  EXPECT_EQ(request.initialFolder, Paths.recordingsFolder);
  EXPECT_FALSE(RunControl.CsvCaptureActive);
  EXPECT_EQ(view_.csvCaption, kCreateCsvCaption);
  EXPECT_TRUE(dialogs_.Messages().empty());

  // A file that cannot be opened.
  dialogs_.ChooseFileNext(folder_.Root() + "/gone/capture.csv");
  // The chosen file lies in a folder that does not exist, so opening it fails after the dialog was
  // answered.
  core_.CSVFileBtnClick();
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Cannot open CSV file for writing.");
  EXPECT_EQ(dialogs_.Messages()[0].caption, "Corvexanth");
  EXPECT_FALSE(RunControl.CsvCaptureActive);
  EXPECT_EQ(view_.csvCaption, kCreateCsvCaption);

  // The set-up's file, with its time stamp, once reception is ready: no dialog.
  RunControl.AcquisitionReady = true;
  SetFixedText(LastSettings.CsvFilePath, Paths.recordingsFolder + "Data.csv");
  LastSettings.CsvAddTimestamp = 1;
  core_.CSVFileBtnClick();
  // Still the two requests from the presses before, so this press did not ask.
  EXPECT_EQ(dialogs_.FileRequests().size(), 2u);
  EXPECT_TRUE(RunControl.CsvCaptureActive);
  EXPECT_EQ(view_.csvCaption, kStopCsvCaption);
  // The stamp goes between the name and the extension: "Data.csv" becomes a name that starts with
  // "Data_".
  EXPECT_EQ(CsvCapture.FileName().rfind(Paths.recordingsFolder + "Data_", 0), 0u);
  // While a capture runs the same button ends it, and it does not ask for a file.
  core_.CSVFileBtnClick();
  EXPECT_FALSE(RunControl.CsvCaptureActive);
  EXPECT_EQ(view_.csvCaption, kCreateCsvCaption);
}

// Adds an indexed playback recording to the fixture, so that the track bar and Go have entries to
// work on. Go takes the view's track bar value as an index into PlaybackPositions and opens the
// file that entry names.
class PlaybackPositionTest : public RunControlCoreTest {
 protected:
  PlaybackPositionTest() {
    // Two segments of 1,000 bytes; a third that is indexed but missing.
    base_ = folder_.Root() + "/flight.d/Rec";
    // The folder has a dot in its own name, so a segment name made by cutting the path at its
    // first dot would point to the wrong place.
    fs::create_directories(folder_.Root() + "/flight.d");
    const std::vector<std::uint8_t> bytes(1000, 0x5A);
    WriteFileBytes(base_ + ".01", bytes.data(), bytes.size());
    WriteFileBytes(base_ + ".02", bytes.data(), bytes.size());
    Playback.PlaybackFirstFileName.Store(base_ + ".01");
    // The fields are two time words, the offset in the file, the segment number and the frame. In
    // this entry 0x01231459 gives day 123, 14:59, and the top byte of 0x59000000 gives the
    // seconds, so the label reads 123:14:59:59 with frame 00000100.
    PlaybackPositions.Append({0x59000000, 0x01231459, 0, 1, 0x100});
    PlaybackPositions.Append({0x00123456, 0x01231500, 600, 2, 0x150});
    PlaybackPositions.Append({0x01000000, 0x01231500, 0, 3, 0x1A0});
  }
  std::string base_;
};

TEST_F(PlaybackPositionTest, TheTrackBarShowsTheTimeAndFrameOfItsEntryAndIgnoresPositionsBeyondTheTable) {
  // The highest index, not the count: three entries give positions 0 to 2.
  EXPECT_EQ(PlaybackPositions.TrackBarMaximum(), 2u);
  core_.PlaybackTrackBarChange(1);
  EXPECT_EQ(view_.playbackTime, "(123:15:00:00    ASCB Frame: 00000150)");
  core_.PlaybackTrackBarChange(0);
  EXPECT_EQ(view_.playbackTime, "(123:14:59:59    ASCB Frame: 00000100)");
  // 3 is the first position past the table, and -1 lies before it. The label must keep the text of
  // position 0.
  core_.PlaybackTrackBarChange(3);
  core_.PlaybackTrackBarChange(131072);
  core_.PlaybackTrackBarChange(-1);
  EXPECT_EQ(view_.playbackTime, "(123:14:59:59    ASCB Frame: 00000100)");

  Playback.TrackBarFollowsPlayback = true;
  // Entering the bar ends the following, so that playback does not move it while the user chooses
  // a position.
  core_.PlaybackTrackBarEnter();
  EXPECT_FALSE(Playback.TrackBarFollowsPlayback);
}

TEST_F(PlaybackPositionTest, GoOpensTheEntrysSegmentAtItsOffsetAndPlaysWhenThePlaybackReaderRuns) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    readers_.ascbdPlayback = playing;
    // The flags start as the opposite of what a good Go leaves, so each change below comes from
    // the click.
    RunControl.DisplayStopped = 1;
    Playback.PlaybackOpen = true;
    Playback.TrackBarFollowsPlayback = false;
    view_.timeAndGoShown = true;
    // The second entry: segment 2 at offset 600, inside that file's 1,000 bytes.
    view_.trackBar = 1;
    ASSERT_TRUE(core_.PlaybackGoButtonClick());
    EXPECT_TRUE(PlaybackFileHandle.Valid());
    EXPECT_EQ(PlaybackFileHandle.Position(), 600);
    EXPECT_EQ(Playback.PlaybackFileName.Load(), base_ + ".02");
    EXPECT_EQ(Playback.PlaybackSegment, 2u);
    EXPECT_EQ(Playback.TrackBarPosition, 1u);
    EXPECT_TRUE(Playback.TrackBarFollowsPlayback);
    EXPECT_TRUE(Playback.PlaybackOpen);
    // Go starts the display only if a playback reader is there to feed it; otherwise the file is
    // just placed.
    EXPECT_EQ(RunControl.DisplayStopped, playing ? 0 : 1);
    EXPECT_FALSE(view_.timeAndGoShown);
  }
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(PlaybackPositionTest, GoToAMissingSegmentOrPastTheTableFailsWithTheDisplayStoppedAndNoBoxUnderTheFileLock) {
  // 2 is an entry in the table whose file ".03" does not exist; 7 has no entry at all. Both must
  // end the same way.
  for (const int position : {2, 7}) {
    SCOPED_TRACE(position);
    // Own dialogs for each position, so that exactly one box can be asked for.
    ScriptedDialogs dialogs;
    readers_.ascbdPlayback = true;
    RunControl.DisplayStopped = 0;
    Playback.PlaybackOpen = true;
    view_.trackBar = position;
    EXPECT_FALSE(core_.PlaybackGoButtonClick());
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, "Error seeking to specified file position.");
    EXPECT_EQ(dialogs.Messages()[0].caption, "Corvexanth");
    EXPECT_EQ(dialogs.Messages()[0].icon, DialogIcon::Error);
    EXPECT_EQ(RunControl.DisplayStopped, 1);
    // A failed Go must not leave playback marked as open with no file behind it.
    EXPECT_FALSE(Playback.PlaybackOpen);
    EXPECT_FALSE(PlaybackFileHandle.Valid());
    // Another thread can take the file lock: it was released before the box.
    EXPECT_TRUE(MutexFreeForOthers("ProtectSsdFile"));
  }
}

TEST_F(PlaybackPositionTest, GoWhileTheFileLockIsHeldElsewhereFailsAsAFailedSeek) {
  // held tells the test that the lock is taken, and release tells the thread to give it up.
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    MutexLock lock("ProtectSsdFile", 1000ms);
    held.set_value();
    release.get_future().wait();
  });
  // Without this wait the click could come before the thread has the lock, and Go would succeed.
  held.get_future().wait();
  view_.trackBar = 1;
  // The lock is still held when this returns, so Go waits for it only for a limited time.
  EXPECT_FALSE(core_.PlaybackGoButtonClick());
  release.set_value();
  // The thread uses the two promises by reference and has to end before they go out of scope.
  holder.join();
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Error seeking to specified file position.");
  EXPECT_EQ(RunControl.DisplayStopped, 1);
  EXPECT_FALSE(PlaybackFileHandle.Valid());
}

}  // namespace
}  // namespace cvx::testing
