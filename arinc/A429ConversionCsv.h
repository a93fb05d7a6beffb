// The lines of the ARINC-429 conversion CSV: the record's time as IRIG BCD words, the raw line, the
// decoded line per definition and the line of an unresolved label. Lines are written without their
// line break, which the output file adds as CR LF.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "arinc/A429Definitions.h"
#include "arinc/A429RecordingFile.h"
#include "engine/NumberText.h"
#include "platform/ByteRecord.h"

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

// "%03X:%02X:%02X:%02X.%06X, %d, " of a record's IRIG time words (UnixTimeToIrigBcd) and its channel.
// The day, hours, minutes and seconds change once a second, so their text is made only then.
class A429LineTime {
 public:
  char* Write(char* out, const A429RecordingRecord& record) {
    if (record.seconds != seconds_) MakeSecondsText(record.seconds);
    // A fixed-size copy is one move; the line has room for it, and the rest is written over.
    std::memcpy(out, secondsText_, sizeof secondsText_);
    return WriteMicrosecondsAndChannel(out + kSecondsLength, record);
  }

 private:
  // "DDD:HH:MM:SS.": a day of year has three digits, the others two.
  static constexpr std::size_t kSecondsLength = 13;

  void MakeSecondsText(std::uint32_t seconds);
  // The six BCD digits of microseconds in hexadecimal are their decimal digits, held at 999,999, followed
  // by ", ", the channel's one digit (it has two bits) and ", ", in two stores.
  static char* WriteMicrosecondsAndChannel(char* out, const A429RecordingRecord& record) {
    WriteZeroPadded<6>(out, std::min<std::uint32_t>(RecordNanoseconds(record) / 1000, 999999));
    const auto channel = static_cast<std::uint64_t>('0' + RecordChannel(record));
    const std::uint64_t separated = 0x202C00202Cull | channel << 16;
    std::memcpy(out + 6, &separated, sizeof separated);
    return out + 11;
  }

  // None before the first record: its seconds are a 32-bit count.
  std::uint64_t seconds_ = ~std::uint64_t{0};
  char secondsText_[16] = {};
};

// After the time part: "%08X" of the word.
inline char* WriteA429RawData(char* out, std::uint32_t word) { return WriteHexWord(out, word); }

// A definition as its decoded lines carry it, its name and units measured and its value's form worked out
// once for a conversion. The definition must outlive it.
struct A429LineField {
  explicit A429LineField(const A429LabelDefinition& of)
      : definition(&of),
        nameLength(FixedText(of.name).size()),
        unitsLength(FixedText(of.units).size()),
        value(of) {}
  const A429LabelDefinition* definition;
  std::size_t nameLength;
  std::size_t unitsLength;
  A429FieldValue value;
};

// What every line of one record shares, made once a record: its head, "<time and channel>%o, " of the
// label, and its word's part, ", 0x%08X, 0b%d%d, 0b%d%d" of the word, its SSM (bits 30-29) and SDI
// (bits 9-8).
class A429RecordLineParts {
 public:
  A429RecordLineParts(A429LineTime& time, const A429RecordingRecord& record);
  // "<head>%s<word's part>, <value>, %s" of the field's name, value and units. Inline: a decoded line is
  // most of a conversion's work, and a call for each would cost it several percent.
  char* WriteDecoded(char* out, const A429LineField& field) const {
    const A429LabelDefinition& definition = *field.definition;
    out = PutPadded(out, head_, headLength_);
    out = PutPadded(out, definition.name, field.nameLength);
    out = PutPadded(out, wordPart_, wordPartLength_ + 2);
    out = field.value.Write(out, word_);
    return PutPadded(out, definition.units, field.unitsLength);
  }
  // "<head><word's part>": the line of a label the definitions do not have.
  char* WriteUnresolved(char* out) const;

 private:
  // A copy of the whole of a fixed-size source, of which the first length bytes are the text: one move of
  // a size known here, where a copy of the length alone is a call. The line has room for it, and what is
  // past the text is written over or left past the line's end.
  template <std::size_t N>
  static char* PutPadded(char* out, const char (&source)[N], std::size_t length) {
    std::memcpy(out, source, N);
    return out + length;
  }

  std::uint32_t word_;
  char head_[32] = {};
  std::size_t headLength_;
  // The word's part and the ", " a decoded line follows it with.
  char wordPart_[32] = {};
  std::size_t wordPartLength_;
};

}  // namespace cvx
