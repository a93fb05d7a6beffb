// The ASCB-D recording being played: its file handle (64-bit positions), the opening of a recording for
// playback with the detection of its record layout, and the reopen of its first segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/ascbd/AscbdFormat.h"

namespace cvx {

class PlaybackFile {
 public:
  PlaybackFile() = default;
  ~PlaybackFile() { Close(); }
  PlaybackFile(const PlaybackFile&) = delete;
  PlaybackFile& operator=(const PlaybackFile&) = delete;

  // Opens the file for reading; 0, or the errno of the failure.
  int Open(const std::string& path);
  void Close();
  bool Valid() const { return fd_ >= 0; }
  // Reads up to count bytes and moves past them: the number read (fewer at the end of the file), or -1.
  std::int64_t Read(void* buffer, std::size_t count);
  // The same at an offset, leaving the position where it was.
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
  bool Seek(std::uint64_t offset);
  // The position, or -1.
  std::int64_t Position() const;
  // The file's size, or -1.
  std::int64_t Size() const;
  // Bytes read since the file was opened.
  std::uint64_t BytesRead() const { return bytesRead_; }

 private:
  // From the position (moving it) when offset is null, else at the offset.
  std::int64_t ReadFrom(const std::uint64_t* offset, void* buffer, std::size_t count);

  int fd_ = -1;
  std::uint64_t bytesRead_ = 0;
};

// The segment being played. Opened, read, moved and closed only under "ProtectSsdFile".
extern PlaybackFile PlaybackFileHandle;

// How the records of the recording being played are laid out, from the layout flags of Playback.
struct PlaybackRecordLayout {
  bool prefixed = false;
  AscbdRecordKind kind = AscbdRecordKind::Eascb;
  // Bytes from one record to the next: the record, with the adapter's prefix and trailer when prefixed.
  std::size_t Stride() const;
};
PlaybackRecordLayout CurrentPlaybackLayout();

// The main window's opening of a recording at the receive set-up's OK: names and segment numbers from the
// path, the file opened, and in ASCB-D playback the header, the recorded registry image (into the
// decoder's staging image when UseRecordedRegistry is set; refused later by the registry load when it is
// damaged) and the record layout. 0, or -1 after its message box.
int OpenRecordingForPlayback(const std::string& path);

// The record layout of the file from its position, into the layout flags of Playback; the position is
// kept. 0, or -1 when it cannot be told.
int DetectRecordingFrameSize(PlaybackFile& file);

// The file of a segment of the recording whose first file is firstPath: that file itself for the segment
// its extension numbers, else the base and ".%02d" of the segment (after "X.1" comes "X.02").
std::string SegmentFileOf(const std::string& firstPath, std::uint32_t segment);
// The same for the recording opened for playback (OpenRecordingForPlayback).
std::string PlaybackSegmentPath(std::uint32_t segment);

// The playback reader's reopen of the settings' playback file, past the header and registry image when
// withHeader; true when it is open and positioned.
bool OpenPlaybackFile(bool withHeader);

}  // namespace cvx
