/*
 * Builds the text pieces of a conversion line from a record's time, channel and word. A429LineTime
 * keeps the text down to the seconds and remakes it when the second changes; A429RecordLineParts
 * joins it with label and bit texts from tables worked out at compile time. Pieces are copied at a
 * fixed size and the position moves on by the real length, so they must be written from left to
 * right, each covering the padding of the one before.
 */
#include "arinc/A429ConversionCsv.h"

#include <algorithm>
#include <array>
#include <cassert>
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
  // tm_yday counts from 0, the IRIG day from 1: 13:05 on 31 December of a common year gives
  // 0x03651305.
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

// "%o, " of every label, in eight bytes, and its length.
struct LabelText {
  char text[8];
  std::size_t length;
};
constexpr auto kLabelTexts = [] {
  std::array<LabelText, 256> texts{};
  for (int label = 0; label < 256; ++label) {
    LabelText& entry = texts[label];
    // Leading zeros are left out, as %o does: label 8 becomes "10, " and label 255 "377, ".
    if (label >= 64) entry.text[entry.length++] = static_cast<char>('0' + label / 64);
    if (label >= 8) entry.text[entry.length++] = static_cast<char>('0' + label / 8 % 8);
    entry.text[entry.length++] = static_cast<char>('0' + label % 8);
    entry.text[entry.length++] = ',';
    entry.text[entry.length++] = ' ';
  }
  return texts;
}();

// ", 0b%d%d, 0b%d%d" of every SSM and SDI, indexed by SSM << 2 | SDI, in sixteen bytes.
constexpr std::size_t kBitsTextLength = 12;
constexpr auto kBitsTexts = [] {
  std::array<std::array<char, 16>, 16> texts{};
  for (int index = 0; index < 16; ++index) {
    // Index 9 is SSM 2 and SDI 1, giving ", 0b10, 0b01".
    const auto digit = [index](int bit) { return static_cast<char>('0' + ((index >> bit) & 1)); };
    texts[index] = {',', ' ', '0', 'b', digit(3), digit(2), ',', ' ', '0', 'b', digit(1), digit(0)};
  }
  return texts;
}();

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
  assert(static_cast<std::size_t>(out - secondsText_) == kSecondsLength);
  seconds_ = seconds;
}

A429RecordLineParts::A429RecordLineParts(A429LineTime& time, const A429RecordingRecord& record)
    : word_(record.word) {
  const LabelText& label = kLabelTexts[word_ & 0xFF];
  char* end = time.Write(head_, record);
  // The time and channel take 24 characters, so this copy of 8 ends exactly at the 32 bytes of
  // head_. A longer time part needs a larger head_.
  std::memcpy(end, label.text, sizeof label.text);
  end += label.length;
  headLength_ = static_cast<std::size_t>(end - head_);
  end = WriteHexWord(Put(wordPart_, ", 0x"), word_);
  std::memcpy(end, kBitsTexts[(word_ >> 29 & 3) << 2 | (word_ >> 8 & 3)].data(), 16);
  end += kBitsTextLength;
  wordPartLength_ = static_cast<std::size_t>(end - wordPart_);
  // Left out of wordPartLength_: WriteDecoded adds 2 to take it in, WriteUnresolved ends the line
  // before it.
  Put(end, ", ");
}

char* A429RecordLineParts::WriteUnresolved(char* out) const {
  return PutPadded(PutPadded(out, head_, headLength_), wordPart_, wordPartLength_);
}

}  // namespace cvx
