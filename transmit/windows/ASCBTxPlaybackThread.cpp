#include "transmit/windows/ASCBTxPlaybackThread.h"

#include <array>
#include <chrono>
#include <cstring>
#include <string_view>

#include "engine/RunLog.h"
#include "engine/adapter/AdapterTables.h"
#include "rxsetup/PlaybackPreparation.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPrefixedTagOffset = kAscbdPrefixBytes + kAscbdTagOffset;
// A tag followed by its zero byte, as the layout probes compare it.
constexpr std::string_view kEascbTagEnded("eASCB   \0", 9);
constexpr std::string_view kEascbMaxTagEnded("eASCBMAX\0", 9);
// Any of the tags, as the test for a recording header reads it.
constexpr std::string_view kAnyTag = "eASCB";
// Tagged eASCB records lie 0x6000 or 0x6200 bytes apart; the probe at 0x6000 tells which.
constexpr std::uint64_t kLayoutProbeOffset = 0x6000;
constexpr std::size_t kLayoutProbeBytes = 1024;
constexpr std::size_t kNextRecordTagOffset = kTxLayoutEascb - kLayoutProbeOffset + kAscbdTagOffset;
// A 0x6000-byte record: header and bus 0, then bus 1; each bus area is followed by 256 zero bytes on the wire.
constexpr std::size_t kShortFirstPart = kAscbdHeaderBytes + kAscbdBusAreaBytes;
constexpr std::size_t kBusAreaGap = 0x100;
constexpr std::uint64_t kCoarseSeekStep = 100;

template <std::size_t N>
bool ReadAt(PlaybackFile& file, std::uint64_t offset, std::array<std::uint8_t, N>& bytes) {
  return file.ReadAt(offset, bytes.data(), N) == static_cast<std::int64_t>(N);
}

std::uint64_t SizeOf(const PlaybackFile& file) {
  const std::int64_t size = file.Size();
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Untagged records carry nothing that names them: two valid IRIG times in order are the sign of a recording.
std::optional<TxPlaybackLayout> UntaggedLayout(PlaybackFile& file, std::uint64_t firstRecord) {
  const TxPlaybackLayout layout{kTxLayoutShort, firstRecord};
  const std::uint64_t size = SizeOf(file);
  const std::optional<std::uint64_t> first = TxRecordIrig(file, size, firstRecord, layout);
  const std::optional<std::uint64_t> second = TxRecordIrig(file, size, firstRecord + kTxLayoutShort, layout);
  if (!first || !second || !IsValidIrigTime(*first) || !IsValidIrigTime(*second) || *second < *first) {
    return std::nullopt;
  }
  return layout;
}

}  // namespace

std::size_t TxPlaybackLayout::FrameBytes() const {
  return code == kTxLayoutMax || code == kTxLayoutPrefixedMax ? kTxLayoutMax : kTxLayoutEascb;
}

int TxSegmentNumber(const std::string& path) {
  const int segment = PathSegmentNumber(path);
  return segment > 0 ? segment : -1;
}

std::optional<TxPlaybackLayout> DetectTxPlaybackLayout(PlaybackFile& file, int segment) {
  std::array<std::uint8_t, kAscbdHeaderBytes> first{};
  if (!ReadAt(file, 0, first)) return std::nullopt;
  if (TagAt(first, kPrefixedTagOffset, kEascbTag)) return TxPlaybackLayout{kTxLayoutPrefixedEascb, 0};
  if (TagAt(first, kPrefixedTagOffset, kEascbMaxTagEnded)) return TxPlaybackLayout{kTxLayoutPrefixedMax, 0};
  std::uint64_t firstRecord = 0;
  if (segment == 1 && !TagAt(first, kAscbdTagOffset, kAnyTag) && !TagAt(first, kPrefixedTagOffset, kAnyTag)) {
    firstRecord = FirstRecordOffset(HasImage5MbMarker(first));
    if (!ReadAt(file, firstRecord, first)) return std::nullopt;
  }
  if (TagAt(first, kAscbdTagOffset, kEascbMaxTag)) return TxPlaybackLayout{kTxLayoutMax, firstRecord};
  if (!TagAt(first, kAscbdTagOffset, kEascbTag)) return UntaggedLayout(file, firstRecord);
  std::array<std::uint8_t, kLayoutProbeBytes> next{};
  if (!ReadAt(file, firstRecord + kLayoutProbeOffset, next)) return std::nullopt;
  if (TagAt(next, kAscbdTagOffset, kEascbTagEnded)) return TxPlaybackLayout{kTxLayoutShort, firstRecord};
  if (TagAt(next, kNextRecordTagOffset, kEascbTagEnded)) return TxPlaybackLayout{kTxLayoutEascb, firstRecord};
  return std::nullopt;
}

std::optional<std::uint64_t> TxRecordIrig(PlaybackFile& file, std::uint64_t fileSize, std::uint64_t offset,
                                          const TxPlaybackLayout& layout) {
  if (offset > fileSize || fileSize - offset < layout.code) return std::nullopt;
  AscbdFrameHeader header{};
  if (file.ReadAt(offset + layout.HeaderOffset(), &header, sizeof header) != static_cast<std::int64_t>(sizeof header)) {
    return std::nullopt;
  }
  return FrameIrig(header);
}

std::span<const std::uint8_t> TxFrameFromRecord(std::span<const std::uint8_t> record, const TxPlaybackLayout& layout,
                                                std::span<std::uint8_t> scratch) {
  if (layout.Prefixed()) return record.subspan(kAscbdPrefixBytes, layout.FrameBytes());
  if (layout.code != kTxLayoutShort) return record.first(layout.code);
  std::uint8_t* out = scratch.data();
  std::memcpy(out, record.data(), kShortFirstPart);
  std::memset(out + kShortFirstPart, 0, kBusAreaGap);
  std::memcpy(out + kShortFirstPart + kBusAreaGap, record.data() + kShortFirstPart, kAscbdBusAreaBytes);
  std::memset(out + kShortFirstPart + kBusAreaGap + kAscbdBusAreaBytes, 0, kBusAreaGap);
  return scratch.first(kTxLayoutEascb);
}

ASCBTxPlaybackThread::ASCBTxPlaybackThread() : read_(kTxPlaybackBufferBytes), send_(kTxPlaybackBufferBytes) {
  SetPriority(ThreadPriority::AboveNormal);
}

ASCBTxPlaybackThread::~ASCBTxPlaybackThread() {
  Stop();
  if (Finished()) LogCounters();
}

void ASCBTxPlaybackThread::SetDestination(const std::string& address, std::uint16_t port, std::uint8_t adapterId) {
  address_ = address;
  port_ = port;
  adapterId_ = adapterId;
}

std::string ASCBTxPlaybackThread::SegmentFile(std::int32_t segment) const {
  return segment == firstSegment_ ? firstPath_ : SegmentPath(base_, static_cast<std::uint32_t>(segment));
}

bool ASCBTxPlaybackThread::OpenSegment(std::int32_t segment) {
  if (file_.Open(SegmentFile(segment)) != 0) return false;
  fileSize_ = SizeOf(file_);
  return true;
}

std::int32_t ASCBTxPlaybackThread::OpenFileSet(const std::string& path) {
  layout_ = {};
  file_.Close();
  segment_ = TxSegmentNumber(path);
  if (segment_ < 0) return -1;
  base_ = PathWithoutExtension(path);
  firstPath_ = path;
  firstSegment_ = segment_;
  if (!OpenSegment(segment_)) return -1;
  const std::optional<TxPlaybackLayout> layout = DetectTxPlaybackLayout(file_, segment_);
  if (!layout || !file_.Seek(layout->firstRecord)) {
    file_.Close();
    return -1;
  }
  layout_ = *layout;
  return 0;
}

std::int32_t ASCBTxPlaybackThread::SeekIrigTime(std::uint64_t target) {
  const std::int64_t entry = file_.Position();
  if (entry < 0) return -1;
  const auto start = static_cast<std::uint64_t>(entry);
  const std::optional<std::uint64_t> first = TxRecordIrig(file_, fileSize_, start, layout_);
  if (!first) return -1;
  if (*first > target) return file_.Seek(start) ? 0 : -1;
  bool lastSegment = true;
  const std::int32_t found = FindSegment(target, lastSegment);
  std::uint64_t position = start;
  if (found != segment_) {
    segment_ = found;
    if (!OpenSegment(found)) return -1;
    position = 0;
  }
  for (const std::uint64_t step : {kCoarseSeekStep, std::uint64_t{1}}) {
    const std::optional<std::uint64_t> remembered = SeekPass(position, step, target, step == 1 && lastSegment);
    if (!remembered) return -1;
    position = *remembered;
  }
  return file_.Seek(position) ? 0 : -1;
}

std::int32_t ASCBTxPlaybackThread::FindSegment(std::uint64_t target, bool& lastSegment) {
  std::int32_t found = segment_;
  lastSegment = true;
  for (std::int32_t next = segment_ + 1;; ++next) {
    PlaybackFile candidate;
    if (candidate.Open(SegmentFile(next)) != 0) return found;
    const std::optional<std::uint64_t> key = TxRecordIrig(candidate, SizeOf(candidate), 0, layout_);
    if (!key) return found;
    if (*key > target) {
      lastSegment = false;
      return found;
    }
    found = next;
  }
}

std::optional<std::uint64_t> ASCBTxPlaybackThread::SeekPass(std::uint64_t start, std::uint64_t step,
                                                            std::uint64_t target, bool failAtEnd) {
  std::uint64_t remembered = start;
  for (std::uint64_t position = start;; position += step * layout_.code) {
    const std::optional<std::uint64_t> key = TxRecordIrig(file_, fileSize_, position, layout_);
    if (!key) {
      if (position == start || failAtEnd) return std::nullopt;
      return remembered;
    }
    if (*key > target) return remembered;
    remembered = position;
  }
}

bool ASCBTxPlaybackThread::ReadRecord() {
  return file_.Read(read_.data(), layout_.code) == static_cast<std::int64_t>(layout_.code);
}

bool ASCBTxPlaybackThread::OpenNextSegment() {
  file_.Close();
  ++segment_;
  return OpenSegment(segment_);
}

void ASCBTxPlaybackThread::Execute() {
  while (!Terminated() && file_.Valid()) {
    if ((AdapterLink.StatusSnapshot(adapterId_).TransmitFlags & kTransmitBusyFlag) != 0) {
      ++counters_.BusyWaits;
      SleepFor(10ms);
      continue;
    }
    // A record cut short ends its segment; its bytes are never sent.
    if (!ReadRecord() && !(OpenNextSegment() && ReadRecord())) break;
    ++counters_.FramesRead;
    const std::span<const std::uint8_t> frame = TxFrameFromRecord({read_.data(), layout_.code}, layout_, send_);
    if (socket_.SendTo(address_, port_, frame.size(), frame.data()) < 0) {
      ++counters_.SendErrors;
    } else {
      ++counters_.FramesSent;
    }
    // The adapter's busy bit is the pacing; a late pass is never made up by a burst.
    SleepFor(8ms);
  }
  if (!Terminated() && finished_) Queue(finished_);
}

void ASCBTxPlaybackThread::LogCounters() const {
  const TxPlaybackCounters& c = counters_;
  RunLogWrite("\n%-25s ASCB-D transmit playback stopped: frames %u read, %u sent, %u send errors, %u busy waits; "
              "segment %d",
              LogTimeNow().text, c.FramesRead.load(), c.FramesSent.load(), c.SendErrors.load(), c.BusyWaits.load(),
              segment_.load());
}

}  // namespace cvx
