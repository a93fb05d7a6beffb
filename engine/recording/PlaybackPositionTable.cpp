/*
 * Stores playback positions in a table of fixed capacity, where the count alone decides which
 * entries can be found, so entries left from an earlier build stay out of reach.
 */
#include "engine/recording/PlaybackPositionTable.h"

namespace cvx {

PlaybackPositionTable PlaybackPositions;

PlaybackPositionTable::PlaybackPositionTable() : entries_(kPlaybackPositionCapacity) {}

bool PlaybackPositionTable::Append(const PlaybackPositionEntry& entry) {
  if (count_ >= kPlaybackPositionCapacity) return false;
  entries_[count_++] = entry;
  return true;
}

std::optional<PlaybackPositionEntry> PlaybackPositionTable::Find(std::uint32_t position) const {
  if (position >= count_) return std::nullopt;
  return entries_[position];
}

}  // namespace cvx
