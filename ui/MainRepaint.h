// The display refresh's repaint of the tool bar and the status strip, without Qt: the texts, colours and
// visibility each control gets from the engine's state, and the playback track bar's follow rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/AdapterTables.h"
#include "engine/DisplayUpdateThread.h"
#include "ui/RunControlCore.h"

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
  // PlaybackPosLabel and PlaybackTrackBar; hidden, they take PlaybackTimeLabel and Go with them.
  bool playbackPosition = false;
  Indicator dtctr;
  std::string kestrelControl;
};

// From the engine's state as it is now.
StatusStripTexts ReadStatusStrip(const AcquisitionReaders& readers);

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
};

class MainRepaintCore {
 public:
  explicit MainRepaintCore(const AcquisitionReaders& readers) : readers_(readers) {}
  MainRepaint Repaint(const RepaintItems& items, int trackBarValue);

 private:
  const AcquisitionReaders& readers_;
  TrackBarFollower follower_;
};

}  // namespace cvx
