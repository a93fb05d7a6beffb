// Number texts exactly as printf writes them in the "C" locale, for the conversions the formatter, the CSV
// capture and the recording conversions use on every pass: no format to parse and no locale to consult, so
// a full pass over the channel map costs a fraction of its printf form. Each writer puts its text at out (no
// NUL) and returns the end; the comment names the printf conversion it matches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cvx {

// "%d", "%lld".
char* WriteDecimal(char* out, std::int64_t value);
// The same, for a caller with kIntegerTextMax bytes of room at out, which it may write past the text:
// then the digits of a value below 10^8 come at once, without a branch on their count or the sign that
// random values would mispredict.
inline constexpr std::size_t kIntegerTextMax = 24;
char* WriteDecimalInRoom(char* out, std::int64_t value);
// "%u", "%llu".
char* WriteUnsignedDecimal(char* out, std::uint64_t value);
// "%x" (minDigits 1), "%2.2x", "%08X", "%02X": at least minDigits digits (1..8), zero-padded.
char* WriteHex(char* out, std::uint32_t value, int minDigits, bool upperCase);

// "00" to "99": a zero-padded number is written two digits a division.
inline constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// "%0Nu" (N = Digits, 1..10) of a value below 10^Digits, the count of digits a constant, so that the loop
// unrolls into a few multiplications: every recording conversion line's time has six.
template <int Digits>
char* WriteZeroPadded(char* out, std::uint32_t value) {
  static_assert(Digits >= 1 && Digits <= 10);
  for (int at = Digits - 2; at >= 0; at -= 2, value /= 100) std::memcpy(out + at, &kDigitPairs[2 * (value % 100)], 2);
  if constexpr (Digits % 2 != 0) out[0] = static_cast<char>('0' + value % 10);
  return out + Digits;
}

// "%08X", without the general writer's width checks: the word of every line a recording conversion writes.
// Each byte's two nibbles are spread into two bytes and all eight made their digits at once.
inline char* WriteHexWord(char* out, std::uint32_t value) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(value)));
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i nibbles = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), low), _mm_and_si128(bytes, low));
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '9' - 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters));
#else
  std::uint64_t nibbles = value;
  nibbles = (nibbles | nibbles << 16) & 0x0000FFFF0000FFFFull;
  nibbles = (nibbles | nibbles << 8) & 0x00FF00FF00FF00FFull;
  nibbles = (nibbles | nibbles << 4) & 0x0F0F0F0F0F0F0F0Full;
  nibbles = __builtin_bswap64(nibbles);
  const std::uint64_t letters = ((nibbles + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  const std::uint64_t digits = nibbles + 0x3030303030303030ull + letters * ('A' - '9' - 1);
  std::memcpy(out, &digits, sizeof digits);
#endif
  return out + 8;
}

// "%3.3o" (minDigits 3): at least minDigits octal digits.
char* WriteOctal(char* out, std::uint32_t value, int minDigits);

// "%W.Pf" and, with leftAlign, "%-W.Pf" (precision 0..9, width 0..30); "nan", "-nan", "inf" and "-inf"
// as printf writes them. Needs kFixedTextMax bytes at out: a double's whole digits are up to 309.
inline constexpr std::size_t kFixedTextMax = 352;
char* WriteFixed(char* out, double value, int precision, int width, bool leftAlign);
// "%.Pf" (precision 0..9), for a caller with kFixedTextMax bytes of room at out, which it may write past the
// text.
char* WriteFixedInRoom(char* out, double value, int precision);

// The binary digits of "%x" of the value: four per hexadecimal digit, so 5 gives "0101" and 0 "0000"
// (HexToBinaryText of the "%x" text).
char* WriteBinaryOfHex(char* out, std::uint32_t value);

// count characters '0'/'1' of bits first, first - 1, ... (msbFirst) or first, first + 1, ...
char* WriteBits(char* out, std::uint32_t value, int first, int count, bool msbFirst);
// The count (0..32) low bits of value, the most significant first, eight at once: writes count rounded up to
// a multiple of 8 bytes at out, those past the text for the caller to write over.
char* WriteBitsInRoom(char* out, std::uint32_t value, int count);

}  // namespace cvx
