// The playback position table: one entry per second of an ASCB-D recording set up for playback, which
// gives the playback track bar its range and Go the segment and offset of each position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/ZeroedTable.h"

namespace cvx {

#pragma pack(push, 1)
struct PlaybackPositionEntry {
  // w1 << 16 | w0: BCD seconds in the top byte, six BCD sub-second digits below.
  std::uint32_t IrigLow;
  // w3 << 16 | w2: BCD day, hours, minutes.
  std::uint32_t IrigHigh;
  // Of the frame record (of its prefix, in prefixed recordings) within its segment file.
  std::uint64_t FileOffset;
  std::uint32_t Segment;
  std::uint32_t FrameNumber;
};
#pragma pack(pop)
static_assert(sizeof(PlaybackPositionEntry) == 24);
static_assert(offsetof(PlaybackPositionEntry, IrigHigh) == 4);
static_assert(offsetof(PlaybackPositionEntry, FileOffset) == 8);
static_assert(offsetof(PlaybackPositionEntry, Segment) == 16);
static_assert(offsetof(PlaybackPositionEntry, FrameNumber) == 20);

inline constexpr std::uint32_t kPlaybackPositionCapacity = 131072;

// Built and read on the user-interface thread only; the storage is reserved once and takes memory as the
// table fills. Only the first Count() entries are valid: a rebuild that finds fewer leaves none of an older table readable.
class PlaybackPositionTable {
 public:
  PlaybackPositionTable();

  void Clear() { count_ = 0; }
  // False, and nothing stored, once the table is full.
  bool Append(const PlaybackPositionEntry& entry);
  std::uint32_t Count() const { return count_; }
  // Entry p of the valid ones, nothing beyond them.
  std::optional<PlaybackPositionEntry> Find(std::uint32_t position) const;
  // The playback track bar's maximum: the last valid position, 0 for an empty table.
  std::uint32_t TrackBarMaximum() const { return count_ == 0 ? 0 : count_ - 1; }

 private:
  ZeroedArray<PlaybackPositionEntry> entries_;
  std::uint32_t count_ = 0;
};

extern PlaybackPositionTable PlaybackPositions;

}  // namespace cvx
