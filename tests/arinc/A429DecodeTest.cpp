// The ARINC-429 conversion's texts: field values by type and resolution, the IRIG time words of a
// record's UTC time, and the raw, decoded and unresolved lines.
#include <gtest/gtest.h>

#include <string>

#include "arinc/A429ConversionCsv.h"
#include "arinc/A429Definitions.h"
#include "platform/ByteRecord.h"

namespace cvx {
namespace {

A429LabelDefinition Definition(A429FieldType type, int start, int stop, double resolution) {
  A429LabelDefinition definition;
  definition.type = type;
  definition.enabled = true;
  definition.startBit = start;
  definition.stopBit = stop;
  definition.resolution = resolution;
  return definition;
}

std::string ValueText(const A429LabelDefinition& definition, std::uint32_t word) {
  char text[kA429ValueTextMax];
  return std::string(text, WriteA429FieldValue(text, definition, word));
}

TEST(A429FieldValue, EachTypeAndResolution) {
  using T = A429FieldType;
  const struct {
    const char* name;
    A429LabelDefinition definition;
    std::uint32_t word;
    const char* text;
  } cases[] = {
      {"binary, bit 18 set, res 0.5: negative with six decimals", Definition(T::Binary, 11, 18, 0.5), 0x80u << 10,
       "-64.000000, "},
      {"binary, bit 18 clear", Definition(T::Binary, 11, 18, 0.5), 0x7Fu << 10, "63.500000, "},
      {"binary res 1: an integer", Definition(T::Binary, 11, 18, 1.0), 0xFFu << 10, "-1, "},
      {"binary without resolution: the field", Definition(T::Binary, 11, 18, 0.0), 0x80u << 10, "-128, "},
      {"unsigned res 1", Definition(T::Unsigned, 11, 18, 1.0), 0xFFu << 10, "255, "},
      {"unsigned without resolution", Definition(T::Unsigned, 11, 18, 0.0), 0x81u << 10, "129, "},
      {"unsigned res 0.25", Definition(T::Unsigned, 1, 8, 0.25), 0x83, "32.750000, "},
      {"bcd res 1", Definition(T::Bcd, 11, 29, 1.0), 0x12345u << 10, "12345, "},
      {"bcd res 0.1", Definition(T::Bcd, 11, 29, 0.1), 0x12345u << 10, "1234.500000, "},
      {"discrete SSM 3", Definition(T::Discrete, 30, 31, 0.0), 0x60000000, "0b11, "},
      {"discrete keeps its leading zeros", Definition(T::Discrete, 9, 12, 0.0), 0x2u << 8, "0b0010, "},
      {"start bit 0 gives 0", Definition(T::Unsigned, 0, 8, 1.0), 0xFF, "0, "},
      // The product of a 32-bit field and a whole resolution is kept whole in 64 bits.
      {"32-bit unsigned field x 16", Definition(T::Unsigned, 1, 32, 16.0), 0xFFFFFFFF, "68719476720, "},
      {"32-bit binary field", Definition(T::Binary, 1, 32, 2.0), 0x80000000, "-4294967296, "},
      {"whole resolution past 2^31", Definition(T::Unsigned, 1, 8, 1e10), 0x3, "30000000000, "},
      {"bits past 32 are cut", Definition(T::Unsigned, 25, 40, 1.0), 0xAB000000, "171, "},
      {"start past 32 gives 0", Definition(T::Discrete, 33, 40, 0.0), 0xFFFFFFFF, "0b, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueText(c.definition, c.word), c.text);
  }
}

TEST(A429FieldValue, BcdDigits) {
  EXPECT_EQ(BcdToInt(0), 0u);
  EXPECT_EQ(BcdToInt(0x59), 59u);
  EXPECT_EQ(BcdToInt(0x12345678), 12345678u);
  // Digits past 9 count as their value, as in the sum of each digit times its power of ten.
  EXPECT_EQ(BcdToInt(0xFF), 165u);
  EXPECT_EQ(BcdToInt(0xFFFFFFFF), 166666665u);
}

TEST(A429Time, UtcTimeAsIrigWords) {
  const struct {
    const char* name;
    std::uint32_t seconds, nanoseconds;
    std::uint32_t dayWord, microsecondWord, year;
  } cases[] = {
      {"the example record", 1000000000, 500000000, 0x02520146, 0x40500000, 0x2001},
      {"the epoch", 0, 0, 0x00010000, 0x00000000, 0x1970},
      {"a leap year's last day", 1735689599, 999999999, 0x03662359, 0x59999999, 0x2024},
      // Bits 29-0 hold up to 1,073,741,823 ns: more than a second must not reach the seconds digits.
      {"nanoseconds past a second", 1000000000, 0x3FFFFFFF, 0x02520146, 0x40999999, 0x2001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t year = 0, microsecondWord = 0, dayWord = 0;
    EXPECT_EQ(UnixTimeToIrigBcd(c.seconds, c.nanoseconds, &year, microsecondWord, dayWord), 0);
    EXPECT_EQ(dayWord, c.dayWord);
    EXPECT_EQ(microsecondWord, c.microsecondWord);
    EXPECT_EQ(year, c.year);
  }
}

TEST(A429Lines, RawDecodedAndUnresolved) {
  char line[kA429LineMax];
  A429LineTime lineTime;
  EXPECT_EQ(std::string(line, WriteA429RawData(lineTime.Write(line, {1000000000, 2u << 30 | 500000000, 0}), 0xABCD)),
            "252:01:46:40.500000, 2, 0000ABCD");

  A429LabelDefinition altitude = Definition(A429FieldType::Binary, 11, 18, 0.5);
  altitude.label = 0203;
  SetFixedText(altitude.name, "ALT  baro");
  SetFixedText(altitude.units, "ft");
  // SSM 3 (bits 30-29), SDI 1 (bits 9-8), label 203.
  const std::uint32_t word = 0x60000000 | 0x80u << 10 | 0x100 | 0x83;
  const A429RecordLineParts decoded(lineTime, {1000000000, 2u << 30 | 500000000, word});
  EXPECT_EQ(std::string(line, decoded.WriteDecoded(line, A429LineField(altitude))),
            "252:01:46:40.500000, 2, 203, ALT  baro, 0x60020183, 0b11, 0b01, -64.000000, ft");
  const A429RecordLineParts unresolved(lineTime, {1000000000, 2u << 30 | 500000000, 0x00000241});
  EXPECT_EQ(std::string(line, unresolved.WriteUnresolved(line)),
            "252:01:46:40.500000, 2, 101, , 0x00000241, 0b00, 0b10");
}

}  // namespace
}  // namespace cvx
