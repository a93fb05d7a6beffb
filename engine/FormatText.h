// printf-style text into a std::string, and the saturating conversions that turn doubles from files and
// typed texts into the integers of records and commands.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace cvx {

// The whole text, however long: a "%f" of a huge value has some 310 characters.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%8.8lXh" of a raw word or a frame count.
std::string HexWordText(std::uint32_t word);
// The word as 32 binary digits, most significant first, then "b".
std::string BinaryWordText(std::uint32_t word);

// The value truncated toward zero, held inside the integer's range; NaN gives 0. A plain cast of a value
// outside the range is undefined, and these values come from outside.
template <typename Integer>
Integer TruncSaturated(double value) {
  static_assert(std::is_integral_v<Integer>);
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(value);
  if (truncated <= static_cast<double>(std::numeric_limits<Integer>::min())) return std::numeric_limits<Integer>::min();
  if (truncated >= static_cast<double>(std::numeric_limits<Integer>::max())) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(truncated);
}

}  // namespace cvx
