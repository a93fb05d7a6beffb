// What the receive set-up reaches of the main window, without a window: run control's own core over
// stand-in readers, the track bar as numbers and the captions kept; the MAP reload is the main window's.
#pragma once

#include <atomic>
#include <string>

#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "platform/NamedMutex.h"
#include "tests/ui/RunControlFakes.h"
#include "ui/MainFormAccess.h"

namespace cvx::testing {

class FakeMainForm final : public MainFormAccess {
 public:
  QWidget* Widget() override { return nullptr; }
  bool IsCreateDone() const override { return true; }
  void RepaintVisibleGridRows() override {}
  void StopAcquisitionThreads() override {
    ++stops;
    core.StopAcquisitionThreads();
  }
  void StartPlayBtnClick() override { core.StartPlayBtnClick(); }
  bool PlaybackGoButtonClick() override { return core.PlaybackGoButtonClick(); }
  void SetPlaybackTrackBar(int maximum, int position) override {
    trackBarMaximum = maximum;
    view.trackBar = position;
  }
  void SetDisplayFontSize(int points) override { fontPoints = points; }
  void SetModeIndicatorCaption(const std::string& caption) override { modeCaption = caption; }
  void HideFrameAdvanceControls() override { frameAdvanceHidden = true; }
  MapLoadResult ReloadMapIntoGrid() override {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    const MapLoadResult result = LoadMapFileQuietly();
    if (result.Loaded()) {
      SortChannelMap();
      BuildChannelGrid();
    }
    return result;
  }

  FakeView view;
  FakeReaders readers;
  std::atomic<bool> remoteReady{true};
  RunControlCore core{view, remoteReady, readers, {}};
  int stops = 0;
  int trackBarMaximum = -1;
  int fontPoints = 0;
  std::string modeCaption;
  bool frameAdvanceHidden = false;
};

}  // namespace cvx::testing
