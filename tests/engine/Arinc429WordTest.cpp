#include "engine/Arinc429Word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cvx {
namespace {

// Label 132 (octal), SDI 01, data field 0x12345, SSM 10, parity 1.
constexpr std::uint32_t kWord = 0xC48D155A;
constexpr std::uint32_t FieldWord(std::uint32_t field) { return field << 10; }

struct FormatCase {
  const char* name;
  std::uint32_t word;
  std::int32_t kind;
  const char* text;
};

TEST(Arinc429Word, EachKindShowsTheWordAsTheWindowWritesIt) {
  const FormatCase cases[] = {
      {"HEX19LS field 1 reversed", FieldWord(1), kA429Hex19Ls, " 40000h "},
      {"HEX19LS field 0x40000 reversed", FieldWord(0x40000), kA429Hex19Ls, " 00001h "},
      {"HEX19MS", kWord, kA429Hex19Ms, " 12345h "},
      {"HEX32 two blanks after", kWord, kA429Hex32, " C48D155Ah  "},
      {"BIN19LS field bit 0 first", FieldWord(1), kA429Bin19Ls, "  1000000000000000000b  "},
      {"BIN19MS field bit 18 first", FieldWord(1), kA429Bin19Ms, " 0000000000000000001b "},
      {"BINARY32 word bit 31 first", 0x80000001, kA429Binary32, " 10000000000000000000000000000001b "},
      {"ENG", kWord, kA429Eng, " C48D155Ah "},
      {"no such kind", kWord, 107, ""},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatArinc429Word(c.word, c.kind), c.text) << c.name;
}

TEST(Arinc429Word, EveryKindReadsItsOwnTextBackToTheField) {
  for (const std::uint32_t word : {kWord, 0u, 0xFFFFFFFFu, FieldWord(1), FieldWord(0x40000) | 0x1FF}) {
    for (std::int32_t kind = kA429Hex19Ls; kind <= kA429Eng; ++kind) {
      const Arinc429FieldText read = ReadArinc429FieldText(FormatArinc429Word(word, kind), kind);
      EXPECT_EQ(read.field, Arinc429DataField(word)) << Arinc429KindName(kind) << " " << std::hex << word;
      EXPECT_TRUE(read.messages.empty()) << Arinc429KindName(kind);
    }
  }
}

constexpr const char* kTooLarge19 =
    "The entered data is too large for 19-bits, The data will be truncated and may not be what you desired.";
constexpr const char* kTooLarge32 =
    "The entered data is too large for 32-bits, The data will be truncated and may not be what you desired.";
constexpr const char* kNotBinary = "The entered data is not binary, The field will be returned to 0. Please Try again";
constexpr const char* kNotHex =
    "The entered data is not hexadecimal, The field will be returned to 0. Please Try again";

struct ParseCase {
  const char* name;
  std::int32_t kind;
  std::string text;
  std::uint32_t field;
  std::vector<std::string> messages;
};

TEST(Arinc429Word, OperatorTextsGiveTheFieldAndTheKindsMessages) {
  const std::string ones19(19, '1');
  const ParseCase cases[] = {
      {"HEX19LS reversed", kA429Hex19Ls, "40000", 1, {}},
      {"HEX19LS above 19 bits", kA429Hex19Ls, "80001h", 0x40000, {kTooLarge19}},
      {"HEX19MS with h and blanks", kA429Hex19Ms, "  7FFFFh ", 0x7FFFF, {}},
      {"HEX19MS 0x prefix, lower case", kA429Hex19Ms, "0x1a2b3", 0x1A2B3, {}},
      {"HEX19MS truncated", kA429Hex19Ms, "FFFFF", 0x7FFFF, {kTooLarge19}},
      {"HEX19MS above 32 bits is still too large", kA429Hex19Ms, "100000000", 0, {kTooLarge19}},
      {"HEX19MS no digit", kA429Hex19Ms, "zz", 0, {kNotHex}},
      {"HEX32 takes bits 10-28", kA429Hex32, "C48D155A", 0x12345, {}},
      {"HEX32 keeps the low 32 bits", kA429Hex32, "7C48D155A", 0x12345, {}},
      {"HEX32 empty", kA429Hex32, "", 0, {kNotHex}},
      {"ENG as HEX32", kA429Eng, " C48D155Ah ", 0x12345, {}},
      {"BIN19LS last digit is bit 18", kA429Bin19Ls, "0000000000000000001b", 0x40000, {}},
      {"BIN19MS first digit is bit 18", kA429Bin19Ms, "1000000000000000000", 0x40000, {}},
      {"BIN19LS three digits", kA429Bin19Ls, "001b", 0, {kNotBinary}},
      {"BIN19LS a bad digit", kA429Bin19Ls, "1000000000000000002", 0, {kNotBinary}},
      {"BIN19MS first token only", kA429Bin19Ms, " 1000000000000000000b 111", 0x40000, {}},
      {"BIN19MS 20 digits", kA429Bin19Ms, "1" + std::string(19, '0'), 0x40000, {kTooLarge19}},
      {"BIN19MS long, cut to 19", kA429Bin19Ms, ones19 + "0101b", 0x7FFFF, {kTooLarge19}},
      {"BIN19MS long and not binary", kA429Bin19Ms, std::string(25, 'x'), 0, {kTooLarge19, kNotBinary}},
      {"BINARY32 character 3 is field bit 18", kA429Binary32, "0001" + std::string(28, '0') + "b", 0x40000, {}},
      {"BINARY32 character 21 is field bit 0", kA429Binary32, std::string(21, '0') + "1" + std::string(10, '0'), 1, {}},
      {"BINARY32 33 digits", kA429Binary32, std::string(33, '0'), 0, {kTooLarge32}},
      {"BINARY32 short", kA429Binary32, "0101b", 0, {kNotBinary}},
  };
  for (const ParseCase& c : cases) {
    const Arinc429FieldText read = ReadArinc429FieldText(c.text, c.kind);
    EXPECT_EQ(read.field, c.field) << c.name;
    EXPECT_EQ(read.messages, c.messages) << c.name;
  }
}

TEST(Arinc429Word, ParityCountsTheOnesOfBits0To30) {
  // Three ones: odd parity leaves bit 31 clear, even sets it.
  EXPECT_EQ(WithArinc429Parity(0x80000007, Arinc429Parity::Odd), 0x00000007u);
  EXPECT_EQ(WithArinc429Parity(0x00000007, Arinc429Parity::Even), 0x80000007u);
  EXPECT_EQ(WithArinc429Parity(0x00000003, Arinc429Parity::Odd), 0x80000003u);
  for (const std::uint32_t word : {kWord, 0u, 0x7FFFFFFFu, 0x60000C5Au}) {
    for (const Arinc429Parity parity : {Arinc429Parity::Odd, Arinc429Parity::Even}) {
      EXPECT_EQ(ParityOfArinc429Word(WithArinc429Parity(word, parity)), parity) << std::hex << word;
    }
  }
}

TEST(Arinc429Word, FieldsAreTheirBits) {
  EXPECT_EQ(Arinc429Label(kWord), 0132u);
  EXPECT_EQ(Arinc429DataField(kWord), 0x12345u);
  EXPECT_EQ(Arinc429WithDataField(kWord, 0xFFFFFFFF), kWord | 0x1FFFFC00u);
  EXPECT_EQ(Arinc429WithDataField(kWord, 0), kWord & ~0x1FFFFC00u);
  EXPECT_EQ(ReversedArinc429Field(ReversedArinc429Field(0x12345)), 0x12345u);
}

}  // namespace
}  // namespace cvx
