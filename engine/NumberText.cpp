#include "engine/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace cvx {

namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";
// Enough for any 64-bit number in decimal with its sign.
constexpr std::size_t kIntegerTextMax = 24;
constexpr std::uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// A finite double as whole * 2^-shift, whole below 2^53.
struct BinaryFraction {
  std::uint64_t whole;
  int shift;
};

BinaryFraction Decompose(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (exponent == 0) return {fraction, 1074};
  return {fraction | std::uint64_t{1} << 52, 1075 - exponent};
}

// The decimals of below * 2^-shift (below < 2^shift, shift 1..120) times scale (10^P), rounded to nearest
// with ties to an even last digit: the last decimal's, or with no decimals the integer's (integerOdd).
// scale itself when they round up to a whole.
std::uint64_t RoundedDecimals(std::uint64_t below, int shift, std::uint32_t scale, bool integerOdd) {
  // below * 10^P < 2^83.
  const unsigned __int128 product = static_cast<unsigned __int128>(below) * scale;
  const auto decimals = static_cast<std::uint64_t>(product >> shift);
  const unsigned __int128 rest = product - (static_cast<unsigned __int128>(decimals) << shift);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  const bool lastOdd = scale == 1 ? integerOdd : (decimals & 1) != 0;
  return rest > half || (rest == half && lastOdd) ? decimals + 1 : decimals;
}

// "%.Pf" of a finite value below 2^63 in magnitude, in integer arithmetic: its whole part the integer above
// the binary point, its P decimals the bits below it times 10^P, rounded as printf rounds the exact value.
// The general writer costs a decoded conversion a fifth of its time. Null for the values it leaves to it.
char* WriteFixedExactly(char* out, double value, int precision) {
  const bool finite = (std::bit_cast<std::uint64_t>(value) >> 52 & 0x7FF) != 0x7FF;
  const BinaryFraction binary = Decompose(value);
  // Past 10 places left of the point the value reaches 2^63.
  if (!finite || binary.shift < -10) return nullptr;
  const std::uint32_t scale = kPowersOfTen[precision];
  std::uint64_t integer = 0;
  std::uint64_t decimals = 0;
  // Past 120 places right of the point the value is below half of a ninth decimal: its decimals are 0.
  if (binary.shift <= 0) {
    integer = binary.whole << -binary.shift;
  } else if (binary.shift < 64) {
    integer = binary.whole >> binary.shift;
    const std::uint64_t below = binary.whole & ((std::uint64_t{1} << binary.shift) - 1);
    decimals = RoundedDecimals(below, binary.shift, scale, (integer & 1) != 0);
  } else if (binary.shift <= 120) {
    decimals = RoundedDecimals(binary.whole, binary.shift, scale, false);
  }
  if (decimals == scale) {
    decimals = 0;
    ++integer;
  }
  if (std::signbit(value)) *out++ = '-';
  out = WriteUnsignedDecimal(out, integer);
  if (precision == 0) return out;
  *out++ = '.';
  // As nine digits, of which the first P are the decimals; the rest of the room is written over.
  WriteZeroPadded<9>(out, static_cast<std::uint32_t>(decimals) * kPowersOfTen[9 - precision]);
  return out + precision;
}

}  // namespace

char* WriteDecimal(char* out, std::int64_t value) { return std::to_chars(out, out + kIntegerTextMax, value).ptr; }

char* WriteUnsignedDecimal(char* out, std::uint64_t value) {
  return std::to_chars(out, out + kIntegerTextMax, value).ptr;
}

char* WriteHex(char* out, std::uint32_t value, int minDigits, bool upperCase) {
  const char* digits = upperCase ? kUpperDigits : kLowerDigits;
  const int needed = value == 0 ? 1 : (std::bit_width(value) + 3) / 4;
  const int count = std::max(needed, std::clamp(minDigits, 1, 8));
  for (int i = count - 1; i >= 0; --i) *out++ = digits[(value >> (4 * i)) & 0xF];
  return out;
}

char* WriteOctal(char* out, std::uint32_t value, int minDigits) {
  const int needed = value == 0 ? 1 : (std::bit_width(value) + 2) / 3;
  const int count = std::max(needed, std::clamp(minDigits, 1, 11));
  for (int i = count - 1; i >= 0; --i) *out++ = static_cast<char>('0' + ((value >> (3 * i)) & 7));
  return out;
}

char* WriteFixed(char* out, double value, int precision, int width, bool leftAlign) {
  // std::to_chars with a precision is defined as printf's "%.*f" in the "C" locale, NaN and infinity
  // included; only the padding is left to do here.
  width = std::clamp(width, 0, 30);
  precision = std::clamp(precision, 0, 9);
  char* const last = out + kFixedTextMax - static_cast<std::size_t>(width);
  char* end = WriteFixedExactly(out, value, precision);
  if (end == nullptr) end = std::to_chars(out, last, value, std::chars_format::fixed, precision).ptr;
  const int length = static_cast<int>(end - out);
  if (length >= width) return end;
  const int pad = width - length;
  if (leftAlign) {
    std::memset(end, ' ', static_cast<std::size_t>(pad));
  } else {
    std::memmove(out + pad, out, static_cast<std::size_t>(length));
    std::memset(out, ' ', static_cast<std::size_t>(pad));
  }
  return out + width;
}

char* WriteBinaryOfHex(char* out, std::uint32_t value) {
  const int nibbles = value == 0 ? 1 : (std::bit_width(value) + 3) / 4;
  return WriteBits(out, value, 4 * nibbles - 1, 4 * nibbles, true);
}

char* WriteBits(char* out, std::uint32_t value, int first, int count, bool msbFirst) {
  for (int k = 0; k < count; ++k) {
    const int bit = msbFirst ? first - k : first + k;
    *out++ = ((value >> bit) & 1) ? '1' : '0';
  }
  return out;
}

}  // namespace cvx
