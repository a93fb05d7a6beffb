// Number texts exactly as printf writes them in the "C" locale, for the conversions the formatter and the
// CSV capture use on every pass: no format to parse and no locale to consult, so a full pass over the
// channel map costs a fraction of its printf form. Each writer puts its text at out (no NUL) and returns
// the end; the comment names the printf conversion it matches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cvx {

// "%d", "%lld".
char* WriteDecimal(char* out, std::int64_t value);
// "%u", "%llu".
char* WriteUnsignedDecimal(char* out, std::uint64_t value);
// "%x" (minDigits 1), "%2.2x", "%08X", "%02X": at least minDigits digits (1..8), zero-padded.
char* WriteHex(char* out, std::uint32_t value, int minDigits, bool upperCase);
// "%08X", without the general writer's width checks: the word of every line a recording conversion writes.
char* WriteHexWord(char* out, std::uint32_t value);

// "00" to "99": a zero-padded number is written two digits a division.
inline constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// "%0Nu" (N = digits, 1..10) of a value below 10^digits. Inline: where the digits are a constant, as for
// every conversion line's time, the loop unrolls into a few multiplications.
inline char* WriteZeroPadded(char* out, std::uint32_t value, int digits) {
  char* const end = out + digits;
  char* at = end;
  for (; at - out >= 2; value /= 100) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * (value % 100)], 2);
  }
  if (at > out) *--at = static_cast<char>('0' + value % 10);
  return end;
}

// "%3.3o" (minDigits 3): at least minDigits octal digits.
char* WriteOctal(char* out, std::uint32_t value, int minDigits);

// "%W.Pf" and, with leftAlign, "%-W.Pf" (precision 0..9, width 0..30); "nan", "-nan", "inf" and "-inf"
// as printf writes them. Needs kFixedTextMax bytes at out: a double's whole digits are up to 309.
inline constexpr std::size_t kFixedTextMax = 352;
char* WriteFixed(char* out, double value, int precision, int width, bool leftAlign);

// The binary digits of "%x" of the value: four per hexadecimal digit, so 5 gives "0101" and 0 "0000"
// (HexToBinaryText of the "%x" text).
char* WriteBinaryOfHex(char* out, std::uint32_t value);

// count characters '0'/'1' of bits first, first - 1, ... (msbFirst) or first, first + 1, ...
char* WriteBits(char* out, std::uint32_t value, int first, int count, bool msbFirst);

}  // namespace cvx
