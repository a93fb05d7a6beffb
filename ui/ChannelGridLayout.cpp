#include "ui/ChannelGridLayout.h"

#include <algorithm>
#include <cmath>

namespace cvx {

namespace {

struct ColumnSize {
  int width;
  int limit;  // 0: no limit
};

constexpr int kChannelWidth = 50;
// Name, data type, units, value, parameter status, group status; the name's width is computed.
constexpr std::array<ColumnSize, 6> kOptionalSizes{{{0, 0}, {145, 195}, {80, 130}, {175, 225}, {75, 125},
                                                    {125, 175}}};
// The order in which spare pixels are handed out: name, data type, value, units, status, group status.
constexpr std::array<int, 6> kGrowthOrder{0, 1, 3, 2, 4, 5};

void HandOutSparePixels(const std::array<std::int32_t, 6>& columnNumbers, std::vector<int>& widths, int spare) {
  while (spare > 0) {
    bool anyGrew = false;
    for (const int kind : kGrowthOrder) {
      const int column = columnNumbers[static_cast<std::size_t>(kind)];
      if (column <= 0 || spare == 0) continue;
      const int limit = kOptionalSizes[static_cast<std::size_t>(kind)].limit;
      int& width = widths[static_cast<std::size_t>(column)];
      if (limit != 0 && width >= limit) continue;
      ++width;
      --spare;
      anyGrew = true;
    }
    if (!anyGrew) return;
  }
}

}  // namespace

std::vector<int> ChannelGridColumnWidths(const std::array<std::int32_t, 6>& columnNumbers, int horizontalRange,
                                         int gridWidth) {
  int columns = 1;
  for (const auto number : columnNumbers) columns = std::max(columns, number + 1);
  std::vector<int> widths(static_cast<std::size_t>(columns), 0);
  widths[0] = kChannelWidth;
  int sum = kChannelWidth;
  for (std::size_t kind = 1; kind < kOptionalSizes.size(); ++kind) {
    if (columnNumbers[kind] <= 0) continue;
    widths[static_cast<std::size_t>(columnNumbers[kind])] = kOptionalSizes[kind].width;
    sum += kOptionalSizes[kind].width;
  }
  if (columnNumbers[0] > 0) {
    const int name = static_cast<int>(std::trunc(0.75 * horizontalRange - 14)) - sum;
    widths[static_cast<std::size_t>(columnNumbers[0])] = name;
    sum += name;
  }
  if (gridWidth > sum) HandOutSparePixels(columnNumbers, widths, gridWidth - sum);
  return widths;
}

}  // namespace cvx
