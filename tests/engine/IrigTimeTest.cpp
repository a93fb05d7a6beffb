/*
 * Checks the conversion of a day and time into two packed BCD words and into display text,
 * including refused input.
 */
#include "engine/IrigTime.h"

#include <gtest/gtest.h>

namespace cvx {
namespace {

// Day 45, 13:07:59.25 packs as 0045 13 07 in the high word and 59 250000 in the low one; a refused
// row expects day 1 at midnight.
TEST(IrigTimeToBcd, WritesEachFieldAsBcdDigitsAndRefusesAFieldOutOfRange) {
  const struct {
    int day, hour, minute, second, micros;
    int result;
    std::uint32_t high, low;
  } cases[] = {
      {45, 13, 7, 59, 250000, 0, 0x00451307, 0x59250000},
      {1, 0, 0, 0, 0, 0, 0x00010000, 0},
      // The last day of a leap year.
      {366, 23, 59, 59, 999999, 0, 0x03662359, 0x59999999},
      {367, 0, 0, 0, 0, -1, 0x00010000, 0},
      {0, 12, 0, 0, 0, -1, 0x00010000, 0},
      {100, 24, 0, 0, 0, -1, 0x00010000, 0},
      {100, 0, 60, 0, 0, -1, 0x00010000, 0},
      {100, 0, 0, 60, 0, -1, 0x00010000, 0},
      {100, 0, 0, 0, 1000000, -1, 0x00010000, 0},
      {100, 0, 0, 0, -1, -1, 0x00010000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.day << " " << c.hour << ":" << c.minute << ":" << c.second << "."
                                      << c.micros);
    // Junk start values prove that both words are also written when the result is -1.
    std::uint32_t low = 0xDEAD, high = 0xBEEF;
    EXPECT_EQ(IrigTimeToBcd(c.day, c.hour, c.minute, c.second, c.micros, low, high), c.result);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(low, c.low);
  }
}

TEST(IrigDayTimeText, ThreeDigitDayAndSecondsWithoutLeadingZero) {
  EXPECT_EQ(IrigDayTimeText({12, 3, 4, 5.25}), " Day 012 03:04:5.250000 ");
  EXPECT_EQ(IrigDayTimeText({366, 23, 59, 59.999999}), " Day 366 23:59:59.999999 ");
}

}  // namespace
}  // namespace cvx
