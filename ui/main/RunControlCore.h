// The main window's run control without Qt: display buttons, Setup and its reader, Record, CSV capture and
// the playback position; boxes go through the Dialogs service, controls through RunControlView.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/reception/AcquisitionThreads.h"

namespace cvx {

inline constexpr const char* kNoRecordTimeLeftText = "Record Time Left: HHH:MM:SS";
inline constexpr const char* kCreateCsvCaption = "Create CSV File";
inline constexpr const char* kStopCsvCaption = "Stop CSV File";

// The controls run control changes; the main window implements it.
class RunControlView {
 public:
  // recording: Stop Recording shown and Record ASCB hidden; else the other way round.
  virtual void ShowRecordButtons(bool recording) = 0;
  // Record ASCB can be pressed, or not: not while a stopped recording is still being closed.
  virtual void EnableRecordButton(bool enabled) = 0;
  virtual void SetRecordTimeLeftText(const std::string& text) = 0;
  virtual void SetCsvButtonCaption(const std::string& caption) = 0;
  virtual int TrackBarValue() const = 0;
  virtual void SetPlaybackTimeText(const std::string& text) = 0;
  // PlaybackTimeLabel and PlaybackGoButton together.
  virtual void ShowPlaybackTimeAndGo(bool shown) = 0;
  virtual void ScrollGridToFirstRow() = 0;

 protected:
  ~RunControlView() = default;
};

// The reader threads as run control sees them: the engine's (EngineReaders), or a stand-in in tests.
class AcquisitionReaders {
 public:
  virtual void Start(std::int32_t mode, const ReaderHooks& hooks) = 0;
  virtual void StopAll() = 0;
  virtual bool AscbdLiveRunning() const = 0;
  virtual bool AbcLiveRunning() const = 0;
  virtual bool AscbdPlaybackRunning() const = 0;

 protected:
  ~AcquisitionReaders() = default;
};
AcquisitionReaders& EngineReaders();

// The position's entry as the track bar's label shows it: "(DDD:HH:MM:SS    ASCB Frame: XXXXXXXX)".
std::string PlaybackPositionText(std::uint32_t irigHigh, std::uint32_t irigLow, std::uint32_t frameNumber);

// Everything here runs on the user-interface thread.
class RunControlCore {
 public:
  // hooks: what the readers started by the receive set-up call back.
  RunControlCore(RunControlView& view, std::atomic<bool>& remoteCommandsReady, AcquisitionReaders& readers,
                 ReaderHooks hooks);
  ~RunControlCore();
  RunControlCore(const RunControlCore&) = delete;
  RunControlCore& operator=(const RunControlCore&) = delete;

  void StartPlayBtnClick();
  void PauseBtnClick();
  // Display stopped; the recording ended (its file closed in the background) and the CSV capture ended;
  // the record buttons and label reset. No thread starts or stops.
  void StopBtnClick();
  // Stop, then every reader stopped and the playback file closed.
  void StopAcquisitionThreads();
  void ASCBDSetupClick();
  // Command 1 of the command port: the receive set-up loaded from the settings (its database kept) and
  // accepted live as its OK accepts it, then the reader of the mode; 0, or -1 when the set-up refused.
  // Dropped (-1) while the receive set-up is open, whose OK it would take from the operator, while an
  // adapter window's FTP step or media format wait runs (ExclusiveFtpStep), and while the channel map
  // has unsaved edits, which the set-up would reload over. One run-log line says it started or why it
  // was dropped (naming the FTP step that runs).
  int RemoteStartLive();
  // Command 2: live reception started first unless a live reader runs, then Record; nothing is recorded
  // when that start refused. Record waits, the windows live, up to 2 s for the selected adapter's first
  // status when its ASCB kind is not known yet. Dropped while the receive set-up is open or an adapter
  // window's FTP step runs. A run-log line as for command 1.
  void RemoteStartRecording();
  // Also the remote start. While a stopped recording is still being closed, the new one begins once the
  // close has ended, on its own new file.
  void RecordFrameBtnClick();
  // Never waits for the disk: the recording's writer closes its file in the background, meanwhile the
  // status strip says what is left and Record ASCB is disabled.
  void StopRecFrameBtnClick();
  // A close of a recording ended (after a stop, or by itself after a failed write): the record buttons
  // come back, and a start asked for meanwhile begins.
  void RecordingClosed();
  void CSVFileBtnClick();
  // A failed write ended the capture: the button offers a new one.
  void CsvCaptureEnded();
  void PlaybackTrackBarChange(int position);
  void PlaybackTrackBarEnter();
  // True when the recording is positioned at the track bar's entry; false after "Error seeking to
  // specified file position.", with the display stopped.
  bool PlaybackGoButtonClick();

  AcquisitionReaders& Readers() { return readers_; }

 private:
  // The recording kind the running reader and the selected adapter agree on, after the refusals.
  void StartRecording(bool ascbd);
  // Why the command port's starts are dropped now, for the run log; empty when they may run.
  std::string RemoteStartBlocker() const;

  RunControlView& view_;
  std::atomic<bool>& remoteCommandsReady_;
  AcquisitionReaders& readers_;
  ReaderHooks hooks_;
  // Set while Setup shows the receive set-up.
  bool setupOpen_ = false;
  // Record was asked for while the last recording was being closed.
  bool startWhenClosed_ = false;
};

}  // namespace cvx
