#include "arinc/AnalogScaling.h"

#include "engine/FormatText.h"
#include "engine/TypedNumber.h"

namespace cvx {

namespace {

bool ParseEdit(const std::string& text, double& value, std::string& error) {
  if (text.empty()) return true;
  if (const auto number = TypedFloat(text)) {
    value = *number;
    return true;
  }
  error = NotAFloatMessage(text);
  return false;
}

}  // namespace

AnalogScalingResult ParseAnalogScaling(const AnalogScalingTexts& texts) {
  AnalogScaling scaling;
  std::string error;
  if (!ParseEdit(texts.scale, scaling.scale, error) || !ParseEdit(texts.minimum, scaling.minimum, error) ||
      !ParseEdit(texts.maximum, scaling.maximum, error) || !ParseEdit(texts.offset, scaling.offset, error)) {
    return {std::nullopt, error};
  }
  return {scaling, {}};
}

std::string AnalogValueText(double value) { return FormatText("%6.3f ", value); }


// The space flag once is the same conversion as the windows' "%  8.6f".
std::string AnalogResolutionText(double resolution) { return FormatText("% 8.6f", resolution); }

}  // namespace cvx
