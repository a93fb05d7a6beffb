// The run-control, playback and frame state that the main window sets and the readers, the formatter,
// the display refresh and the status sender read. The open files themselves belong to their modules
// (recording, CSV capture, playback reader).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Guarded.h"

namespace cvx {

struct RunControlState {
  // While 1 the repaint writes no cells and the playback readers do not advance.
  std::atomic<int> DisplayStopped{1};
  std::atomic<bool> DisplayPaused{false};
  std::atomic<bool> RecordingActive{false};
  // Full path of the segment being written, and the same without its ".01".
  Guarded<std::string> RecordingFileName;
  Guarded<std::string> RecordingBaseName;
  std::atomic<int> RecordingSegment{0};
  // Bytes in the current ASCB-D segment, header and registry image included.
  std::atomic<std::uint64_t> RecordedByteCount{0};
  std::atomic<std::uint32_t> AbcRecordCounter{0};
  // Frames the recording started by the last Record could not take (its writer had fallen behind by
  // more than its ring holds); shown beside the file name.
  std::atomic<std::uint32_t> RecordingDroppedFrames{0};
  std::atomic<bool> StatusErrorLogArmed{false};
  std::atomic<std::uint64_t> RecordTimeLeftSeconds{0};
  // Set and cleared under "MappedParametersMutex".
  std::atomic<bool> CsvCaptureActive{false};
  std::atomic<bool> AcquisitionReady{false};
  // Result of the last registry file load: -1 failed, 0 before any.
  std::atomic<int> RegistryLoadResult{0};
  // The recording file itself belongs to the recording module, which keeps this flag with it: set while
  // a segment is open for writing (`RecordingFile` not null).
  std::atomic<bool> RecordingFileOpen{false};
  // Set from the creation of the live ASCB-D reader thread until it is deleted.
  std::atomic<bool> AscbdLiveReaderExists{false};
  // Datagrams the live ASCB-D reader has accepted; counts on for the life of the process.
  std::atomic<std::uint32_t> AscbdDatagramCount{0};
  // The adapter chosen at the receive set-up's OK (host byte order); while it is not 0 the live ASCB-D
  // reader takes frames from that address only.
  std::atomic<std::uint32_t> SelectedAdapterAddress{0};
};

struct PlaybackState {
  std::atomic<bool> PlaybackOpen{false};
  std::atomic<std::uint32_t> PlaybackSegment{0};
  std::atomic<std::uint32_t> PlaybackFirstSegment{0};
  Guarded<std::string> PlaybackFileName;
  // The file the recording was opened from: its first segment, "X.1" as well as "X.01".
  Guarded<std::string> PlaybackFirstFileName;
  std::atomic<bool> RecordedRegistryIs5Mb{false};
  std::atomic<bool> PlaybackRecordsPrefixed{false};
  std::atomic<bool> PlaybackShortRecords{false};
  std::atomic<bool> PlaybackMaxRecords{false};
  // The first segment being played begins with the 4,096-byte header and the registry image; decided
  // when the recording is opened and used for every reopen of that segment.
  std::atomic<bool> PlaybackHasHeader{false};
  // Frames played since the recording was opened; every 80th moves the track bar one step.
  std::atomic<std::uint32_t> PlaybackFrameCount{0};
  // The track bar's position in the playback position table (one step per 80 frames), and whether the
  // bar follows playback rather than the operator's hand.
  std::atomic<std::uint32_t> TrackBarPosition{0};
  std::atomic<bool> TrackBarFollowsPlayback{true};
};

struct FrameState {
  // Frame number of the last decoded ASCB-D frame, or the A/B/C ring slot.
  std::atomic<std::uint32_t> CurrentFrameNumber{0};
  // Shown and written to the CSV capture.
  std::atomic<std::uint32_t> DisplayFrameNumber{0};
  // IRIG time as BCD digits: high word day << 16 | hours << 8 | minutes, low word seconds << 24 | six
  // sub-second digits.
  std::atomic<std::uint64_t> LatestFrameIrig{0};
  // IRIG time of the last frame the ASCB-D playback reader played.
  std::atomic<std::uint64_t> PlaybackIrig{0};
  std::atomic<std::uint64_t> FormatterIrig{0};
  // When a live reader last took a frame of the selected adapter, or began to listen for one (steady
  // clock, nanoseconds since its epoch): the display tells a link that went silent by it.
  std::atomic<std::int64_t> LastLiveFrameTime{0};
};

extern RunControlState RunControl;
extern PlaybackState Playback;
extern FrameState Frames;

// Puts the three back as they are at program start (for tests and a new acquisition).
void ResetRunControlState();

// LastLiveFrameTime written and read as a time.
void NoteLiveFrame(std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());
std::chrono::steady_clock::time_point LastLiveFrame();

}  // namespace cvx
