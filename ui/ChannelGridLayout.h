// The channel grid's column widths: fixed widths, a name column that takes what the window's scroll range
// leaves, and the grid's spare width handed out up to each column's growth limit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace cvx {

// The main window's horizontal scroll range, on which the name column's width is reckoned.
inline constexpr int kMainHorizontalScrollRange = 1260;
inline constexpr int kMainVerticalScrollRange = 200;

// Widths by grid column (column 0 the channel number), for the optional columns placed at columnNumbers
// (name, data type, units, value, parameter status, group status; 0 when not shown) in a grid
// gridWidth pixels wide.
std::vector<int> ChannelGridColumnWidths(const std::array<std::int32_t, 6>& columnNumbers, int horizontalRange,
                                         int gridWidth);

}  // namespace cvx
