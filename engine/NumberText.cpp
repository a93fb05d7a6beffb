#include "engine/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace cvx {

namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr std::uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The eight decimal digits (0..9, not yet characters) of a value below 10^8 in the eight bytes of a 64-bit
// value, the most significant digit in the lowest byte, as they lie in memory. The value is split into two
// halves of four digits, those into halves of two and those into digits, each split one multiplication for
// all the halves at once.
constexpr std::uint64_t EightDigits(std::uint32_t value) {
  const std::uint64_t high = value / 10000;
  std::uint64_t halves = high | (value - high * 10000) << 32;
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
  halves = hundreds | (halves - hundreds * 100) << 16;
  const std::uint64_t tens = ((halves * 103) >> 10) & 0x000F000F000F000Full;
  return tens | (halves - tens * 10) << 8;
}
constexpr std::uint64_t kEightZeros = 0x3030303030303030ull;

// The digits of a value below 10^8 without its leading zeros, eight bytes written at out: the end of the
// digits.
char* PutSmallUnsigned(char* out, std::uint32_t value) {
  const std::uint64_t digits = EightDigits(value);
  // The last digit stays when all are 0.
  const int leadingZeros = std::countr_zero(digits | std::uint64_t{1} << 56) / 8;
  const std::uint64_t text = (digits + kEightZeros) >> (8 * leadingZeros);
  std::memcpy(out, &text, sizeof text);
  return out + 8 - leadingZeros;
}

// "%llu" with kIntegerTextMax bytes of room at out.
char* WriteUnsignedInRoom(char* out, std::uint64_t value) {
  if (value >= 100000000) return std::to_chars(out, out + kIntegerTextMax, value).ptr;
  return PutSmallUnsigned(out, static_cast<std::uint32_t>(value));
}

// The integer (below 10^8) without its leading zeros, then with places (1..8) a '.' and the first places of
// the eight digits of decimals; 8 bytes written past the end. On x86-64 both numbers' digits are made
// together, in the 16-bit lanes of one SSE2 register.
char* PutIntegerAndDecimals(char* out, std::uint32_t integer, std::uint32_t decimals, int places) {
#if defined(__x86_64__)
  const std::uint32_t integerHigh = integer / 10000;
  const std::uint32_t decimalsHigh = decimals / 10000;
  const std::uint64_t quarters = integerHigh | std::uint64_t{integer - integerHigh * 10000} << 16 |
                                 std::uint64_t{decimalsHigh} << 32 |
                                 std::uint64_t{decimals - decimalsHigh * 10000} << 48;
  const __m128i fours = _mm_cvtsi64_si128(static_cast<long long>(quarters));
  // x / 100 = x * 5243 >> 19 and x / 10 = x * 6554 >> 16 for the values of these lanes.
  const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(5243)), 3);
  const __m128i belowHundreds = _mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
  const __m128i twos = _mm_unpacklo_epi16(hundreds, belowHundreds);
  const __m128i tens = _mm_mulhi_epu16(twos, _mm_set1_epi16(6554));
  const __m128i units = _mm_sub_epi16(twos, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(units, 8));
  const auto integerDigits = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits));
  const __m128i text = _mm_add_epi8(digits, _mm_set1_epi8('0'));
  // The last digit stays when all are 0.
  const int leadingZeros = std::countr_zero(integerDigits | std::uint64_t{1} << 56) / 8;
  const std::uint64_t integerText = static_cast<std::uint64_t>(_mm_cvtsi128_si64(text)) >> (8 * leadingZeros);
  std::memcpy(out, &integerText, sizeof integerText);
  out += 8 - leadingZeros;
  if (places == 0) return out;
  *out = '.';
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 1), _mm_unpackhi_epi64(text, text));
  return out + 1 + places;
#else
  out = PutSmallUnsigned(out, integer);
  if (places == 0) return out;
  *out = '.';
  const std::uint64_t text = EightDigits(decimals) + kEightZeros;
  std::memcpy(out + 1, &text, sizeof text);
  return out + 1 + places;
#endif
}

// A '-' that stays only for a negative value.
char* PutMinus(char* out, bool negative) {
  *out = '-';
  return out + (negative ? 1 : 0);
}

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

// below * 10^P + half of 2^shift, divided by 2^shift (below < 2^shift, shift 1..120), and whether it was an
// exact half that rounded up. Up to 63 places the sum is taken in two 64-bit halves, its division a shift
// of both, which costs a third of the 128-bit shift's steps.
struct RoundedUp {
  std::uint64_t value;
  bool half;
};

[[gnu::always_inline]] inline RoundedUp RoundUp(std::uint64_t below, int shift, std::uint32_t scale) {
  using Wide = unsigned __int128;
  // below * 10^P < 2^83.
  const Wide product = static_cast<Wide>(below) * scale;
  if (shift < 64) {
    const std::uint64_t low = static_cast<std::uint64_t>(product) + (std::uint64_t{1} << (shift - 1));
    const std::uint64_t high = static_cast<std::uint64_t>(product >> 64) + (low < static_cast<std::uint64_t>(product));
    return {high << (64 - shift) | low >> shift, low << (64 - shift) == 0};
  }
  const Wide rounded = product + (Wide{1} << (shift - 1));
  return {static_cast<std::uint64_t>(rounded >> shift), (rounded & ((Wide{1} << shift) - 1)) == 0};
}

// The decimals of below * 2^-shift (below < 2^shift, shift 1..120) times scale (10^P), rounded to nearest
// with ties to an even last digit: the last decimal's, or with no decimals the integer's (integerOdd).
// scale itself when they round up to a whole. Without a branch: the half of random values above and below
// a half would be mispredicted.
[[gnu::always_inline]] inline std::uint64_t RoundedDecimals(std::uint64_t below, int shift, std::uint32_t scale,
                                                            bool integerOdd) {
  const RoundedUp up = RoundUp(below, shift, scale);
  // An exact half has rounded up from the digit below: it stays there when that one is even.
  const bool belowOdd = scale == 1 ? integerOdd : ((up.value - 1) & 1) != 0;
  return up.value - static_cast<std::uint64_t>(up.half & !belowOdd);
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
  out = PutMinus(out, std::signbit(value));
  // The decimals as eight digits, of which the first P are theirs; a ninth comes after them.
  const int places = std::min(precision, 8);
  const auto eight = static_cast<std::uint32_t>(precision == 9 ? decimals / 10 : decimals * kPowersOfTen[8 - places]);
  if (integer < 100000000) {
    out = PutIntegerAndDecimals(out, static_cast<std::uint32_t>(integer), eight, places);
  } else {
    out = std::to_chars(out, out + kIntegerTextMax, integer).ptr;
    if (places == 0) return out;
    *out = '.';
    const std::uint64_t text = EightDigits(eight) + kEightZeros;
    std::memcpy(out + 1, &text, sizeof text);
    out += 1 + places;
  }
  if (precision == 9) *out++ = static_cast<char>('0' + decimals % 10);
  return out;
}

}  // namespace

char* WriteDecimal(char* out, std::int64_t value) { return std::to_chars(out, out + kIntegerTextMax, value).ptr; }

char* WriteDecimalInRoom(char* out, std::int64_t value) {
  const auto magnitude = static_cast<std::uint64_t>(value);
  return WriteUnsignedInRoom(PutMinus(out, value < 0), value < 0 ? ~magnitude + 1 : magnitude);
}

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

char* WriteFixedInRoom(char* out, double value, int precision) {
  if (char* end = WriteFixedExactly(out, value, precision)) return end;
  // std::to_chars with a precision is defined as printf's "%.*f" in the "C" locale, NaN and infinity
  // included.
  return std::to_chars(out, out + kFixedTextMax, value, std::chars_format::fixed, precision).ptr;
}

char* WriteFixed(char* out, double value, int precision, int width, bool leftAlign) {
  width = std::clamp(width, 0, 30);
  char* const end = WriteFixedInRoom(out, value, std::clamp(precision, 0, 9));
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

char* WriteBitsInRoom(char* out, std::uint32_t value, int count) {
  // Left-aligned, so that each step takes the top eight: every byte of a copy of them keeps one bit, moved
  // to the byte's top by adding 0x7F where it is set, then down to the byte's bottom.
  std::uint32_t bits = count == 0 ? 0 : value << (32 - count);
  for (int done = 0; done < count; done += 8, bits <<= 8) {
    const std::uint64_t kept = (std::uint64_t{bits >> 24} * 0x0101010101010101ull) & 0x0102040810204080ull;
    const std::uint64_t text = (((kept + 0x7F7F7F7F7F7F7F7Full) >> 7) & 0x0101010101010101ull) + kEightZeros;
    std::memcpy(out + done, &text, sizeof text);
  }
  return out + count;
}

}  // namespace cvx
