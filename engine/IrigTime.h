// IRIG time as the adapters carry it: packed BCD digits in the status record's four IRIG words.
#pragma once

#include <cstdint>
#include <string>

namespace cvx {

struct IrigTimeFields {
  std::int32_t Day;
  std::int32_t Hours;
  std::int32_t Minutes;
  double Seconds;
};

// Turns the status record's IRIG words (bytes 12, 16, 20, 24, or the same words of a recorded frame
// header) into numbers. Digits are not range-checked: an adapter's clock is shown as it reports it.
// Returns 0.
int DecodeIrigBcdTime(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2, std::uint32_t word3,
                      IrigTimeFields& result);

// " Day %3.3d %2.2d:%2.2d:%2.6f ": a decoded time as the inspectors and the analog windows show it.
std::string IrigDayTimeText(const IrigTimeFields& time);
// The same of a packed time (word 3 << 48 | ... | word 0), as the event marker dialog shows it too.
std::string PackedIrigDayTimeText(std::uint64_t packedIrig);

// The four IRIG words as one value, word 3 << 48 | word 2 << 32 | word 1 << 16 | word 0. Each word carries
// its digits in its low 16 bits; anything above them is dropped so it cannot bleed into the next field.
std::uint64_t PackIrigWords(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2, std::uint32_t word3);

// n as packed BCD, one decimal digit per 4 bits, least significant digit in bits 3..0 (59 gives 0x59).
std::uint32_t ToPackedBcd(std::uint32_t n);

// A time of the year as the two IRIG words the adapter's playback command carries: high word = day << 16 |
// hours << 8 | minutes, low word = seconds << 24 | six digits of microseconds, all BCD. Days run 1 to 366
// (a leap year's last day is a day the adapters report). 0; or -1 for a field out of range, with the words
// set to day 001 00:00:00.
int IrigTimeToBcd(int day, int hour, int minute, int second, int microseconds, std::uint32_t& lowWord,
                  std::uint32_t& highWord);

}  // namespace cvx
