#include "ui/main/RunControlCore.h"

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "engine/FormatText.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/adapter/AdapterStatusRefresh.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/CsvCapture.h"
#include "engine/channels/MapEditState.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "engine/recording/Recording.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "platform/UiDispatcher.h"
#include "ui/ExclusiveFtpStep.h"
#include "ui/grid/MapSaving.h"
#include "ui/main/ReceiveSetupLink.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr auto kPlaybackBetweenFrames = 50ms;
constexpr auto kPlaybackFileWait = 1000ms;
// The remote start lets the set-up's apply settle before the reader claims its port.
constexpr auto kRemoteStartSettle = 250ms;
// How long a remote start recording waits for the selected adapter's first status, which says its kind.
constexpr auto kRemoteStatusWait = 2000ms;

class ThreadReaders final : public AcquisitionReaders {
 public:
  void Start(std::int32_t mode, const ReaderHooks& hooks) override { StartAcquisitionThread(mode, hooks); }
  void StopAll() override { cvx::StopAcquisitionThreads(); }
  bool AscbdLiveRunning() const override { return AscbdLiveReaderRunning(); }
  bool AbcLiveRunning() const override { return AbcLiveReaderRunning(); }
  bool AscbdPlaybackRunning() const override { return SsdReadThreadRunning(); }
};

// What another program had run control do, or why not.
void LogRemoteCommand(const char* command) { RunLogWrite("\n%-25s Command port: %s", LogTimeNow().text, command); }
void LogDroppedRemoteCommand(const char* command, const char* reason) {
  RunLogWrite("\n%-25s Command port: %s dropped, %s", LogTimeNow().text, command, reason);
}

void ShowRecordRefusal(const char* text) {
  AppDialogs().MessageBox(text, "ASCB Corvexanth", DialogButtons::Ok, DialogIcon::Error);
}

// Remote commands wait while a recording is being started, and are taken again however the start ends.
class RemoteCommandsPaused {
 public:
  explicit RemoteCommandsPaused(std::atomic<bool>& ready) : ready_(ready) { ready_ = false; }
  ~RemoteCommandsPaused() { ready_ = true; }
  RemoteCommandsPaused(const RemoteCommandsPaused&) = delete;
  RemoteCommandsPaused& operator=(const RemoteCommandsPaused&) = delete;

 private:
  std::atomic<bool>& ready_;
};

// Waits on the user-interface thread with the windows live; a plain sleep where there is no such thread.
bool WaitWithWindowsLive(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (UiDispatcher* ui = AppDispatcher(); ui && ui->IsUiThread()) return ui->RunEventsUntil(done, limit);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Closes the segment being played and opens the one of the entry at its offset; the caller holds
// "ProtectSsdFile". False, with no file open, when the entry, the file or the offset cannot be had.
bool OpenPositionLocked(int position) {
  PlaybackFileHandle.Close();
  const std::optional<PlaybackPositionEntry> entry =
      position < 0 ? std::nullopt : PlaybackPositions.Find(static_cast<std::uint32_t>(position));
  if (!entry) return false;
  const std::string path = PlaybackSegmentPath(entry->Segment);
  Playback.PlaybackSegment = entry->Segment;
  Playback.PlaybackFileName.Store(path);
  if (PlaybackFileHandle.Open(path) != 0 || !PlaybackFileHandle.Seek(entry->FileOffset)) {
    PlaybackFileHandle.Close();
    return false;
  }
  return true;
}

}  // namespace

AcquisitionReaders& EngineReaders() {
  static ThreadReaders readers;
  return readers;
}

std::string PlaybackPositionText(std::uint32_t irigHigh, std::uint32_t irigLow, std::uint32_t frameNumber) {
  return FormatText("(%03X:%02X:%02X:%02X    ASCB Frame: %08X)", irigHigh >> 16, (irigHigh >> 8) & 0xFF,
                    irigHigh & 0xFF, irigLow >> 24, frameNumber);
}

RunControlCore::RunControlCore(RunControlView& view, std::atomic<bool>& remoteCommandsReady,
                               AcquisitionReaders& readers, ReaderHooks hooks)
    : view_(view), remoteCommandsReady_(remoteCommandsReady), readers_(readers), hooks_(std::move(hooks)) {
  AscbdRecording.OnClosed([this] { RecordingClosed(); });
}

RunControlCore::~RunControlCore() { AscbdRecording.OnClosed(nullptr); }

void RunControlCore::StartPlayBtnClick() {
  RunControl.DisplayStopped = 0;
  RunControl.DisplayPaused = false;
}

void RunControlCore::PauseBtnClick() {
  const bool resume = RunControl.DisplayPaused;
  RunControl.DisplayStopped = resume ? 0 : 1;
  RunControl.DisplayPaused = !resume;
}

void RunControlCore::StopBtnClick() {
  // The recorder clears RecordingActive and closes the file under its own lock, so a frame being
  // appended either reaches the file before it closes or is not written at all.
  AscbdRecording.Stop();
  if (RunControl.CsvCaptureActive) CSVFileBtnClick();
  RunControl.DisplayStopped = 1;
  view_.SetRecordTimeLeftText(kNoRecordTimeLeftText);
  view_.ShowRecordButtons(false);
  view_.EnableRecordButton(!AscbdRecording.Closing());
}

void RunControlCore::StopAcquisitionThreads() {
  StopBtnClick();
  readers_.StopAll();
}

void RunControlCore::ASCBDSetupClick() {
  if (MapEditing.MapModifiedFlag &&
      AskAboutUnsavedMap("Save MAP editor before reconfiguring?") == UnsavedMapAnswer::Stop) {
    return;
  }
  ReceiveSetupDialog* setup = ReceiveSetup();
  if (!setup) return;
  setup->LoadFormFromSettings(false);
  setup->SetFullSetup(true);
  setupOpen_ = true;
  const ModalResult result = setup->ShowModal();
  setupOpen_ = false;
  if (result != ModalResult::Ok) return;
  readers_.Start(LastSettings.AcquisitionMode, hooks_);
  view_.ScrollGridToFirstRow();
}

std::string RunControlCore::RemoteStartBlocker() const {
  if (setupOpen_) return "the receive set-up is open";
  // The start's Config OK would run its uploads and restart the reader beside that step.
  if (const char* step = ExclusiveFtpStep::RunningStep()) return std::string(step) + " is running";
  return {};
}

int RunControlCore::RemoteStartLive() {
  if (const std::string blocker = RemoteStartBlocker(); !blocker.empty()) {
    LogDroppedRemoteCommand("start live reception", blocker.c_str());
    return -1;
  }
  if (MapEditing.MapModifiedFlag) {
    LogDroppedRemoteCommand("start live reception", "the channel map has unsaved edits");
    return -1;
  }
  ReceiveSetupDialog* setup = ReceiveSetup();
  if (!setup) return -1;
  LogRemoteCommand("start live reception");
  setup->LoadFormFromSettings(false);
  setup->SetFullSetup(true);
  if (!setup->ConfigOkLive()) return -1;
  // A close taken meanwhile ends the program: nothing more is started then.
  WaitWithWindowsLive([this] { return !remoteCommandsReady_; }, kRemoteStartSettle);
  if (!remoteCommandsReady_) return -1;
  readers_.Start(LastSettings.AcquisitionMode, hooks_);
  view_.ScrollGridToFirstRow();
  return 0;
}

void RunControlCore::RemoteStartRecording() {
  if (const std::string blocker = RemoteStartBlocker(); !blocker.empty()) {
    LogDroppedRemoteCommand("start recording", blocker.c_str());
    return;
  }
  LogRemoteCommand("start recording");
  if (!readers_.AscbdLiveRunning() && !readers_.AbcLiveRunning() && RemoteStartLive() != 0) return;
  // The adapter's kind comes with its status, which the refresh reads on this thread: it must go on.
  WaitWithWindowsLive(
      [this] { return AdapterLink.SelectedAdapterAscbKind != kAscbKindNone || !remoteCommandsReady_; },
      kRemoteStatusWait);
  if (!remoteCommandsReady_) return;
  RecordFrameBtnClick();
}

void RunControlCore::RecordFrameBtnClick() {
  if (RunControl.RecordingActive) return;
  if (AscbdRecording.Closing()) {
    if (!startWhenClosed_) RunLogWrite("\n%-25s Recording: starts once the last recording is closed", LogTimeNow().text);
    startWhenClosed_ = true;
    return;
  }
  if (!readers_.AscbdLiveRunning() && !readers_.AbcLiveRunning()) {
    ShowRecordRefusal("   No ASCB data to record");
    return;
  }
  const RemoteCommandsPaused paused(remoteCommandsReady_);
  const std::int32_t mode = LastSettings.AcquisitionMode;
  if (mode == kModeAscbDPlayback || mode == kModeAbcPlayback) {
    ShowRecordRefusal("   Cannot record data this is being played back");
    return;
  }
  const std::int32_t kind = AdapterLink.SelectedAdapterAscbKind;
  if (kind == kAscbKindNone) {
    ShowRecordRefusal("   Cannot record data Unknown ASCB Version");
    return;
  }
  // A reader and an adapter of different kinds record nothing, without a message.
  if (kind == kAscbKindD && mode == kModeAscbDLive) StartRecording(true);
  if (kind == kAscbKindAbc && mode == kModeAbcLive) StartRecording(false);
}

void RunControlCore::StartRecording(bool ascbd) {
  ascbd ? ComputeAscbdRecordTimeLeft() : ComputeAbcRecordTimeLeft();
  const RecordingStart started = ascbd ? AscbdRecording.Start() : AscbdRecording.StartAbc();
  if (started == RecordingStart::OpenFailed) {
    AppDialogs().MessageBox("Unable to open specified recording file", "Corvexanth ASCB", DialogButtons::Ok,
                            DialogIcon::Error);
    return;
  }
  // A failed header write has told the operator itself.
  if (started != RecordingStart::Started) return;
  view_.ShowRecordButtons(true);
  const std::uint64_t seconds = RunControl.RecordTimeLeftSeconds;
  if (seconds < std::uint64_t{LastSettings.FileLimitMinutes} * 60) {
    AppDialogs().MessageBox(FormatText("Free media can record only %d minutes of data\n", static_cast<int>(seconds / 60)),
                            "Corvexanth ASCB", DialogButtons::Ok, DialogIcon::Warning);
  }
}

void RunControlCore::StopRecFrameBtnClick() {
  RunControl.RecordTimeLeftSeconds = 0;
  view_.SetRecordTimeLeftText(kNoRecordTimeLeftText);
  AscbdRecording.Stop();
  view_.ShowRecordButtons(false);
  view_.EnableRecordButton(!AscbdRecording.Closing());
}

void RunControlCore::RecordingClosed() {
  const bool closing = AscbdRecording.Closing();
  view_.EnableRecordButton(!closing);
  if (!RunControl.RecordingActive) {
    RunControl.RecordTimeLeftSeconds = 0;
    view_.SetRecordTimeLeftText(kNoRecordTimeLeftText);
    view_.ShowRecordButtons(false);
  }
  if (closing || !startWhenClosed_) return;
  startWhenClosed_ = false;
  RecordFrameBtnClick();
}

void RunControlCore::CSVFileBtnClick() {
  if (RunControl.CsvCaptureActive) {
    if (StopCsvCapture()) view_.SetCsvButtonCaption(kCreateCsvCaption);
    return;
  }
  if (StartCsvCapture() == CsvStartResult::Started) view_.SetCsvButtonCaption(kStopCsvCaption);
}

void RunControlCore::CsvCaptureEnded() {
  if (!RunControl.CsvCaptureActive) view_.SetCsvButtonCaption(kCreateCsvCaption);
}

void RunControlCore::PlaybackTrackBarChange(int position) {
  if (position < 0) return;
  const std::optional<PlaybackPositionEntry> entry = PlaybackPositions.Find(static_cast<std::uint32_t>(position));
  if (entry) view_.SetPlaybackTimeText(PlaybackPositionText(entry->IrigHigh, entry->IrigLow, entry->FrameNumber));
}

void RunControlCore::PlaybackTrackBarEnter() { Playback.TrackBarFollowsPlayback = false; }

bool RunControlCore::PlaybackGoButtonClick() {
  const int wasStopped = RunControl.DisplayStopped;
  const bool wasOpen = Playback.PlaybackOpen;
  Playback.PlaybackOpen = false;
  RunControl.DisplayStopped = 1;
  const bool playing = readers_.AscbdPlaybackRunning();
  // The reader finishes the frame it is on before the file changes under it.
  if (playing) std::this_thread::sleep_for(kPlaybackBetweenFrames);
  const int position = view_.TrackBarValue();
  bool positioned = false;
  {
    MutexLock lock("ProtectSsdFile", kPlaybackFileWait);
    positioned = lock && OpenPositionLocked(position);
    if (positioned) {
      Playback.TrackBarPosition = static_cast<std::uint32_t>(position);
      Playback.TrackBarFollowsPlayback = true;
      Playback.PlaybackOpen = playing || wasOpen;
      RunControl.DisplayStopped = playing ? 0 : wasStopped;
    }
  }
  if (!positioned) {
    AppDialogs().MessageBox("Error seeking to specified file position.", "Corvexanth", DialogButtons::Ok,
                            DialogIcon::Error);
    return false;
  }
  view_.ShowPlaybackTimeAndGo(false);
  return true;
}

}  // namespace cvx
