// The ASCB-D playback reader: plays the open recording one frame per 12 ms (or as fast as it can be read
// with fast playback) into the same decoder and formatter as live reception, through its segments, and
// round again with continuous playback, while the display runs.
#pragma once

#include <chrono>
#include <memory>

#include "engine/ascbd/PddDecoder.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackReader.h"

namespace cvx {

inline constexpr std::chrono::milliseconds kSsdFramePeriod{12};

class SsdReadThread final : public PlaybackReader {
 public:
  explicit SsdReadThread(PlaybackReaderHooks hooks);
  ~SsdReadThread() override;

 protected:
  std::size_t NextRecordBytes() override;
  bool PlayRecord(std::span<const std::uint8_t> record) override;
  bool RestartsPastHeader() const override;

 private:
  // The layout of the record being read, from the playback flags as the pass found them.
  PlaybackRecordLayout layout_;
  std::unique_ptr<PddFrameRecord> frame_;
};

}  // namespace cvx
