// Stand-ins for what run control drives, for the window tests: readers that only say which run, a view
// that keeps what it was told, and a receive set-up dialog that answers as told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/LastSettings.h"
#include "ui/main/ReceiveSetupLink.h"
#include "ui/main/RunControlCore.h"

namespace cvx::testing {

class FakeReaders final : public AcquisitionReaders {
 public:
  void Start(std::int32_t mode, const ReaderHooks& hooks) override {
    started.push_back(mode);
    lastHooks = hooks;
    if (startRuns && mode == kModeAscbDLive) ascbdLive = true;
    if (startRuns && mode == kModeAbcLive) abcLive = true;
  }
  void StopAll() override {
    ++stops;
    ascbdLive = abcLive = ascbdPlayback = false;
  }
  bool AscbdLiveRunning() const override { return ascbdLive; }
  bool AbcLiveRunning() const override { return abcLive; }
  bool AscbdPlaybackRunning() const override { return ascbdPlayback; }

  bool ascbdLive = false;
  bool abcLive = false;
  bool ascbdPlayback = false;
  // Start leaves the live reader of its mode running.
  bool startRuns = false;
  std::vector<std::int32_t> started;
  ReaderHooks lastHooks;
  int stops = 0;
};

class FakeView final : public RunControlView {
 public:
  void ShowRecordButtons(bool shown) override { recording = shown; }
  void EnableRecordButton(bool enabled) override { recordEnabled = enabled; }
  void SetRecordTimeLeftText(const std::string& text) override { recordTimeLeft = text; }
  void SetCsvButtonCaption(const std::string& caption) override { csvCaption = caption; }
  int TrackBarValue() const override { return trackBar; }
  void SetPlaybackTimeText(const std::string& text) override { playbackTime = text; }
  void ShowPlaybackTimeAndGo(bool shown) override { timeAndGoShown = shown; }
  void ScrollGridToFirstRow() override { ++scrolls; }

  bool recording = false;
  bool recordEnabled = true;
  std::string recordTimeLeft = "unset";
  std::string csvCaption = kCreateCsvCaption;
  int trackBar = 0;
  std::string playbackTime;
  bool timeAndGoShown = true;
  int scrolls = 0;
};

class FakeReceiveSetup final : public ReceiveSetupDialog {
 public:
  FakeReceiveSetup() { SetReceiveSetup(this); }
  ~FakeReceiveSetup() { SetReceiveSetup(nullptr); }
  void LoadFormFromSettings(bool reloadDatabase) override { calls.push_back(reloadDatabase ? "load+db" : "load"); }
  void SetFullSetup(bool fullSetup) override { calls.push_back(fullSetup ? "full" : "part"); }
  ModalResult ShowModal() override {
    calls.push_back("show");
    return onOk ? (onOk(), ModalResult::Ok) : result;
  }
  bool ConfigOkLive() override {
    calls.push_back("ok-live");
    if (onOkLive) return onOkLive();
    return liveAccepted;
  }

  ModalResult result = ModalResult::Cancel;
  // Run as the dialog's OK would, then Ok.
  std::function<void()> onOk;
  // What the remote start's OK answers: onOkLive's result when there is one, else liveAccepted.
  bool liveAccepted = true;
  std::function<bool()> onOkLive;
  std::vector<std::string> calls;
};

}  // namespace cvx::testing
