// Event markers: the lines that the operator's marker dialog and the command port's marker command append
// to a ".mrk" file beside a recording, the file each writes to, and the dialog's fields and buttons, which
// TEventMarkerForm binds to its controls.
#pragma once

#include <cstdint>
#include <string>

namespace cvx {

inline constexpr const char* kNoDialogComment = "No User Comment Entered";
inline constexpr const char* kNoRemoteComment = "No User Comment Added";

// What the dialog reads each time it becomes the active window.
struct MarkerMoment {
  std::int32_t mode = 0;  // AcquisitionMode
  bool recording = false;
  // The receive set-up's recording and playback paths as it applied them.
  std::string recordingPath;
  std::string playbackPath;
  std::uint32_t displayFrame = 0;
  // IRIG words packed as PackIrigWords packs them: the last frame received live, the frame played.
  std::uint64_t liveIrig = 0;
  std::uint64_t playbackIrig = 0;
};
MarkerMoment CurrentMarkerMoment();

// The path with its file name's extension replaced by ".mrk", or ".mrk" appended when it has none.
std::string MarkerFileFor(const std::string& path);
// The dialog's file after an activation: beside the recording path while ASCB-D live records, beside the
// playback path in ASCB-D playback, else (or for an empty path) the one shown before.
std::string DialogMarkerFile(const MarkerMoment& moment, const std::string& shown);
// The remote line's file: the current (or last) recording's base name + ".mrk"; before any recording of
// the run, the file the dialog uses while recording live from the set-up's recording path.
std::string RemoteMarkerFile(const std::string& recordingBaseName, const std::string& recordingBasePath);

// "%8.8X" of the frame number.
std::string DialogFrameText(std::uint32_t frameNumber);
// "<frame>, <time>, <comment> \n".
std::string DialogMarkerLine(const std::string& frame, const std::string& time, const std::string& comment);
// "%08X, %03llX:%02llX:%02llX:%02llX.%06llX, %s\n" of the frame number, the IRIG digits and the comment.
std::string RemoteMarkerLine(std::uint32_t frameNumber, std::uint64_t packedIrig, const std::string& comment);

// Appends the line to the file (made when missing), each LF written as CR LF; false when the file could not
// be opened or the line not written whole.
[[nodiscard]] bool AppendMarkerLine(const std::string& path, const std::string& line);

struct EventMarkerFields {
  std::string frame;
  std::string irig;
  std::string comment;
  std::string file;
};

// "Event Marker Add": the fields record the moment of the last activation, not of "Add Marker".
class EventMarkerCore {
 public:
  // OnEventMarkerCreate: frame, time and file from the moment; the comment stays.
  void OnEventMarkerCreate(const MarkerMoment& moment);
  // AddEventMarker: the dialog line appended; an empty comment field first gets the placeholder. False
  // after "Failed to open Event Marker file, No event added" (no file, or one that cannot be written).
  // The dialog closes either way.
  bool AddEventMarker();

  EventMarkerFields& Fields() { return fields_; }
  const EventMarkerFields& Fields() const { return fields_; }

 private:
  EventMarkerFields fields_;
};

// Command 5: the remote line of the last frame received live, while a live reader exists; else the box
// "   No ASCB data, Event Marker Ignored". A file that cannot be written loses the marker silently.
void AddRemoteEventMarker(const std::string& comment, bool liveReaderExists);

}  // namespace cvx
