/*
 * Checks the number writers against the C library: each value is written by the function under
 * test and by snprintf, and the two texts must be equal. A writer fills the caller's buffer and
 * returns the end of what it wrote, so start and end together make the string. The values are
 * hand-picked edge cases followed by pseudo-random ones from fixed seeds, which makes a failure
 * repeatable. Where printf is not the reference, another text function or a literal takes its
 * place.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/NumberText.h"

#include "engine/FormatText.h"
#include "engine/TextUtil.h"

namespace cvx {
namespace {

template <typename... Args>
std::string Printf(const char* format, Args... args) {
  // snprintf returns the full length even when it cuts the text, so the buffer must exceed the
  // longest result. That is -DBL_MAX with six decimals: 1 + 309 + 1 + 6 = 317 characters.
  char text[512];
  const int n = std::snprintf(text, sizeof text, format, args...);
  return std::string(text, static_cast<std::size_t>(n));
}

std::string Written(char* (*write)(char*, double, int, int, bool), double value, int precision, int width, bool left) {
  char text[kFixedTextMax];
  return std::string(text, write(text, value, precision, width, left));
}

std::vector<std::int64_t> IntegerValues() {
  std::vector<std::int64_t> values = {0,           1,         -1,         5,        9,         10,        99,
                                      100,         -7,        255,        0x1A,     4095,      INT_MAX,   INT_MIN,
                                      INT_MAX - 1, 123456789, -987654321, UINT_MAX, LLONG_MAX, LLONG_MIN, 86399999999,
                                      99999999,    100000000, -99999999};
  std::mt19937_64 random(6);
  // The shift by 0 to 63 bits spreads the values over all magnitudes and keeps the sign;
  // unshifted, nearly all would have 18 or 19 digits.
  for (int i = 0; i < 200; ++i) values.push_back(static_cast<std::int64_t>(random()) >> (random() % 64));
  return values;
}

std::vector<double> FixedValues() {
  std::vector<double> values = {
      0.0,     -0.0,     0.5,     -0.5,     1.5,     2.5,          0.05,     0.15,      0.25,  1e-7,     4.9e-7,   5e-7,
      -5e-7,   0.00005,  0.00015, 12.5,     -100.0,  2147483520.0, 0.000138, 9.9999713, -10.0, 1e15,     -1e15,    1e30,
      FLT_MAX, -FLT_MAX, DBL_MAX, -DBL_MAX, DBL_MIN, FLT_MIN,      4.9e-324, NAN,       -NAN,  INFINITY, -INFINITY};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> moderate(-10000.0, 10000.0);
  for (int i = 0; i < 500; ++i) values.push_back(moderate(random));
  for (int i = 0; i < 200; ++i) values.push_back(static_cast<float>(moderate(random)));
  // Random bit patterns reach the whole range of exponents, which a uniform distribution over
  // values would hardly touch.
  for (int i = 0; i < 200; ++i) {
    std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
  }
  return values;
}

TEST(NumberText, IntegersMatchTheirPrintfConversions) {
  char text[64];
  for (const std::int64_t value : IntegerValues()) {
    SCOPED_TRACE(value);
    // Keeps the low 32 bits, so -1 becomes 4294967295 and, read as signed further down, -1 again.
    const auto word = static_cast<std::uint32_t>(value);
    EXPECT_EQ(std::string(text, WriteDecimal(text, value)), Printf("%lld", static_cast<long long>(value)));
    EXPECT_EQ(std::string(text, WriteDecimalInRoom(text, value)), Printf("%lld", static_cast<long long>(value)));
    // The remainder keeps the sign and has at most eight digits, so short numbers are covered for
    // every value in the list.
    EXPECT_EQ(std::string(text, WriteDecimalInRoom(text, value % 100000000)),
              Printf("%lld", static_cast<long long>(value % 100000000)));
    EXPECT_EQ(std::string(text, WriteDecimal(text, static_cast<std::int32_t>(word))),
              Printf("%d", static_cast<int>(word)));
    EXPECT_EQ(std::string(text, WriteUnsignedDecimal(text, word)), Printf("%u", word));
    EXPECT_EQ(std::string(text, WriteUnsignedDecimal(text, static_cast<std::uint64_t>(value))),
              Printf("%llu", static_cast<unsigned long long>(value)));
    EXPECT_EQ(std::string(text, WriteHex(text, word, 1, false)), Printf("%x", word));
    EXPECT_EQ(std::string(text, WriteHex(text, word & 0xFF, 2, false)), Printf("%2.2x", word & 0xFF));
    EXPECT_EQ(std::string(text, WriteHex(text, word, 8, true)), Printf("%08X", word));
    EXPECT_EQ(std::string(text, WriteHexWord(text, word)), Printf("%08X", word));
    // Reduced to six digits first, because this writer has a fixed number of places; ten places,
    // used below, hold any 32-bit word.
    EXPECT_EQ(std::string(text, WriteZeroPadded<6>(text, word % 1000000)), Printf("%06u", word % 1000000));
    EXPECT_EQ(std::string(text, WriteZeroPadded<3>(text, word % 1000)), Printf("%03u", word % 1000));
    EXPECT_EQ(std::string(text, WriteZeroPadded<10>(text, word)), Printf("%010u", word));
    EXPECT_EQ(std::string(text, WriteHex(text, word & 0xFF, 2, true)), Printf("%02X", word & 0xFF));
    EXPECT_EQ(std::string(text, WriteHex(text, word & 0x7FFFF, 5, true)), Printf("%05X", word & 0x7FFFF));
    // The digit count is a minimum, not a limit: 0xFFFF with 3 still gives FFFF. The octal checks
    // below rely on the same rule.
    EXPECT_EQ(std::string(text, WriteHex(text, word & 0xFFFF, 3, true)), Printf("%03X", word & 0xFFFF));
    EXPECT_EQ(std::string(text, WriteOctal(text, word & 0xFF, 3)), Printf("%3.3o", word & 0xFF));
    EXPECT_EQ(std::string(text, WriteOctal(text, word, 3)), Printf("%3.3o", word));
    EXPECT_EQ(std::string(text, WriteBinaryOfHex(text, word)), HexToBinaryText(Printf("%x", word)));
    // A count of 0 starts at bit -1 and must still give the same text from both writers.
    for (const int count : {0, 2, 8, 13, 32}) {
      char bits[40];
      EXPECT_EQ(std::string(bits, WriteBitsInRoom(bits, word, count)),
                std::string(text, WriteBits(text, word, count - 1, count, true)));
    }
  }
}

TEST(NumberText, FixedPointMatchesPrintfForEveryWidthAndPrecisionUsed) {
  struct Conversion {
    const char* format;
    int precision, width;
    bool left;
  };
  // Each format repeats its precision, width and alignment as numbers, and the two must agree.
  // With six decimals a finite value has at least eight characters, so width 7 pads only inf and
  // nan; in %4.1f, 0.5 becomes a space and 0.5.
  const Conversion conversions[] = {
      {"%-7.6f", 6, 7, true}, {"%6.4f", 4, 6, false}, {"%4.1f", 1, 4, false}, {"%.6f", 6, 0, false}};
  for (const double value : FixedValues()) {
    for (const Conversion& c : conversions) {
      SCOPED_TRACE(Printf("%s of %a", c.format, value));
      EXPECT_EQ(Written(WriteFixed, value, c.precision, c.width, c.left), Printf(c.format, value));
    }
  }
}

// Multiples of powers of two have exact decimal halves at every precision: printf rounds them to an even
// last digit, and so must the writer. Values near 2^63 and far below the ninth decimal take each of its
// ways.
TEST(NumberText, FixedPointRoundsExactValuesAsPrintfAtEveryPrecision) {
  // For example, 0.125 at two decimals lies exactly halfway and gives 0.12, while 0.375 gives
  // 0.38.
  std::vector<double> values = {0.0078125, -0.0078125, 0.5, 1.5, -2.5, 0.125, 0.375, 1e-300, -1e-300,
                                0x1p62, -0x1.fffffffffffffp62, 0x1p63, 0x1.8p-121, 5e-10, -5e-10};
  std::mt19937_64 random(8);
  for (int i = 0; i < 1000; ++i) {
    const auto whole = static_cast<double>(static_cast<std::int64_t>(random()) >> (random() % 64));
    // ldexp changes only the exponent here, so dividing by up to 2^79 adds no rounding and exact
    // halves stay exact.
    values.push_back(std::ldexp(whole, -static_cast<int>(random() % 80)));
  }
  for (const double value : values) {
    for (int precision = 0; precision <= 9; ++precision) {
      SCOPED_TRACE(Printf("%.*f of %a", precision, value));
      EXPECT_EQ(Written(WriteFixed, value, precision, 0, false), Printf("%.*f", precision, value));
    }
  }
}

TEST(NumberText, BitsInEitherOrder) {
  char text[40];
  // The third argument is the bit written first and the flag gives the direction: from bit 3
  // downwards 1011 reads as it stands, from bit 0 upwards it reads 1101.
  EXPECT_EQ(std::string(text, WriteBits(text, 0b1011, 3, 4, true)), "1011");
  EXPECT_EQ(std::string(text, WriteBits(text, 0b1011, 0, 4, false)), "1101");
  EXPECT_EQ(std::string(text, WriteBits(text, 0x80000001u, 31, 32, true)), "10000000000000000000000000000001");
}

TEST(NumberText, WordTextsOfTheInspectors) {
  // Padded to the full eight digits before the suffix, so short words keep the same width as long
  // ones.
  EXPECT_EQ(HexWordText(0xFFFF), "0000FFFFh");
  EXPECT_EQ(HexWordText(0x8000ABCD), "8000ABCDh");
  EXPECT_EQ(BinaryWordText(0x80000005), "10000000000000000000000000000101b");
}

}  // namespace
}  // namespace cvx
