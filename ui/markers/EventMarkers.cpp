/*
 * Builds the text of event marker lines, picks the file for each and appends them. The dialog's
 * path has two steps: an activation turns a snapshot of engine state into field texts, and the add
 * step later joins those texts into a line. The remote path reads the engine state and writes in a
 * single call, with its own line layout and choice of file. Both end in AppendMarkerLine, whose
 * result the dialog reports and the remote path drops.
 */
#include "ui/markers/EventMarkers.h"

#include "engine/FormatText.h"
#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/AscbdFormat.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "ui/CrLfTextFile.h"

namespace cvx {

MarkerMoment CurrentMarkerMoment() {
  MarkerMoment moment;
  moment.mode = LastSettings.AcquisitionMode;
  moment.recording = RunControl.RecordingActive;
  moment.recordingPath = FixedText(LastSettings.RecordingBasePath);
  moment.playbackPath = FixedText(LastSettings.PlaybackFilePath);
  moment.displayFrame = Frames.DisplayFrameNumber;
  moment.liveIrig = Frames.LatestFrameIrig;
  moment.playbackIrig = Frames.PlaybackIrig;
  return moment;
}

std::string MarkerFileFor(const std::string& path) { return PathWithoutExtension(path) + ".mrk"; }

std::string DialogMarkerFile(const MarkerMoment& moment, const std::string& shown) {
  std::string chosen;
  // Once a live recording stops, neither branch applies and the file shown before is kept, so
  // later markers still go beside that recording.
  if (moment.mode == kModeAscbDLive && moment.recording) {
    chosen = moment.recordingPath;
  } else if (moment.mode == kModeAscbDPlayback) {
    chosen = moment.playbackPath;
  }
  return chosen.empty() ? shown : MarkerFileFor(chosen);
}

std::string RemoteMarkerFile(const std::string& recordingBaseName, const std::string& recordingBasePath) {
  // The base name is used whole: "run.7" gives "run.7.mrk", whereas MarkerFileFor would take ".7"
  // for an extension and give "run.mrk".
  if (!recordingBaseName.empty()) return recordingBaseName + ".mrk";
  return recordingBasePath.empty() ? std::string() : MarkerFileFor(recordingBasePath);
}

std::string DialogFrameText(std::uint32_t frameNumber) { return FormatText("%8.8X", frameNumber); }

std::string DialogMarkerLine(const std::string& frame, const std::string& time, const std::string& comment) {
  return frame + ", " + time + ", " + comment + " \n";
}

std::string RemoteMarkerLine(std::uint32_t frameNumber, std::uint64_t packedIrig, const std::string& comment) {
  // Each packed digit fills four bits, so hexadecimal formatting prints it without conversion:
  // 0x0123101530123456 comes out as 123:10:15:30.123456.
  const auto digits = [&](int shift, std::uint64_t mask) {
    return static_cast<unsigned long long>((packedIrig >> shift) & mask);
  };
  return FormatText("%08X, %03llX:%02llX:%02llX:%02llX.%06llX, %s\n", frameNumber, digits(48, 0xFFFF), digits(40, 0xFF),
                    digits(32, 0xFF), digits(24, 0xFF), digits(0, 0xFFFFFF), comment.c_str());
}

bool AppendMarkerLine(const std::string& path, const std::string& line) {
  // An empty path fails before any file is touched. The negation means that a true result from
  // AppendToFile counts as failure.
  return !path.empty() && !AppendToFile(path, WithCrLf(line));
}

void EventMarkerCore::OnEventMarkerCreate(const MarkerMoment& moment) {
  fields_.frame = DialogFrameText(moment.displayFrame);
  // Both playback modes take the time of the frame played, but only the ASCB-D one has a file of
  // its own in DialogMarkerFile; in the other the previous file name passes through.
  const bool playback = moment.mode == kModeAscbDPlayback || moment.mode == kModeAbcPlayback;
  fields_.irig = PackedIrigDayTimeText(playback ? moment.playbackIrig : moment.liveIrig);
  fields_.file = DialogMarkerFile(moment, fields_.file);
}

bool EventMarkerCore::AddEventMarker() {
  const std::string comment = fields_.comment.empty() ? kNoDialogComment : fields_.comment;
  if (!AppendMarkerLine(fields_.file, DialogMarkerLine(fields_.frame, fields_.irig, comment))) {
    AppDialogs().MessageBox("Failed to open Event Marker file, No event added", "Corvexanth Software",
                            DialogButtons::Ok, DialogIcon::None);
    return false;
  }
  // Stored only after the line is written, so a failed add leaves an empty comment empty.
  fields_.comment = comment;
  return true;
}

void AddRemoteEventMarker(const std::string& comment, bool liveReaderExists) {
  if (!liveReaderExists) {
    AppDialogs().MessageBox("   No ASCB data, Event Marker Ignored", "ASCB Corvexanth", DialogButtons::Ok,
                            DialogIcon::Error);
    return;
  }
  const std::string file =
      RemoteMarkerFile(RunControl.RecordingBaseName.Load(), std::string(FixedText(LastSettings.RecordingBasePath)));
  // Frame and time are read as the command is handled, unlike the dialog's, which date from its
  // last activation.
  const std::string line = RemoteMarkerLine(Frames.CurrentFrameNumber, Frames.LatestFrameIrig,
                                            comment.empty() ? kNoRemoteComment : comment);
  // The command port answers no one, and a box for each marker of a peer's burst would bury the operator.
  (void)AppendMarkerLine(file, line);
}

}  // namespace cvx
