// The ASCB-A/B/C playback reader: plays the open A/B/C recording one record per 25 ms (or as fast as it
// can be read with fast playback): each frame into the ring of the bus its record names, indexed as live
// reception indexes it, then one formatter pass; through the segments, and round again with continuous
// playback, while the display runs.
#pragma once

#include <chrono>

#include "engine/recording/PlaybackReader.h"

namespace cvx {

inline constexpr std::chrono::milliseconds kSsdAbcFramePeriod{25};

class SsdABCReadThread final : public PlaybackReader {
 public:
  explicit SsdABCReadThread(PlaybackReaderHooks hooks);
  ~SsdABCReadThread() override;

 protected:
  std::size_t NextRecordBytes() override;
  bool PlayRecord(std::span<const std::uint8_t> record) override;
  // A/B/C recordings have no file header.
  bool RestartsPastHeader() const override { return false; }
};

}  // namespace cvx
