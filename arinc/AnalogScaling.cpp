#include "arinc/AnalogScaling.h"

#include "engine/FormatText.h"
#include "engine/NumberText.h"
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

std::string AnalogIrigTimeText(const IrigTimeFields& time) {
  return FormatText(" Day %3.3d %2.2d:%2.2d:%2.6f ", time.Day, time.Hours, time.Minutes, time.Seconds);
}

// The space flag once is the same conversion as the windows' "%  8.6f".
std::string AnalogResolutionText(double resolution) { return FormatText("% 8.6f", resolution); }

std::string HexWordText(std::uint32_t word) { return FormatText("%8.8lXh", static_cast<unsigned long>(word)); }

std::string BinaryWordText(std::uint32_t word) {
  char digits[33];
  char* end = WriteBits(digits, word, 31, 32, true);
  *end++ = 'b';
  return std::string(digits, end);
}

}  // namespace cvx
