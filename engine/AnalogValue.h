// An adapter's analog input in volts, and the operator's scaling of it held within its limits: one
// conversion for the formatter's rows and the analog windows.
#pragma once

#include <cstdint>

namespace cvx {

// A count of the adapter's +/-10 V converters in volts: count x 0.00030518 - 10.0, with that constant.
inline constexpr double kAnalogVoltsPerCount = 0.00030518;
inline constexpr double kAnalogZeroVolts = -10.0;

inline double AnalogCountToVolts(std::uint16_t count) { return count * kAnalogVoltsPerCount + kAnalogZeroVolts; }

struct AnalogScaling {
  double scale = 1.0;
  double minimum = -10.0;
  double maximum = 10.0;
  double offset = 0.0;
};

// volts x scale + offset, held at the maximum first and then at the minimum, so limits given the wrong
// way round give the minimum.
inline double ScaleAnalogVolts(double volts, const AnalogScaling& scaling) {
  double value = volts * scaling.scale + scaling.offset;
  if (value > scaling.maximum) value = scaling.maximum;
  if (value < scaling.minimum) value = scaling.minimum;
  return value;
}

}  // namespace cvx
