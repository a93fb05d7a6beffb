// One field value of the data-access layer, the status every open and query returns, and the value
// conversions that stand in for the data-access platform's variant type (the same in every locale).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cvx {

// The outcome of an open or a query: ok, or a message that names the file, table or field.
struct [[nodiscard]] DbStatus {
  bool ok = true;
  std::string message;

  explicit operator bool() const { return ok; }
  static DbStatus Success() { return {}; }
  static DbStatus Failure(std::string text) { return {false, std::move(text)}; }
};

enum class DbValueType { Null, Integer, Real, Text, Blob };

// A field's value as SQLite holds it. Texts are UTF-8; dates are ISO texts (see FormatSerialDateTime);
// booleans are the integers 1 and 0.
class DbValue {
 public:
  DbValue() = default;
  static DbValue Integer(std::int64_t value);
  static DbValue Real(double value);
  static DbValue Text(std::string value);
  static DbValue Blob(std::string bytes);

  DbValueType Type() const { return type_; }
  bool IsNull() const { return type_ == DbValueType::Null; }
  std::int64_t IntegerValue() const { return integer_; }
  double RealValue() const { return real_; }
  // The text or the blob's bytes.
  const std::string& Bytes() const { return text_; }

  // The value as the platform shows it: integers in decimal, reals with at most 15 significant digits
  // ("1" for 1.0, "0.142857142857143" for 1/7), texts as they are. Null and blobs have no text.
  std::optional<std::string> AsText() const;
  // Integers as they are; reals rounded half to even (as the platform's variant conversion rounds);
  // texts that hold a number (ParseDecimal) converted the same way. Nothing when the value is null, not
  // a number or outside the 32-bit range.
  std::optional<std::int32_t> AsInt32() const;
  // Integers and reals as they are; texts that hold a number (ParseDecimal) converted.
  std::optional<double> AsDouble() const;

  bool operator==(const DbValue&) const = default;

 private:
  DbValueType type_ = DbValueType::Null;
  std::int64_t integer_ = 0;
  double real_ = 0;
  std::string text_;
};

// A real as the platform's text conversion writes it: 15 significant digits, '.' whatever the locale.
std::string FormatReal(double value);
// A finite number written in decimal ("-12", "0.5", "1e3"), '.' whatever the locale, blanks around it
// allowed; nothing when the text holds anything else.
std::optional<double> ParseDecimal(std::string_view text);

// A day serial (days since 1899-12-30, the fraction the time of day; negative serials count days back
// with the time still forward) as "YYYY-MM-DD", with " HH:MM:SS" when the time of day is not midnight.
// Access date/time fields and Excel date cells both reach SQL as this text, so they sort and compare as
// dates. Nothing for serials outside years 100..9999.
std::optional<std::string> FormatSerialDateTime(double serial);

}  // namespace cvx
