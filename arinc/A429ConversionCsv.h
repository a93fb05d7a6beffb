// The lines of the ARINC-429 conversion CSV: the record's time as IRIG BCD words, the raw line, the
// decoded line per definition and the line of an unresolved label. Lines are written without their
// line break, which the output file adds as CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arinc/A429Definitions.h"

namespace cvx {

inline constexpr std::string_view kA429RawHeader = "IRIG Time, Channel, Data";
inline constexpr std::string_view kA429DecodedHeader =
    "IRIG Time, Channel, Label, Name, Hex Word, SSM, SDI, Decoded Value, Units";

// The UTC time as IRIG words: dayWord = BCD day of year << 16 | BCD hours << 8 | BCD minutes;
// microsecondWord = BCD seconds << 24 | six BCD digits of microseconds. Nanoseconds of 10^9 and more
// (the field holds up to 2^30 - 1) give 999,999 microseconds, so the digits cannot run into the seconds.
// year, when given, receives the BCD calendar year. Returns 0.
int UnixTimeToIrigBcd(std::uint32_t seconds, std::uint32_t nanoseconds, std::uint32_t* year,
                      std::uint32_t& microsecondWord, std::uint32_t& dayWord);
// The six BCD digits of microseconds of the microsecond word, held at 999,999.
std::uint32_t IrigMicrosecondDigits(std::uint32_t nanoseconds);

// The longest line a record can make: time, channel, label, name, word, bits, value and units.
inline constexpr std::size_t kA429LineMax = 128 + sizeof(A429LabelDefinition::name) +
                                            sizeof(A429LabelDefinition::units) + kA429ValueTextMax;

// "%03X:%02X:%02X:%02X.%06X, %d, " of the time words and the channel.
char* WriteA429TimeAndChannel(char* out, std::uint32_t dayWord, std::uint32_t microsecondWord, int channel);
// The two halves of it: "%03X:%02X:%02X:%02X." (day, hours, minutes, seconds), which changes once a
// second, and "%06X, %d, " (microseconds, channel).
char* WriteA429SecondsText(char* out, std::uint32_t dayWord, std::uint32_t microsecondWord);
char* WriteA429MicrosecondsAndChannel(char* out, std::uint32_t microsecondWord, int channel);
// After the time part: "%08X" of the word.
char* WriteA429RawData(char* out, std::uint32_t word);
// After the time part: "%o, %s, 0x%08X, 0b%d%d, 0b%d%d, " (label, name, word, SSM, SDI), value, units.
char* WriteA429Decoded(char* out, const A429LabelDefinition& definition, std::uint32_t word);
// After the time part: "%o, , 0x%08X, 0b%d%d, 0b%d%d" of a label the definitions do not have.
char* WriteA429Unresolved(char* out, std::uint32_t word);

}  // namespace cvx
