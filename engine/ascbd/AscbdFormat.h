// ASCB-D frames as the adapters send them and as recordings keep them: the frame header, the five
// datagram layouts, the three record kinds, the recording file's header and its segment names, and the
// one placement of a frame's NIC data in the decoder's frame record that live reception and playback share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/ascbd/PddDecoder.h"

namespace cvx {

inline constexpr std::size_t kAscbdHeaderBytes = 512;
// Adapter-made records (and prefixed datagrams) carry this before the frame header, and records a
// trailer after the NIC data.
inline constexpr std::size_t kAscbdPrefixBytes = 32;
inline constexpr std::size_t kAscbdTrailerBytes = 2;
// The tag's place in the frame header; behind a prefix it lies at 64 of the datagram or record.
inline constexpr std::size_t kAscbdTagOffset = 32;
inline constexpr std::size_t kAscbdTagBytes = 8;
inline constexpr std::string_view kEascbTag = "eASCB   ";
inline constexpr std::string_view kEascbMaxTag = "eASCBMAX";

// Untagged frames carry two bus areas, each of this size, at 512 and 0x3200 of the datagram.
inline constexpr std::size_t kAscbdBusAreaBytes = 0x2F00;
inline constexpr std::size_t kAscbdBus1DatagramOffset = 0x3200;
inline constexpr std::uint32_t kPddBus1Offset = 0x6000;
// Where an eASCB-MAX frame's NIC data goes when its header names no usable offset.
inline constexpr std::uint32_t kDefaultMaxPddOffset = 0x1800;
inline constexpr std::uint32_t kMaxPddOffsetLimit = 0x4000;

#pragma pack(push, 1)
struct AscbdFrameHeader {
  std::uint32_t FrameNumber;
  std::uint32_t Word1;
  // eASCB-MAX: the PDD offset of the NIC data in the high 16 bits.
  std::uint32_t PddOffsetWord;
  std::uint32_t Word3;
  // BCD in the low 16 bits: four sub-second digits; seconds << 8 | two sub-second digits;
  // hours << 8 | minutes; day of year.
  std::uint32_t IrigWord0;
  std::uint32_t IrigWord1;
  std::uint32_t IrigWord2;
  std::uint32_t IrigWord3;
  char Tag[kAscbdTagBytes];
  std::uint8_t Unread40[472];
};
#pragma pack(pop)
static_assert(sizeof(AscbdFrameHeader) == kAscbdHeaderBytes);
static_assert(offsetof(AscbdFrameHeader, PddOffsetWord) == 8);
static_assert(offsetof(AscbdFrameHeader, IrigWord0) == 16);
static_assert(offsetof(AscbdFrameHeader, IrigWord3) == 28);
static_assert(offsetof(AscbdFrameHeader, Tag) == kAscbdTagOffset);

// How a frame record is laid out after its header: two bus areas back to back (0x6000-byte records),
// eASCB NIC data (0x6200) or eASCB-MAX NIC data (0x8200).
enum class AscbdRecordKind : std::uint8_t { Short, Eascb, Max };
std::size_t RecordBytes(AscbdRecordKind kind);

enum class AscbdLayout : std::uint8_t { Eascb, PrefixedEascb, EascbMax, PrefixedEascbMax, Untagged };

struct AscbdLayoutInfo {
  std::size_t prefix;  // bytes before the frame header
  AscbdRecordKind kind;
  // The shortest datagram that holds the whole frame; a shorter one is dropped.
  std::size_t minimumBytes;
};
AscbdLayoutInfo DescribeLayout(AscbdLayout layout);

// The layout of a received datagram, by its tags, first match: "eASCB   " at 32, "eASCB   " at 64,
// "eASCBMAX" at 32, no "eASCBMAX" at 64 (untagged), else prefixed eASCB-MAX.
AscbdLayout DetectFrameLayout(std::span<const std::uint8_t> datagram);

// Whether the bytes at offset are the tag (or its first characters); false where the bytes do not reach.
bool TagAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag);

// The frame header at offset (zero where the bytes do not reach).
AscbdFrameHeader ReadFrameHeader(std::span<const std::uint8_t> bytes, std::size_t offset);

// The IRIG time of a frame: word 3 << 48 | word 2 << 32 | word 1 << 16 | word 0, low 16 bits of each.
std::uint64_t FrameIrig(const AscbdFrameHeader& header);

// Where an eASCB-MAX frame's 0x8000 bytes of NIC data go in the decoder's frame record: the high 16 bits
// of header word 2 when they are 1..0x4000, else 0x1800. Live reception and playback both use it, so a
// recording decodes as it did when it was made.
std::uint32_t MaxPddOffset(const AscbdFrameHeader& header);

// The decoder's frame record of a frame record as a recording keeps it (header, then the NIC data as the
// kind says; RecordBytes(kind) bytes): zeroed, the frame number in word 0, the NIC data in place. The
// rest of the header is not copied, as live reception does not copy it either.
void FrameFromRecord(std::span<const std::uint8_t> record, AscbdRecordKind kind, PddFrameRecord& frame);
// The same for a received datagram at least DescribeLayout(layout).minimumBytes long. An untagged frame's
// 0x6000 bytes after the header go to 0x3000 whole (bus 0 at 0x3000, bus 1 at 0x6000), zero past the end
// of the datagram.
void FrameFromDatagram(std::span<const std::uint8_t> datagram, AscbdLayout layout, PddFrameRecord& frame);

// The recording record of a datagram, as at most two runs of its bytes: the header and the NIC data with
// the prefix removed, an untagged frame's two bus areas back to back.
struct RecordParts {
  std::span<const std::uint8_t> parts[2];
  std::size_t Bytes() const { return parts[0].size() + parts[1].size(); }
};
RecordParts RecordFromDatagram(std::span<const std::uint8_t> datagram, AscbdLayout layout);

// The recording file: a first segment ".01" begins with a 4,096-byte header and the registry image, then
// frame records; later segments hold frame records only.
inline constexpr std::size_t kRecordingHeaderBytes = 4096;
inline constexpr std::size_t kRecordedImage4Mb = 0x400000;
inline constexpr std::size_t kRecordedImage5Mb = 0x500000;
inline constexpr std::string_view kRecordedImage5MbMarker = "ESCPE5MB";

#pragma pack(push, 1)
struct AscbdRecordingHeader {
  std::uint32_t StartTime;  // seconds since 1970, UTC
  std::uint32_t Reserved4;
  char ImageMarker[9];  // "ESCPE5MB" and NUL when the image is 0x500000 bytes
  std::uint8_t Reserved17[kRecordingHeaderBytes - 17];
};
#pragma pack(pop)
static_assert(sizeof(AscbdRecordingHeader) == kRecordingHeaderBytes);
static_assert(offsetof(AscbdRecordingHeader, ImageMarker) == 8);

// Whether a registry of that byte length is stored as a 5 MiB image.
bool RegistryNeeds5MbImage(std::uint32_t byteLength);
std::size_t RecordedImageBytes(bool is5Mb);
std::uint64_t FirstRecordOffset(bool is5Mb);
// "ESCPE5MB" at byte 8 of the first bytes of a file.
bool HasImage5MbMarker(std::span<const std::uint8_t> fileStart);

// A path without its file name's extension (what follows the last '.' after the last '/'); the path
// itself when the file name has none.
std::string PathWithoutExtension(const std::string& path);
// The number the file name's extension begins with, or -1 when it has none or begins with no digit.
int PathSegmentNumber(const std::string& path);
// base + ".%02d" of the segment.
std::string SegmentPath(const std::string& base, std::uint32_t segment);

// Bytes a segment may hold before the file limit acts: minutes x frames a minute x the record length,
// plus 0x501000 for a first segment (or always, without segmenting), minus 0x8200. Minutes below 1 count
// as 1, so a limit never falls below the header of a new file.
inline constexpr std::uint32_t kAscbdFramesPerMinute = 4800;
std::uint64_t RecordingLimitBytes(std::uint32_t minutes, std::uint32_t framesPerMinute, std::size_t recordBytes,
                                  bool countsHeader);

}  // namespace cvx
