// The formatter benchmarks' fixture: a full map of 16,386 ASCB-D channels of mixed types whose values
// change at each flip of the read buffers, and the same texts made with plain snprintf in the display's
// printf formats, into a table of their own, with the same counting.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"

namespace cvx::bench {

inline constexpr std::int32_t kFormatterChannels = kChannelMapCapacity;

// The registry, the map and the grid, made once; false when the registry was refused.
bool FullFormatterMapLoaded();

struct PlainFormatter {
  std::unique_ptr<DisplayTextRow[]> rows = std::make_unique<DisplayTextRow[]>(kDisplayTableRows);
  std::vector<std::uint32_t> counters = std::vector<std::uint32_t>(kFormatterChannels, 0);

  void Pass();
  static void Integer(DisplayTextRow& row, std::uint32_t value, std::int32_t kind, bool isUnsigned);
};

PlainFormatter& Plain();

// Every status-error counter zero, the map's and the plain formatter's.
void ClearCounters();

// The display table's row r holds what the plain formatter made for it; false (with the two rows on
// standard error) when it does not.
bool SameRowTexts(std::int32_t r);

}  // namespace cvx::bench
