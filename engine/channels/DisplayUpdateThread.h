// The display refresh: runs the formatter in the live modes (about every 10 ms, or once per new frame
// while CSV capture runs at the frame rate), hands the repaint to the user-interface thread every 100 ms,
// does the once-a-second items (active timing NICs, record time left, the end of a recording when the
// disk is full) and serves the group view's single-step handshake.
//
// A formatter pass that could change nothing is left out: one runs for a new live frame, before each
// repaint (so an edited map or a loaded registry shows in it), and every 10 ms while CSV capture runs,
// the step mode is on or the map shows sources that change without frames (ARINC-429 labels, analog
// inputs, ARINC-717 values). With nothing to wait for the thread sleeps until the next repaint.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "platform/Event.h"
#include "platform/WorkerThread.h"

namespace cvx {

// The group view's single step: while StepModeActive is set, each pass signals StepDoneEvent and waits
// for StepGoEvent before the next. Created with the program; the main window's first activation has
// nothing more to make.
struct SingleStepState {
  std::atomic<bool> StepModeActive{false};
  Event StepGoEvent;
  Event StepDoneEvent;
};
extern SingleStepState SingleStep;

// What the repaint shows beyond the run-control state it reads itself.
struct RepaintItems {
  // The once-a-second items are filled in this repaint.
  bool onceASecond = false;
  std::string activeNics;
  // "Record Time Left: ..." while a recording runs; empty when none does.
  std::string recordTimeLeft;
  // No recording time was left: the recording has been ended (file closed, RecordingActive cleared,
  // the "Recording completed" box queued); the repaint puts the record buttons back.
  bool recordingCompleted = false;
};

struct DisplayRefreshHooks {
  // One formatter pass; called with "MappedParametersMutex" held.
  std::function<void()> FormatChannelValues;
  // The repaint (labels, grid copy, grid cells), run on the user-interface thread while the refresh
  // thread waits for it.
  std::function<void(const RepaintItems&)> UpdateChannelGrid;
};

// "Active Timing NICs:  %d   %d   %d   %d" of status bytes 84 to 87 of the selected adapter.
std::string ActiveTimingNicsText();
// The once-a-second items: the NIC text, and while recording the record time left, ending the recording
// when none is left.
RepaintItems OnceASecondItems();

class DisplayUpdateThread final : public WorkerThread {
 public:
  explicit DisplayUpdateThread(DisplayRefreshHooks hooks);
  ~DisplayUpdateThread() override;

 protected:
  void Execute() override;

 private:
  void Pass();
  // Passes wanted every 10 ms whatever the frames: each is a CSV row or a step, or the map shows sources
  // that change on their own.
  bool EveryPassWanted() const;
  bool FormatterPassDue() const;
  void FormatterPass();
  bool RepaintDue() const;
  void Repaint();
  void PaceAfter(bool playingBack, std::uint32_t frameNumber);

  DisplayRefreshHooks hooks_;
  std::chrono::steady_clock::time_point lastRepaint_{};
  std::chrono::steady_clock::time_point lastSecond_{};
  // The live frames taken when the last formatter pass ran.
  std::uint64_t framesFormatted_ = ~0ull;
  // Whether the map, as the last pass saw it, shows sources that change without frames.
  bool mapChangesWithoutFrames_ = false;
  std::uint64_t mapRevisionSeen_ = ~0ull;
  std::int32_t mapCountSeen_ = -1;
};

}  // namespace cvx
