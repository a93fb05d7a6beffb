// The adapters' analog inputs in numbers and texts: a converter count in volts, the operator's scaling
// held within its limits, and the texts the analog windows show.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/AnalogValue.h"

namespace cvx {

// 20 V over the converter's 65,535 steps: the resolution an analog entry is added with.
inline constexpr double kAnalogResolution = 20.0 / 65535.0;
static_assert(std::bit_cast<std::uint64_t>(kAnalogResolution) == 0x3F34001400140014);

// The texts of the scale, minimum, maximum and offset edits.
struct AnalogScalingTexts {
  std::string scale, minimum, maximum, offset;
};

struct [[nodiscard]] AnalogScalingResult {
  std::optional<AnalogScaling> scaling;
  // The conversion error of the first edit that is not a finite number.
  std::string error;
};

// An empty edit counts as its default (1.0, -10.0, +10.0, 0.0); blanks around a number are allowed. A
// NaN or an infinity would slip through every limit, so such texts fail as any other non-number does.
AnalogScalingResult ParseAnalogScaling(const AnalogScalingTexts& texts);

// "%6.3f " of the value panel.
std::string AnalogValueText(double value);
// "%  8.6f" of the resolution.
std::string AnalogResolutionText(double resolution);

}  // namespace cvx
