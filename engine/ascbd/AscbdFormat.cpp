/*
 * Converts ASCB-D frames between the datagram as received, the record a recording keeps and the
 * frame record the decoder reads. The tags choose a layout, and DescribeLayout gives the prefix,
 * record kind and shortest length the conversions rely on, so a caller must detect the layout and
 * check the length before converting. Both conversions to a frame record end in FillFrame. The
 * rest computes recording offsets, segment names and size limits; no state is kept between calls.
 */
#include "engine/ascbd/AscbdFormat.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/IrigTime.h"
#include "platform/ByteRecord.h"

namespace cvx {

namespace {

constexpr std::size_t kEascbNicBytes = 0x6000;
constexpr std::size_t kMaxNicBytes = 0x8000;
// The 4,096-byte file header and a 0x500000-byte image; a file with the smaller image gets the
// same allowance.
constexpr std::uint64_t kLimitHeaderAllowance = 0x501000;
constexpr std::uint64_t kLimitLastRecordAllowance = 0x8200;

std::uint8_t* FrameBytes(PddFrameRecord& frame) { return reinterpret_cast<std::uint8_t*>(&frame); }

struct Placement {
  std::size_t offset;
  const std::uint8_t* bytes;
  std::size_t count;
};

// The frame record holds the frame number and the placed data, every other byte zero, as if it had been
// cleared first; only the bytes between the placements are cleared, since the live reader fills a record
// for every frame. Placements come in rising order and end inside the record.
void FillFrame(const AscbdFrameHeader& header, std::initializer_list<Placement> placements, PddFrameRecord& frame) {
  std::uint8_t* bytes = FrameBytes(frame);
  // For a Short record the clearing covers 4..0x3000, 0x5F00..0x6000 and 0x8F00 to the end. The
  // first four bytes are skipped because the frame number is stored last.
  std::size_t cleared = sizeof frame.FrameNumber;
  for (const Placement& placement : placements) {
    if (placement.offset > cleared) std::memset(bytes + cleared, 0, placement.offset - cleared);
    cleared = std::max(cleared, placement.offset + placement.count);
  }
  std::memset(bytes + cleared, 0, sizeof frame - cleared);
  for (const Placement& placement : placements) std::memcpy(bytes + placement.offset, placement.bytes, placement.count);
  // An eASCB-MAX offset below 4 puts NIC data over word 0, which must still be the decoder's frame number.
  frame.FrameNumber = header.FrameNumber;
}

}  // namespace

std::size_t RecordBytes(AscbdRecordKind kind) {
  switch (kind) {
    case AscbdRecordKind::Short: return kAscbdHeaderBytes + 2 * kAscbdBusAreaBytes;
    case AscbdRecordKind::Eascb: return kAscbdHeaderBytes + kEascbNicBytes;
    case AscbdRecordKind::Max: return kAscbdHeaderBytes + kMaxNicBytes;
  }
  return 0;
}

AscbdLayoutInfo DescribeLayout(AscbdLayout layout) {
  switch (layout) {
    case AscbdLayout::Eascb: return {0, AscbdRecordKind::Eascb, RecordBytes(AscbdRecordKind::Eascb)};
    case AscbdLayout::PrefixedEascb:
      return {kAscbdPrefixBytes, AscbdRecordKind::Eascb, kAscbdPrefixBytes + RecordBytes(AscbdRecordKind::Eascb)};
    case AscbdLayout::EascbMax: return {0, AscbdRecordKind::Max, RecordBytes(AscbdRecordKind::Max)};
    case AscbdLayout::PrefixedEascbMax:
      return {kAscbdPrefixBytes, AscbdRecordKind::Max, kAscbdPrefixBytes + RecordBytes(AscbdRecordKind::Max)};
    // The bus areas lie 0x100 bytes apart in the datagram, so it needs 0x3200 + 0x2F00 = 0x6100
    // bytes although its record has only 0x6000.
    case AscbdLayout::Untagged: return {0, AscbdRecordKind::Short, kAscbdBus1DatagramOffset + kAscbdBusAreaBytes};
  }
  return {};
}

AscbdLayout DetectFrameLayout(std::span<const std::uint8_t> datagram) {
  constexpr std::size_t prefixedTag = kAscbdPrefixBytes + kAscbdTagOffset;
  // Bytes too few to hold a tag match none, so a short or empty datagram comes out as Untagged;
  // only a length check against minimumBytes rejects it.
  if (TagAt(datagram, kAscbdTagOffset, kEascbTag)) return AscbdLayout::Eascb;
  if (TagAt(datagram, prefixedTag, kEascbTag)) return AscbdLayout::PrefixedEascb;
  if (TagAt(datagram, kAscbdTagOffset, kEascbMaxTag)) return AscbdLayout::EascbMax;
  if (!TagAt(datagram, prefixedTag, kEascbMaxTag)) return AscbdLayout::Untagged;
  return AscbdLayout::PrefixedEascbMax;
}

bool TagAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
  const auto field = RecordReader(bytes).Bytes(offset, tag.size());
  return !field.empty() && std::memcmp(field.data(), tag.data(), tag.size()) == 0;
}

AscbdFrameHeader ReadFrameHeader(std::span<const std::uint8_t> bytes, std::size_t offset) {
  AscbdFrameHeader header{};
  RecordReader(bytes).Read(offset, header);
  return header;
}

std::uint64_t FrameIrig(const AscbdFrameHeader& header) {
  return PackIrigWords(header.IrigWord0, header.IrigWord1, header.IrigWord2, header.IrigWord3);
}

std::uint32_t MaxPddOffset(const AscbdFrameHeader& header) {
  // 0x20000000 gives 0x2000, while 0 and 0x40010000 (0x4001, past the limit) give 0x1800. Offsets
  // 1 to 3 pass, which is why FillFrame writes the frame number last.
  const std::uint32_t offset = header.PddOffsetWord >> 16;
  return offset >= 1 && offset <= kMaxPddOffsetLimit ? offset : kDefaultMaxPddOffset;
}

void FrameFromRecord(std::span<const std::uint8_t> record, AscbdRecordKind kind, PddFrameRecord& frame) {
  // The assert is compiled out under NDEBUG, so the length is the caller's duty: the copies below
  // do not check it.
  assert(record.size() >= RecordBytes(kind));
  const AscbdFrameHeader header = ReadFrameHeader(record, 0);
  const std::uint8_t* nic = record.data() + kAscbdHeaderBytes;
  switch (kind) {
    case AscbdRecordKind::Short:
      FillFrame(header,
                {{kPddNicDataOffset, nic, kAscbdBusAreaBytes},
                 {kPddBus1Offset, nic + kAscbdBusAreaBytes, kAscbdBusAreaBytes}},
                frame);
      break;
    case AscbdRecordKind::Eascb: FillFrame(header, {{kPddNicDataOffset, nic, kEascbNicBytes}}, frame); break;
    case AscbdRecordKind::Max: FillFrame(header, {{MaxPddOffset(header), nic, kMaxNicBytes}}, frame); break;
  }
}

void FrameFromDatagram(std::span<const std::uint8_t> datagram, AscbdLayout layout, PddFrameRecord& frame) {
  const AscbdLayoutInfo info = DescribeLayout(layout);
  assert(datagram.size() >= info.minimumBytes);
  if (layout != AscbdLayout::Untagged) {
    FrameFromRecord(datagram.subspan(info.prefix), info.kind, frame);
    return;
  }
  // One run takes both bus areas, since bus 1 starts 0x3000 bytes after bus 0 in the datagram and
  // in the frame record alike. The shortest datagram, 0x6100 bytes, gives 0x5F00.
  const std::size_t nic = std::min(kEascbNicBytes, datagram.size() - kAscbdHeaderBytes);
  FillFrame(ReadFrameHeader(datagram, 0), {{kPddNicDataOffset, datagram.data() + kAscbdHeaderBytes, nic}}, frame);
}

RecordParts RecordFromDatagram(std::span<const std::uint8_t> datagram, AscbdLayout layout) {
  const AscbdLayoutInfo info = DescribeLayout(layout);
  assert(datagram.size() >= info.minimumBytes);
  // The parts point into the datagram, so they last only as long as its buffer. A tagged frame is
  // one run with an empty second part; bytes past the record are left out.
  if (layout != AscbdLayout::Untagged) return {{datagram.subspan(info.prefix, RecordBytes(info.kind)), {}}};
  return {{datagram.first(kAscbdHeaderBytes + kAscbdBusAreaBytes),
           datagram.subspan(kAscbdBus1DatagramOffset, kAscbdBusAreaBytes)}};
}

// Widened first so that a length near 2^32 cannot wrap to a small sum. 0x3FFFFC still fits the 4
// MiB image, 0x3FFFFD does not.
bool RegistryNeeds5MbImage(std::uint32_t byteLength) { return std::uint64_t{byteLength} + 4 > kRecordedImage4Mb; }

std::size_t RecordedImageBytes(bool is5Mb) { return is5Mb ? kRecordedImage5Mb : kRecordedImage4Mb; }

std::uint64_t FirstRecordOffset(bool is5Mb) { return kRecordingHeaderBytes + RecordedImageBytes(is5Mb); }

bool HasImage5MbMarker(std::span<const std::uint8_t> fileStart) {
  return TagAt(fileStart, offsetof(AscbdRecordingHeader, ImageMarker), kRecordedImage5MbMarker);
}

namespace {
// The position of the '.' that starts the file name's extension, or npos.
std::size_t ExtensionDot(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot in a directory name is no extension: "/a.b/file" has none.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}
}  // namespace

std::string PathWithoutExtension(const std::string& path) {
  const std::size_t dot = ExtensionDot(path);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

int PathSegmentNumber(const std::string& path) {
  const std::size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) return -1;
  // The leading digits of the extension, as a scanf of "%d" reads them (".01" and ".01x" give 1).
  int number = 0;
  std::size_t digits = 0;
  // Nine digits at most keep the number within 999999999, so it cannot overflow an int; further
  // digits are ignored.
  for (std::size_t i = dot + 1; i < path.size() && digits < 9 && path[i] >= '0' && path[i] <= '9'; ++i, ++digits) {
    number = number * 10 + (path[i] - '0');
  }
  return digits == 0 ? -1 : number;
}

std::string SegmentPath(const std::string& base, std::uint32_t segment) {
  char extension[16];
  // Two digits are the least width, not the greatest: 1 gives ".01" and 100 gives ".100".
  std::snprintf(extension, sizeof extension, ".%02u", segment);
  return base + extension;
}

std::uint64_t RecordingLimitBytes(std::uint32_t minutes, std::uint32_t framesPerMinute, std::size_t recordBytes,
                                  bool countsHeader) {
  // One minute of 4,800 eASCB records of 25,088 bytes is 120,422,400 bytes; with the header
  // allowance and less 33,280 the limit is 125,636,096. Widening the first factor makes the
  // product 64-bit.
  const std::uint64_t frames = std::uint64_t{std::max(minutes, 1u)} * framesPerMinute;
  const std::uint64_t bytes = frames * recordBytes + (countsHeader ? kLimitHeaderAllowance : 0);
  // A small total gives 0 rather than wrapping round to a huge unsigned limit.
  return bytes > kLimitLastRecordAllowance ? bytes - kLimitLastRecordAllowance : 0;
}

}  // namespace cvx
