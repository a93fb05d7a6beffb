#include "arinc/A429ConversionCsv.h"

#include <algorithm>
#include <ctime>

#include "engine/IrigTime.h"
#include "engine/NumberText.h"
#include "platform/ByteRecord.h"

namespace cvx {

int UnixTimeToIrigBcd(std::uint32_t seconds, std::uint32_t nanoseconds, std::uint32_t* year,
                      std::uint32_t& microsecondWord, std::uint32_t& dayWord) {
  const std::time_t time = seconds;
  std::tm utc{};
  gmtime_r(&time, &utc);
  const auto bcd = [](int value) { return ToPackedBcd(static_cast<std::uint32_t>(value)); };
  dayWord = bcd(utc.tm_yday + 1) << 16 | bcd(utc.tm_hour) << 8 | bcd(utc.tm_min);
  microsecondWord = bcd(utc.tm_sec) << 24 | IrigMicrosecondDigits(nanoseconds);
  if (year != nullptr) *year = bcd(utc.tm_year + 1900);
  return 0;
}

std::uint32_t IrigMicrosecondDigits(std::uint32_t nanoseconds) {
  return ToPackedBcd(std::min<std::uint32_t>(nanoseconds / 1000, 999999));
}

namespace {

char* Put(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// "%0NX" for the fields every record writes (its word, its microseconds): a fixed count of digits needs
// none of the general writer's width checks, which cost a conversion a tenth of its time.
template <int Digits>
char* WriteFixedHex(char* out, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = Digits - 1; i >= 0; --i) out[i] = kDigits[value & 0xF], value >>= 4;
  return out + Digits;
}

// "%o, %s, 0x%08X, 0b%d%d, 0b%d%d" of the label, a name, the word, its bits 30-29 and 9-8.
char* WriteLabelNameWordBits(char* out, std::uint32_t word, std::string_view name) {
  out = WriteOctal(out, word & 0xFF, 1);
  out = Put(Put(Put(out, ", "), name), ", 0x");
  out = WriteFixedHex<8>(out, word);
  out = WriteBits(Put(out, ", 0b"), word, 30, 2, true);
  return WriteBits(Put(out, ", 0b"), word, 9, 2, true);
}

}  // namespace

char* WriteA429SecondsText(char* out, std::uint32_t dayWord, std::uint32_t microsecondWord) {
  out = WriteHex(out, dayWord >> 16, 3, true);
  *out++ = ':';
  out = WriteHex(out, (dayWord >> 8) & 0xFF, 2, true);
  *out++ = ':';
  out = WriteHex(out, dayWord & 0xFF, 2, true);
  *out++ = ':';
  out = WriteHex(out, microsecondWord >> 24, 2, true);
  *out++ = '.';
  return out;
}

char* WriteA429MicrosecondsAndChannel(char* out, std::uint32_t microsecondWord, int channel) {
  out = WriteFixedHex<6>(out, microsecondWord);
  out = WriteDecimal(Put(out, ", "), channel);
  return Put(out, ", ");
}

char* WriteA429TimeAndChannel(char* out, std::uint32_t dayWord, std::uint32_t microsecondWord, int channel) {
  return WriteA429MicrosecondsAndChannel(WriteA429SecondsText(out, dayWord, microsecondWord), microsecondWord,
                                         channel);
}

char* WriteA429RawData(char* out, std::uint32_t word) { return WriteFixedHex<8>(out, word); }

char* WriteA429Decoded(char* out, const A429LabelDefinition& definition, std::uint32_t word) {
  out = WriteLabelNameWordBits(out, word, FixedText(definition.name));
  out = WriteA429FieldValue(Put(out, ", "), definition, word);
  return Put(out, FixedText(definition.units));
}

char* WriteA429Unresolved(char* out, std::uint32_t word) { return WriteLabelNameWordBits(out, word, {}); }

}  // namespace cvx
