/*
 * Converts IRIG times between packed BCD words, numeric fields and display text. Decoding accepts
 * whatever digits arrive, while encoding for playback checks each field first.
 */
#include "engine/IrigTime.h"

#include "engine/FormatText.h"

namespace cvx {

std::string IrigDayTimeText(const IrigTimeFields& time) {
  return FormatText(" Day %3.3d %2.2d:%2.2d:%2.6f ", time.Day, time.Hours, time.Minutes, time.Seconds);
}

// Splits the value back into the words PackIrigWords joined, word 0 from the lowest 16 bits.
std::string PackedIrigDayTimeText(std::uint64_t packedIrig) {
  const auto word = [packedIrig](int k) { return static_cast<std::uint32_t>((packedIrig >> (16 * k)) & 0xFFFF); };
  IrigTimeFields time{};
  DecodeIrigBcdTime(word(0), word(1), word(2), word(3), time);
  return IrigDayTimeText(time);
}

namespace {

// Gives 0 to 15, since a nibble above 9 is passed on as it is.
std::int32_t Digit(std::uint32_t word, int lowBit) { return static_cast<std::int32_t>((word >> lowBit) & 0xF); }

}  // namespace

int DecodeIrigBcdTime(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2, std::uint32_t word3,
                      IrigTimeFields& result) {
  // For example, words 3 to 0 of 0x0123, 0x1345, 0x5912 and 0x3456 give day 123, 13:45 and
  // 59.123456 seconds.
  result.Day = 100 * Digit(word3, 8) + 10 * Digit(word3, 4) + Digit(word3, 0);
  result.Hours = 10 * Digit(word2, 12) + Digit(word2, 8);
  result.Minutes = 10 * Digit(word2, 4) + Digit(word2, 0);
  // The six sub-second digits are summed as a whole number of microseconds first, so the fraction is
  // divided once rather than rounded six times.
  const std::int32_t micros = 100000 * Digit(word1, 4) + 10000 * Digit(word1, 0) + 1000 * Digit(word0, 12) +
                              100 * Digit(word0, 8) + 10 * Digit(word0, 4) + Digit(word0, 0);
  result.Seconds = 10 * Digit(word1, 12) + Digit(word1, 8) + micros / 1e6;
  return 0;
}

std::uint64_t PackIrigWords(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2, std::uint32_t word3) {
  const auto low16 = [](std::uint32_t word) { return static_cast<std::uint64_t>(word & 0xFFFF); };
  return low16(word3) << 48 | low16(word2) << 32 | low16(word1) << 16 | low16(word0);
}

// Eight digits fill the result, and higher ones are dropped. Zero gives 0.
std::uint32_t ToPackedBcd(std::uint32_t n) {
  std::uint32_t result = 0;
  for (int shift = 0; n != 0 && shift < 32; shift += 4, n /= 10) result |= (n % 10) << shift;
  return result;
}

int IrigTimeToBcd(int day, int hour, int minute, int second, int microseconds, std::uint32_t& lowWord,
                  std::uint32_t& highWord) {
  const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
  // The ranges also keep each BCD field inside its bits and rule out negative values before the
  // unsigned cast in bcd.
  if (!within(day, 1, 366) || !within(hour, 0, 23) || !within(minute, 0, 59) || !within(second, 0, 59) ||
      !within(microseconds, 0, 999999)) {
    // Day 1 in BCD sits in bits 16 and up, and the zero bits are midnight.
    highWord = 0x00010000;
    lowWord = 0;
    return -1;
  }
  const auto bcd = [](int value) { return ToPackedBcd(static_cast<std::uint32_t>(value)); };
  // Day 366 at 23:59 gives 0x03662359.
  highWord = bcd(day) << 16 | bcd(hour) << 8 | bcd(minute);
  // Six digits fill exactly the 24 bits below the seconds: 59 seconds and 999999 microseconds give
  // 0x59999999.
  lowWord = bcd(second) << 24 | bcd(microseconds);
  return 0;
}

}  // namespace cvx
