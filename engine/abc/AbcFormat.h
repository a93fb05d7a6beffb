// ASCB-A/B/C frames as the adapters send them and as recordings keep them: the frame's IRIG words and
// message stream, the 2,064-byte recording record and its file limit, and the indexing of a frame's
// messages that live reception and playback share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/abc/AbcFrameRing.h"

namespace cvx {

using AbcFrame = std::span<const std::uint8_t, kAbcFrameBytes>;
using AbcLengthTable = std::array<std::int32_t, kAbcMessageIds>;

// The message lengths of the definition file loaded last, by message id (0 = unknown): what the channel
// map's "_ABC.cfg" export asks of its peer (ChannelMapPeers.abcMessages).
class AbcMessageLengths {
 public:
  virtual ~AbcMessageLengths() = default;
  virtual AbcLengthTable MessageLengths() const = 0;
};

// Every message of the stream is a flag, its label byte (the message id), the rest of the message and a
// closing flag; the next message follows the closing flag, and a 0 where a flag is due ends the stream.
inline constexpr std::uint8_t kAbcFlag = 0x7E;
inline constexpr std::size_t kAbcStreamBytes = kAbcFrameBytes - kAbcStreamStart;
// A message's length counts its label byte and what follows up to the closing flag; the longest one
// that fits the stream leaves room for its two flags only.
inline constexpr std::int32_t kAbcMostMessageLength = static_cast<std::int32_t>(kAbcStreamBytes) - 2;
// The definition gives no length for these ids from here on; they are 3 bytes long. Below it, an id
// without a length breaks the stream.
inline constexpr int kAbcFirstDefaultLengthId = 130;
inline constexpr std::int32_t kAbcDefaultLength = 3;

#pragma pack(push, 1)
struct AbcRecordHeader {
  // The selected adapter's four discrete inputs in bits 31..28; bit 0 set for a bus-1 frame.
  std::uint32_t SourceWord;
  std::uint32_t WriteTime;  // seconds since 1970
  // The recording's running record number, both buses counted together, 0 for the first.
  std::uint32_t RecordCounter;
  std::uint32_t FrameLength;
};
#pragma pack(pop)
static_assert(sizeof(AbcRecordHeader) == 16);
static_assert(offsetof(AbcRecordHeader, WriteTime) == 4);
static_assert(offsetof(AbcRecordHeader, RecordCounter) == 8);
static_assert(offsetof(AbcRecordHeader, FrameLength) == 12);

inline constexpr std::size_t kAbcRecordBytes = sizeof(AbcRecordHeader) + kAbcFrameBytes;

AbcRecordHeader MakeAbcRecordHeader(int bus, std::uint32_t discreteInputs, std::uint32_t counter,
                                    std::uint32_t writeTime);
// The bus a record's frame came from: bit 0 of its first word.
int AbcRecordBus(const AbcRecordHeader& header);

// The frame's IRIG time (bytes 0..15, four words with BCD in their low 16 bits: sub-second digits,
// seconds and two more sub-second digits, hours and minutes, day) as word 3 << 48 | .. | word 0.
std::uint64_t AbcFrameIrig(AbcFrame frame);

// The message index of a frame: the position of every message's label byte, counted from the stream
// start, by the lengths of the definition. A broken stream ends the walk; the messages found before the
// break stay indexed.
AbcMessagePositions IndexAbcFrameMessages(AbcFrame frame, const AbcLengthTable& lengths);

// One received or played frame into the ring of its bus at its slot, with its message index by the loaded
// definition's message lengths; returns the slot. The slot's words and positions are published together
// before the caller names the slot as current, so the formatter never mixes two frames.
int TakeAbcFrame(int bus, AbcFrame frame);

// Bytes a recording segment may hold before the file limit acts: minutes x records a minute x 2,064
// minus one record. Minutes below 1 count as 1.
inline constexpr std::uint32_t kAbcRecordsPerMinute = 4800;
std::uint64_t AbcRecordingLimitBytes(std::uint32_t minutes, std::uint32_t recordsPerMinute = kAbcRecordsPerMinute);

}  // namespace cvx
