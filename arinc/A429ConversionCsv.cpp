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

// "%o, %s, 0x%08X, 0b%d%d, 0b%d%d" of the label, a name, the word, its bits 30-29 and 9-8.
char* WriteLabelNameWordBits(char* out, std::uint32_t word, std::string_view name) {
  out = WriteOctal(out, word & 0xFF, 1);
  out = Put(Put(Put(out, ", "), name), ", 0x");
  out = WriteHexWord(out, word);
  out = WriteBits(Put(out, ", 0b"), word, 30, 2, true);
  return WriteBits(Put(out, ", 0b"), word, 9, 2, true);
}

}  // namespace

void A429LineTime::MakeSecondsText(std::uint32_t seconds) {
  std::uint32_t dayWord = 0;
  std::uint32_t microsecondWord = 0;
  UnixTimeToIrigBcd(seconds, 0, nullptr, microsecondWord, dayWord);
  char* out = WriteHex(secondsText_, dayWord >> 16, 3, true);
  *out++ = ':';
  out = WriteHex(out, (dayWord >> 8) & 0xFF, 2, true);
  *out++ = ':';
  out = WriteHex(out, dayWord & 0xFF, 2, true);
  *out++ = ':';
  out = WriteHex(out, microsecondWord >> 24, 2, true);
  *out++ = '.';
  secondsLength_ = static_cast<std::size_t>(out - secondsText_);
  seconds_ = seconds;
  known_ = true;
}

char* WriteA429RawData(char* out, std::uint32_t word) { return WriteHexWord(out, word); }

char* WriteA429Decoded(char* out, const A429LabelDefinition& definition, std::uint32_t word) {
  out = WriteLabelNameWordBits(out, word, FixedText(definition.name));
  out = WriteA429FieldValue(Put(out, ", "), definition, word);
  return Put(out, FixedText(definition.units));
}

char* WriteA429Unresolved(char* out, std::uint32_t word) { return WriteLabelNameWordBits(out, word, {}); }

}  // namespace cvx
