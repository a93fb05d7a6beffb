/*
 * Makes typed field values and converts them to text, 32-bit integers, doubles and date text. A
 * factory sets the type tag and the one member that goes with it; the As methods switch on that
 * tag to decide which member to read. Text that holds a number goes through ParseDecimal, and
 * AsInt32 then rounds it just as it rounds a real. A conversion that has no answer gives nullopt,
 * so callers can tell it from a real 0 or an empty text.
 */
#include "platform/db/DbValue.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cvx {

// Sets only the tag and its own member. The others keep their defaults, which the defaulted
// operator== relies on because it compares them too; Integer(1) and Real(1) therefore differ.
DbValue DbValue::Integer(std::int64_t value) {
  DbValue v;
  v.type_ = DbValueType::Integer;
  v.integer_ = value;
  return v;
}

DbValue DbValue::Real(double value) {
  DbValue v;
  v.type_ = DbValueType::Real;
  v.real_ = value;
  return v;
}

DbValue DbValue::Text(std::string value) {
  DbValue v;
  v.type_ = DbValueType::Text;
  v.text_ = std::move(value);
  return v;
}

DbValue DbValue::Blob(std::string bytes) {
  DbValue v;
  v.type_ = DbValueType::Blob;
  // Blobs share text_ with texts, so only the tag tells the two apart.
  v.text_ = std::move(bytes);
  return v;
}

std::string FormatReal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

namespace {

// The cast keeps UTF-8 bytes of 0x80 and above from counting as blanks where char is signed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::int32_t> RoundToInt32(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::nearbyint(value);  // round half to even in the default rounding mode
  // The range is tested after rounding and before the cast, which is undefined for a value that
  // does not fit. 2147483647.4 rounds to 2147483647 and passes; 2147483647.5 rounds to 2147483648
  // and gives nothing.
  if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
  text = TrimBlanks(text);
  // std::from_chars takes a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The pointer test refuses trailing characters, as in "12x"; the finite test refuses "inf" and
  // "nan", which from_chars reads as numbers.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> DbValue::AsText() const {
  switch (type_) {
    case DbValueType::Integer:
      return std::to_string(integer_);
    case DbValueType::Real:
      return FormatReal(real_);
    case DbValueType::Text:
      return text_;
    case DbValueType::Null:
    case DbValueType::Blob:
      break;
  }
  return std::nullopt;
}

std::optional<std::int32_t> DbValue::AsInt32() const {
  switch (type_) {
    case DbValueType::Integer:
      if (integer_ < std::numeric_limits<std::int32_t>::min() || integer_ > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
      }
      return static_cast<std::int32_t>(integer_);
    case DbValueType::Real:
      return RoundToInt32(real_);
    case DbValueType::Text:
      if (const auto number = ParseDecimal(text_)) return RoundToInt32(*number);
      break;
    case DbValueType::Null:
    case DbValueType::Blob:
      break;
  }
  return std::nullopt;
}

std::optional<double> DbValue::AsDouble() const {
  switch (type_) {
    case DbValueType::Integer:
      return static_cast<double>(integer_);
    case DbValueType::Real:
      return real_;
    case DbValueType::Text:
      return ParseDecimal(text_);
    case DbValueType::Null:
    case DbValueType::Blob:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> FormatSerialDateTime(double serial) {
  using namespace std::chrono;
  // Refuses NaN and infinity, and bounds the serial before it is converted to long and to a
  // calendar date. 3.0e6 days already lie past the year 9999.
  if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6) return std::nullopt;
  const double dayPart = std::trunc(serial);
  // The day and the time are split by truncation, and the fraction's sign is dropped so that time
  // runs forward for negative serials: -1.25 is day -1 and 21600 seconds, "1899-12-29 06:00:00".
  auto secondsOfDay = static_cast<long>(std::lround(std::fabs(serial - dayPart) * 86400.0));
  auto day = static_cast<long>(dayPart);
  if (secondsOfDay >= 86400) {
    secondsOfDay -= 86400;
    day += serial < 0 ? -1 : 1;
  }
  const sys_days date = sys_days(year(1899) / December / 30) + days(day);
  const year_month_day ymd(date);
  const int y = static_cast<int>(ymd.year());
  if (y < 100 || y > 9999) return std::nullopt;
  char text[32];
  int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u", y, static_cast<unsigned>(ymd.month()),
                        static_cast<unsigned>(ymd.day()));
  if (secondsOfDay != 0) {
    n += std::snprintf(text + n, sizeof text - n, " %02ld:%02ld:%02ld", secondsOfDay / 3600, secondsOfDay / 60 % 60,
                       secondsOfDay % 60);
  }
  return std::string(text, n);
}

}  // namespace cvx
