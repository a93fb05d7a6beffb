/*
 * Opens recordings for playback, works out how their records are laid out and reads them through
 * one file descriptor. Opening stores the path and segment numbers, looks for tags in the first
 * bytes to tell a record from a header, loads the recorded registry image if the settings ask for
 * it, and seeks to the first record, where the frame size is detected. The results go into the
 * flags of Playback, from which the layout and stride are derived later. The members of
 * PlaybackFile take no lock, so the functions that open PlaybackFileHandle hold "ProtectSsdFile"
 * around them.
 */
#include "engine/recording/PlaybackFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/PddDecoder.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "platform/RegularFile.h"

namespace cvx {

PlaybackFile PlaybackFileHandle;

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kFirstBytesRead = 128;
constexpr std::size_t kLayoutProbeOffset = 0x6000;
constexpr std::size_t kLayoutProbeBytes = 1024;

bool ReadExactly(PlaybackFile& file, void* buffer, std::size_t count) {
  return file.Read(buffer, count) == static_cast<std::int64_t>(count);
}

struct OpenResult {
  int code = -1;
  std::string message;  // shown once "ProtectSsdFile" is released
};

// Every refusal after the open passes through here, so that none leaves the handle open. With an
// empty message the caller returns -1 without showing a box.
OpenResult Refuse(std::string message) {
  PlaybackFileHandle.Close();
  return {-1, std::move(message)};
}

// The recorded registry image behind the header into the decoder's staging image; a file without the
// header carries none, and the staging image is left empty so that the registry load refuses it.
bool ReadRecordedRegistry(bool hasHeader, bool is5Mb) {
  std::uint8_t* staging = PddReceive.staging->bytes;
  // The whole staging image is cleared first, so that no bytes of an earlier load remain behind a
  // shorter recorded image.
  std::memset(staging, 0, kRegistryImageBytes);
  if (!hasHeader) return true;
  return PlaybackFileHandle.Seek(kRecordingHeaderBytes) &&
         ReadExactly(PlaybackFileHandle, staging, RecordedImageBytes(is5Mb));
}

OpenResult OpenRecordingLocked(const std::string& path) {
  PlaybackFileHandle.Close();
  RunControl.DisplayStopped = 1;
  const int number = PathSegmentNumber(path);
  // A path that gives no segment number counts as segment 1, which also lets the file have a
  // header in the test below.
  const std::uint32_t segment = number < 0 ? 1 : static_cast<std::uint32_t>(number);
  Playback.PlaybackSegment = segment;
  Playback.PlaybackFirstSegment = segment;
  Playback.PlaybackFileName.Store(path);
  Playback.PlaybackFirstFileName.Store(path);

  if (const int error = PlaybackFileHandle.Open(path); error != 0) return Refuse(OpenErrorText(error));
  // The other modes need only the open file: the tag, registry and frame size checks below are for
  // ASCB-D records.
  if (LastSettings.AcquisitionMode != kModeAscbDPlayback) return {0, {}};

  std::array<std::uint8_t, kFirstBytesRead> first{};
  if (!ReadExactly(PlaybackFileHandle, first.data(), first.size())) return Refuse("Invalid Recording File");
  const bool is5Mb = HasImage5MbMarker(first);
  Playback.RecordedRegistryIs5Mb = is5Mb;
  const bool tagAt32 = TagAt(first, kAscbdTagOffset, "eASCB");
  const bool tagAt64 = !tagAt32 && TagAt(first, kAscbdPrefixBytes + kAscbdTagOffset, "eASCB");
  // A tag at either place means that the file starts with a record. Without one, only segment 1 is
  // taken to start with a header; a later segment, such as 2, is read from offset 0.
  const bool hasHeader = !tagAt32 && !tagAt64 && segment == 1;
  Playback.PlaybackRecordsPrefixed = tagAt64;
  Playback.PlaybackHasHeader = hasHeader;

  if (LastSettings.UseRecordedRegistry && !ReadRecordedRegistry(hasHeader, is5Mb)) {
    return Refuse("Invalid Recording File");
  }
  // The detection works from the current position, so this seek has to come first. It also undoes
  // the movement of the reads above.
  if (!PlaybackFileHandle.Seek(hasHeader ? FirstRecordOffset(is5Mb) : 0)) return Refuse("");
  if (DetectRecordingFrameSize(PlaybackFileHandle) != 0) {
    return Refuse("Invalid Recording File. Unable to determine frame size.");
  }
  return {0, {}};
}

}  // namespace

int PlaybackFile::Open(const std::string& path) {
  Close();
  bytesRead_ = 0;
  int error = 0;
  fd_ = OpenRegularFile(path, error);
  return error;
}

void PlaybackFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

std::int64_t PlaybackFile::Read(void* buffer, std::size_t count) { return ReadFrom(nullptr, buffer, count); }

std::int64_t PlaybackFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  return ReadFrom(&offset, buffer, count);
}

// Repeats the call until count bytes are in, because one call may return fewer. With 600 bytes
// left and a count of 1024, the first call may give 600, the next gives 0 for the end of the file,
// and 600 is returned. An error gives -1 even after a partial read, whose bytes stay counted in
// bytesRead_.
std::int64_t PlaybackFile::ReadFrom(const std::uint64_t* offset, void* buffer, std::size_t count) {
  if (fd_ < 0) return -1;
  std::size_t done = 0;
  while (done < count) {
    std::uint8_t* into = static_cast<std::uint8_t*>(buffer) + done;
    const ssize_t n = offset ? ::pread(fd_, into, count - done, static_cast<off_t>(*offset + done))
                             : ::read(fd_, into, count - done);
    // A signal interrupted the call before it transferred anything, so the same request is simply
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    bytesRead_ += static_cast<std::uint64_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool PlaybackFile::Seek(std::uint64_t offset) {
  return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::int64_t PlaybackFile::Position() const { return fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR); }

std::int64_t PlaybackFile::Size() const {
  struct stat info {};
  return fd_ < 0 || ::fstat(fd_, &info) != 0 ? -1 : static_cast<std::int64_t>(info.st_size);
}

std::size_t PlaybackRecordLayout::Stride() const {
  return RecordBytes(kind) + (prefixed ? kAscbdPrefixBytes + kAscbdTrailerBytes : 0);
}

PlaybackRecordLayout CurrentPlaybackLayout() {
  PlaybackRecordLayout layout;
  layout.prefixed = Playback.PlaybackRecordsPrefixed;
  // The MAX flag is tested first and wins over the short one; with neither set the records are
  // plain eASCB.
  layout.kind = Playback.PlaybackMaxRecords     ? AscbdRecordKind::Max
                : Playback.PlaybackShortRecords ? AscbdRecordKind::Short
                                                : AscbdRecordKind::Eascb;
  return layout;
}

std::string SegmentFileOf(const std::string& firstPath, std::uint32_t segment) {
  const int first = PathSegmentNumber(firstPath);
  if (first >= 0 && static_cast<std::uint32_t>(first) == segment) return firstPath;
  return SegmentPath(PathWithoutExtension(firstPath), segment);
}

std::string PlaybackSegmentPath(std::uint32_t segment) {
  return SegmentFileOf(Playback.PlaybackFirstFileName.Load(), segment);
}

int OpenRecordingForPlayback(const std::string& path) {
  // These are dropped before the mutex is requested, so that a playback reader idles instead of
  // reading while the file is being exchanged.
  RunControl.AcquisitionReady = false;
  Playback.PlaybackOpen = false;
  Playback.PlaybackFrameCount = 0;
  OpenResult result;
  {
    MutexLock lock("ProtectSsdFile", 1000ms);
    if (!lock) return -1;
    result = OpenRecordingLocked(path);
    if (result.code == 0) {
      Playback.PlaybackOpen = true;
      Playback.PlaybackFrameCount = 0;
    }
  }
  // The box may stay up until the operator answers. Shown with the mutex held, it would make the
  // other users of the file run into their 1 s limit.
  if (!result.message.empty()) {
    AppDialogs().MessageBox(result.message, "Corvexanth", DialogButtons::Ok, DialogIcon::Error);
  }
  return result.code;
}

// Looks for a tag at the prefixed place first, then at the unprefixed one. A record with no known
// tag at either place is taken as short, and only an unprefixed eASCB tag needs a look at the
// following record.
int DetectRecordingFrameSize(PlaybackFile& file) {
  const std::int64_t position = file.Position();
  std::array<std::uint8_t, kAscbdHeaderBytes> first{};
  if (position < 0 || !ReadExactly(file, first.data(), first.size())) return -1;
  const auto start = static_cast<std::uint64_t>(position);
  bool prefixed = false;
  bool isShort = false;
  bool isMax = false;
  if (TagAt(first, kAscbdPrefixBytes + kAscbdTagOffset, kEascbTag)) {
    prefixed = true;
  } else if (TagAt(first, kAscbdPrefixBytes + kAscbdTagOffset, kEascbMaxTag)) {
    prefixed = isMax = true;
  } else if (TagAt(first, kAscbdTagOffset, kEascbMaxTag)) {
    isMax = true;
  } else if (!TagAt(first, kAscbdTagOffset, kEascbTag)) {
    isShort = true;
  } else {
    // Tagged eASCB frames are kept 0x6000 or 0x6200 bytes apart: the next record's tag tells which.
    std::array<std::uint8_t, kLayoutProbeBytes> next{};
    // The probe needs 1024 bytes from 0x6000 on, so such a file must reach 0x6400 bytes past the
    // start position; one that holds a single 0x6200 byte record is refused.
    if (!file.Seek(start + kLayoutProbeOffset) || !ReadExactly(file, next.data(), next.size())) return -1;
    // Records 0x6000 bytes apart have their next tag at the usual offset in the probe and are
    // played as short ones; at 0x6200 the tag lies 0x200 bytes further in.
    if (TagAt(next, kAscbdTagOffset, kEascbTag)) {
      isShort = true;
    } else if (!TagAt(next, RecordBytes(AscbdRecordKind::Eascb) - kLayoutProbeOffset + kAscbdTagOffset, kEascbTag)) {
      return -1;
    }
  }
  // The flags are stored only after this last step that can fail, so a refused file leaves the
  // earlier layout in place.
  if (!file.Seek(start)) return -1;
  Playback.PlaybackRecordsPrefixed = prefixed;
  Playback.PlaybackShortRecords = isShort;
  Playback.PlaybackMaxRecords = isMax;
  return 0;
}

bool OpenPlaybackFile(bool withHeader) {
  MutexLock lock("ProtectSsdFile", 1000ms);
  if (!lock) return false;
  const std::string path(FixedText(LastSettings.PlaybackFilePath));
  Playback.PlaybackFileName.Store(path);
  bool positioned = PlaybackFileHandle.Open(path) == 0;
  if (positioned && withHeader) {
    std::array<std::uint8_t, kRecordingHeaderBytes> header{};
    // The header is read only for its marker, which decides where the first record begins.
    positioned = ReadExactly(PlaybackFileHandle, header.data(), header.size());
    const bool is5Mb = HasImage5MbMarker(header);
    Playback.RecordedRegistryIs5Mb = is5Mb;
    positioned = positioned && PlaybackFileHandle.Seek(FirstRecordOffset(is5Mb));
  }
  // A failed open, header read or seek ends the same way: with PlaybackOpen false the reader idles
  // instead of playing from a wrong position.
  if (!positioned) {
    PlaybackFileHandle.Close();
    Playback.PlaybackOpen = false;
    return false;
  }
  Playback.PlaybackOpen = true;
  Frames.DisplayFrameNumber = 0;
  // A restart after segment 3 of a recording that began at 1 goes back to 1, so that the next
  // segment opened is 2 again.
  Playback.PlaybackSegment = Playback.PlaybackFirstSegment.load();
  return true;
}

}  // namespace cvx
