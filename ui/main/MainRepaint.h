// The display refresh's repaint of the tool bar and the status strip, without Qt: the texts, colours and
// visibility each control gets from the engine's state, the playback track bar's follow rule, and the
// dead link of live reception.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/adapter/AdapterTables.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "ui/main/RunControlCore.h"

namespace cvx {

enum class IndicatorColour { Normal, Silver, Lime, Red };

struct Indicator {
  std::string text;
  IndicatorColour colour = IndicatorColour::Normal;
  bool shown = false;
  bool operator==(const Indicator&) const = default;
};

// "Recorded" (silver), "Locked" (lime) or "Unlocked" (red), or hidden, by the adapter's status.
Indicator IrigLockIndicator(const AdapterStatusRecord& status, bool live);

struct StatusStripTexts {
  std::string errorTotal;  // TotStsErrCntEdit
  Indicator fileLabel;
  std::string frameNumber;
  std::string irigTime;
  Indicator irigLocked;
  // "No ASCB data" (red) while live reception has taken no frame for 1 s, else hidden.
  Indicator dataLink;
  // PlaybackPosLabel and PlaybackTrackBar; hidden, they take PlaybackTimeLabel and Go with them.
  bool playbackPosition = false;
  Indicator dtctr;
  std::string kestrelControl;
};

// From the engine's state as it is now.
StatusStripTexts ReadStatusStrip(const AcquisitionReaders& readers,
                                 std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

struct TrackBarStep {
  // PlaybackTimeLabel and Go shown or hidden; nothing: left as they are.
  std::optional<bool> showTimeAndGo;
  std::optional<int> setPosition;
  bool focusIrigTime = false;
};

// While the ASCB-D playback reader runs, the bar follows playback; once the operator takes it, the label
// and Go show while it moves and go, the bar following again, after 30 repaints (about 3 s) without.
class TrackBarFollower {
 public:
  // One repaint: barPosition is where the bar stands, maximum its range's end.
  TrackBarStep Repaint(int barPosition, int maximum);

 private:
  int idleRepaints_ = 0;
  int lastPosition_ = 0;
};

// Everything one repaint changes besides the grid.
struct MainRepaint {
  StatusStripTexts strip;
  int trackBarMaximum = 0;
  TrackBarStep trackBar;
  std::optional<std::string> activeNics;
  std::optional<std::string> recordTimeLeft;
  // The engine ended the recording for lack of space: Record ASCB comes back.
  bool recordButtonsBack = false;
  // The link is dead: the grid draws its value and status cells grey; their texts stay as they are.
  bool valuesStale = false;
};

class MainRepaintCore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit MainRepaintCore(const AcquisitionReaders& readers, Clock now = std::chrono::steady_clock::now)
      : readers_(readers), now_(std::move(now)) {}
  MainRepaint Repaint(const RepaintItems& items, int trackBarValue);

 private:
  const AcquisitionReaders& readers_;
  Clock now_;
  TrackBarFollower follower_;
};

}  // namespace cvx
