#include "engine/TypedNumber.h"

#include <algorithm>
#include <charconv>

namespace cvx {

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// from_chars takes a leading '-' but no '+'.
std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

template <typename Number>
std::optional<Number> WholeNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> TypedFloat(std::string_view text) {
  text = WithoutPlus(Trimmed(text));
  // Only digits, point, sign and exponent: from_chars would also take "inf" and "nan".
  const bool decimal = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
  });
  if (text.empty() || !decimal) return std::nullopt;
  return WholeNumber<double>(text);
}

std::optional<std::int32_t> TypedInteger(std::string_view text) {
  text = WithoutPlus(Trimmed(text));
  if (text.empty()) return std::nullopt;
  return WholeNumber<std::int32_t>(text);
}

std::string NotAFloatMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}

std::string NotAnIntegerMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

}  // namespace cvx
