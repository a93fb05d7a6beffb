/*
 * Turns the engine's state into plain texts, colours and visibility flags, which the caller puts
 * on the controls. Each MainRepaintCore::Repaint builds the status strip first, because the grid's
 * stale flag and the choice to step the track bar are read from it. The track bar's follower keeps
 * its idle count and last position between repaints and shares Playback.TrackBarFollowsPlayback
 * with run control: it hands the bar back by setting that flag.
 */
#include "ui/main/MainRepaint.h"

#include <algorithm>
#include <string>

#include "engine/FormatText.h"
#include "engine/RunControl.h"
#include "engine/channels/Channelmap.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "engine/recording/Recording.h"

namespace cvx {

namespace {

constexpr std::uint32_t kRecordedTimeLevel = 5;
constexpr std::uint32_t kLockReportLevel = 2;
constexpr std::uint32_t kLockReportingFpga = 0x10301201;
constexpr std::uint8_t kTimeRecordedBit = 0x80;
constexpr std::uint8_t kIrigLockedBit = 0x02;
constexpr int kIdleRepaintsBeforeFollowing = 30;
constexpr std::uint64_t kBytesPerMegabyte = 1048576;
constexpr std::chrono::seconds kDeadLinkSilence{1};

Indicator Recorded() { return {"Recorded", IndicatorColour::Silver, true}; }

// The 64-bit value is cut into hex fields from the top: 0x0123040506ABCDEF reads
// 123:04:05:06.ABCDEF.
std::string IrigTimeText(std::uint64_t irig) {
  const auto high = static_cast<std::uint32_t>(irig >> 32);
  const auto low = static_cast<std::uint32_t>(irig);
  return FormatText(" IRIG Time: %03X:%02X:%02X:%02X.%06lX", high >> 16, (high >> 8) & 0xFF, high & 0xFF, low >> 24,
                    static_cast<unsigned long>(low & 0xFFFFFF));
}

// A recording that was stopped is closed in the background: the label says what is left to write, and
// then names the file closed, until the next recording starts.
Indicator ClosedFileLabel() {
  // Progress is asked first, so a file still being written hides the name of one closed before it.
  if (const std::optional<ClosingRecording> closing = AscbdRecording.ClosingProgress()) {
    return {ClosingRecordingText(*closing), {}, true};
  }
  if (const std::optional<ClosedFile> closed = AscbdRecording.LastClosed()) return {ClosedRecordingText(*closed), {}, true};
  return {};
}

Indicator FileLabel(const AcquisitionReaders& readers) {
  if (readers.AscbdPlaybackRunning()) return {"Current Playback File: " + Playback.PlaybackFileName.Load(), {}, true};
  const bool live = readers.AscbdLiveRunning() || readers.AbcLiveRunning();
  if (!live || !RunControl.RecordingActive) return ClosedFileLabel();
  // Whole megabytes, rounded down: 5000000 bytes show as 4 MB.
  std::string text = FormatText("Current Recording File: %s    (Position: %lld MB)",
                                RunControl.RecordingFileName.Load().c_str(),
                                static_cast<long long>(RunControl.RecordedByteCount / kBytesPerMegabyte));
  // Frames the disk could not keep up with are lost to the recording only; the operator sees how many.
  const std::uint32_t dropped = RunControl.RecordingDroppedFrames;
  if (dropped == 0) return {text, {}, true};
  return {text + FormatText("    (Frames not recorded: %u)", dropped), IndicatorColour::Red, true};
}

// The lock state of the adapter that sent the last frame; no adapter id, no state.
Indicator LiveIrigLock() {
  // Taken once, so the check and both look-ups below speak of the same adapter even if another
  // sends a frame meanwhile.
  const int id = AscbdLive.LastAscbdSourceId;
  if (!IsAdapterId(id)) return {};
  return IrigLockIndicator(AdapterLink.StatusSnapshot(id), AdapterLink.IsLive(id));
}

bool LinkDead(const AcquisitionReaders& readers, std::chrono::steady_clock::time_point now) {
  const bool live = readers.AscbdLiveRunning() || readers.AbcLiveRunning();
  // A silence of exactly 1 s already counts as dead; without a live reader it is never dead,
  // however old the last frame.
  return live && now - LastLiveFrame() >= kDeadLinkSilence;
}

bool AnyAdapterLive() {
  for (int id = kFirstAdapterId; id <= kLastAdapterId; ++id) {
    if (AdapterLink.IsLive(id)) return true;
  }
  return false;
}

}  // namespace

// The tests' order decides. Level 6 with the recorded bit gives Recorded, live or not; level 2
// without it gives nothing unless the FPGA version is kLockReportingFpga; level 3 goes on to
// Locked or Unlocked. An adapter that is not live then shows Unlocked whatever its lock bit says.
Indicator IrigLockIndicator(const AdapterStatusRecord& status, bool live) {
  if (status.SoftwareLevel > kRecordedTimeLevel && (status.LinkStreamFlags & kTimeRecordedBit)) return Recorded();
  if (status.FpgaConfigurationVersion != kLockReportingFpga && status.SoftwareLevel <= kLockReportLevel) return {};
  if (live && (status.ModeFlags & kIrigLockedBit)) return {"Locked", IndicatorColour::Lime, true};
  return {"Unlocked", IndicatorColour::Red, true};
}

StatusStripTexts ReadStatusStrip(const AcquisitionReaders& readers, std::chrono::steady_clock::time_point now) {
  StatusStripTexts strip;
  if (LinkDead(readers, now)) strip.dataLink = {"No ASCB data", IndicatorColour::Red, true};
  strip.errorTotal = FormatText("%llu", static_cast<unsigned long long>(ChannelMap.TotalStatusErrorCount.load()));
  strip.fileLabel = FileLabel(readers);
  strip.frameNumber = FormatText(" ASCB Frame Number: %X", Frames.DisplayFrameNumber.load());
  strip.irigTime = IrigTimeText(Frames.FormatterIrig);
  // With only the A/B/C reader running neither branch is taken, and the lock indicator stays
  // hidden.
  if (readers.AscbdPlaybackRunning()) {
    strip.irigLocked = Recorded();
    strip.playbackPosition = true;
  } else if (readers.AscbdLiveRunning()) {
    strip.irigLocked = LiveIrigLock();
  }
  strip.dtctr = {FormatText(" %08X ", AdapterLink.StatusPacketCounter.load()),
                 AnyAdapterLive() ? IndicatorColour::Lime : IndicatorColour::Red, true};
  strip.kestrelControl = FormatText("Kestrel: %3.3d ", static_cast<int>(AdapterLink.SelectedAdapterId.load()));
  return strip;
}

TrackBarStep TrackBarFollower::Repaint(int barPosition, int maximum) {
  TrackBarStep step;
  if (Playback.TrackBarFollowsPlayback) {
    step.showTimeAndGo = false;
    // Held to the bar's range: position 500 with maximum 400 sets 400.
    const auto position = static_cast<int>(std::min<std::uint32_t>(Playback.TrackBarPosition, maximum));
    step.setPosition = position;
    barPosition = position;
    idleRepaints_ = 0;
  } else if (idleRepaints_ < kIdleRepaintsBeforeFollowing) {
    // A move restarts the count, so only 30 repaints in a row at one position hand the bar back to
    // playback.
    if (barPosition != lastPosition_) {
      step.showTimeAndGo = true;
      idleRepaints_ = 0;
    } else {
      ++idleRepaints_;
    }
    if (idleRepaints_ == kIdleRepaintsBeforeFollowing) {
      step.showTimeAndGo = false;
      Playback.TrackBarFollowsPlayback = true;
      step.focusIrigTime = true;
      ++idleRepaints_;
    }
  }
  // Kept on following repaints too, so that a bar just taken by the operator does not look moved
  // until it is.
  lastPosition_ = barPosition;
  return step;
}

MainRepaint MainRepaintCore::Repaint(const RepaintItems& items, int trackBarValue) {
  MainRepaint repaint;
  repaint.strip = ReadStatusStrip(readers_, now_());
  repaint.valuesStale = repaint.strip.dataLink.shown;
  repaint.trackBarMaximum = static_cast<int>(PlaybackPositions.TrackBarMaximum());
  if (repaint.strip.playbackPosition) repaint.trackBar = follower_.Repaint(trackBarValue, repaint.trackBarMaximum);
  if (items.onceASecond) {
    repaint.activeNics = items.activeNics;
    // An unset optional means the control keeps its text, so an empty time does not blank it.
    if (!items.recordTimeLeft.empty()) repaint.recordTimeLeft = items.recordTimeLeft;
    repaint.recordButtonsBack = items.recordingCompleted;
  }
  return repaint;
}

}  // namespace cvx
