// Fuzz target: a recording file opened for ASCB-D playback as the receive set-up opens it (segment and
// header told from the name and the first bytes, the recorded registry image read, the record layout
// detected), then its first records played as the playback reader plays them, decoded through a small
// registry, and the reopen past the header a continuous playback makes.
//
// Input: one flags byte, then the file. Flags: 1 the file is a first segment (".01", else ".02"), 2 the
// recorded registry is used, 4 the file's first 4,096 bytes are its header and the rest follows the
// registry image area (a hole of zeros, so that a small input makes a whole first segment), 8 that area
// is 5 MiB (else 4 MiB).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/recording/PlaybackFile.h"
#include "platform/ByteRecord.h"
#include "tests/fuzz/FrameSupport.h"

namespace {

using namespace cvx;
using fuzz::Require;

constexpr std::uint8_t kFirstSegment = 1;
constexpr std::uint8_t kUseRecordedRegistry = 2;
constexpr std::uint8_t kWithImageArea = 4;
constexpr std::uint8_t kImage5Mb = 8;
// Enough to see the layout hold from one record to the next.
constexpr int kRecordsPlayed = 4;

void WriteRecording(const std::string& path, std::uint8_t flags, std::span<const std::uint8_t> file) {
  if (!(flags & kWithImageArea)) {
    fuzz::WriteScratchFile(path, file);
    return;
  }
  const std::span<const std::uint8_t> header = file.first(std::min(file.size(), kRecordingHeaderBytes));
  const fuzz::FilePiece pieces[] = {{0, header},
                                    {FirstRecordOffset(flags & kImage5Mb), file.subspan(header.size())}};
  fuzz::WriteScratchFile(path, pieces);
}

// What the playback reader does with each record: the record cut from its stride, its frame record made,
// decoded, and its IRIG time read. The first record of a run follows whatever was decoded before.
bool PlayNextRecord(std::vector<std::uint8_t>& stride, PddFrameRecord& frame, bool first) {
  const PlaybackRecordLayout layout = CurrentPlaybackLayout();
  stride.resize(layout.Stride());
  if (PlaybackFileHandle.Read(stride.data(), stride.size()) != static_cast<std::int64_t>(stride.size())) return false;
  const std::span<const std::uint8_t> record =
      std::span<const std::uint8_t>(stride).subspan(layout.prefixed ? kAscbdPrefixBytes : 0, RecordBytes(layout.kind));
  const AscbdFrameHeader header = ReadFrameHeader(record, 0);
  FrameFromRecord(record, layout.kind, frame);
  if (first) fuzz::StartFrameRun(frame.FrameNumber);
  DecodePddFrame(frame);
  FrameIrig(header);
  return true;
}

void PlayRecords(PddFrameRecord& frame) {
  static std::vector<std::uint8_t> stride;
  for (int i = 0; i < kRecordsPlayed; ++i) {
    if (!PlayNextRecord(stride, frame, i == 0)) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceDialogs();
  fuzz::LoadFuzzRegistry();
  LastSettings.AcquisitionMode = kModeAscbDPlayback;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFolder folder("playback_recording_fuzz");
  static const auto frame = std::make_unique<PddFrameRecord>();
  fuzz::InputCursor input({data, size});
  const std::uint8_t flags = input.TakeByte();
  const std::string path = folder.File(flags & kFirstSegment ? "recording.01" : "recording.02");
  WriteRecording(path, flags, input.Rest());
  LastSettings.UseRecordedRegistry = (flags & kUseRecordedRegistry) ? 1 : 0;
  if (OpenRecordingForPlayback(path) == 0) {
    Require(PlaybackFileHandle.Valid(), "an opened recording has its file open");
    PlayRecords(*frame);
    SetFixedText(LastSettings.PlaybackFilePath, path);
    if (OpenPlaybackFile(Playback.PlaybackHasHeader)) PlayRecords(*frame);
  }
  PlaybackFileHandle.Close();
  return 0;
}
