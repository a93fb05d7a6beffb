#include "engine/Queryutil.h"

#include <optional>

#include "platform/db/DbText.h"

namespace cvx {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::optional<std::string> FieldText(const DbQuery& query, std::string_view field) {
  const DbValue* value = query.Field(field);
  if (value == nullptr) return std::nullopt;
  return value->AsText();
}

int Text(const DbValue* found, std::string& text, bool lower) {
  text.clear();
  auto value = found != nullptr ? found->AsText() : std::nullopt;
  if (!value) return -1;
  while (!value->empty() && IsBlank(value->back())) value->pop_back();
  text = lower ? FoldCase(*value) : std::move(*value);
  return text.empty() ? -1 : 0;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// Digits of base 8 or 16 read as a C scan conversion reads them: a sign, for base 16 a "0x" that a digit
// follows, then digits up to the first character that is not one. Nothing when no digit was read.
std::optional<std::int32_t> ScanDigits(std::string_view text, int base) {
  std::size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++pos;
  if (base == 16 && text.substr(pos, 2) == "0x" && pos + 2 < text.size() && DigitValue(text[pos + 2]) < 16) pos += 2;
  std::uint32_t value = 0;
  const std::size_t first = pos;
  while (pos < text.size() && DigitValue(text[pos]) < base) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(DigitValue(text[pos]));
    ++pos;
  }
  if (pos == first) return std::nullopt;
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

int Based(const DbQuery& query, std::string_view field, std::int32_t& value, int base) {
  value = 0;
  const auto text = FieldText(query, field);
  if (!text) return -1;
  std::string_view trimmed = *text;
  while (!trimmed.empty() && IsBlank(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.remove_suffix(1);
  const std::string lowered = FoldCase(trimmed.substr(0, 8));
  std::string digits;
  for (const char c : lowered) {
    if (!IsBlank(c)) digits += c;
  }
  const auto scanned = ScanDigits(digits, base);
  if (!scanned) return -1;
  value = *scanned;
  return 0;
}

template <typename T>
int Converted(const DbValue* found, T& value, std::optional<T> (DbValue::*convert)() const) {
  value = T{};
  const std::optional<T> converted = found != nullptr ? (found->*convert)() : std::nullopt;
  if (!converted) return -1;
  value = *converted;
  return 0;
}

}  // namespace

int GetQueryFieldText(const DbQuery& query, std::string_view field, std::string& text) {
  return Text(query.Field(field), text, false);
}

int GetQueryFieldLowerText(const DbQuery& query, std::string_view field, std::string& text) {
  return Text(query.Field(field), text, true);
}

int GetQueryFieldInt(const DbQuery& query, std::string_view field, std::int32_t& value) {
  return Converted(query.Field(field), value, &DbValue::AsInt32);
}

int GetQueryFieldOctal(const DbQuery& query, std::string_view field, std::int32_t& value) {
  return Based(query, field, value, 8);
}

int GetQueryFieldHex(const DbQuery& query, std::string_view field, std::int32_t& value) {
  return Based(query, field, value, 16);
}

int GetQueryFieldDouble(const DbQuery& query, std::string_view field, double& value) {
  return Converted(query.Field(field), value, &DbValue::AsDouble);
}

int GetQueryFieldText(const DbQuery& query, int field, std::string& text) {
  return Text(query.FieldAt(field), text, false);
}

int GetQueryFieldLowerText(const DbQuery& query, int field, std::string& text) {
  return Text(query.FieldAt(field), text, true);
}

int GetQueryFieldInt(const DbQuery& query, int field, std::int32_t& value) {
  return Converted(query.FieldAt(field), value, &DbValue::AsInt32);
}

int GetQueryFieldDouble(const DbQuery& query, int field, double& value) {
  return Converted(query.FieldAt(field), value, &DbValue::AsDouble);
}

}  // namespace cvx
