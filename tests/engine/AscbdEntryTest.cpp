#include "engine/channels/AscbdEntry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/LastSettings.h"
#include "platform/ByteRecord.h"

namespace cvx {
namespace {

TEST(AscbdWordCount, BytesForBinaryTextAndBitfieldInAnyCaseBitsOtherwise) {
  struct Case {
    const char* type;
    std::int64_t size;
    std::int32_t words;
  };
  const Case cases[] = {
      {"Binary", 5, 2},  {"binary", 6, 2},  {"BITFIELD", 8, 2}, {"Text", 12, 3},  {"Binary", 10, 3},
      {"Float", 32, 1},  {"Float", 33, 2},  {"Int", 40, 2},     {"Bitfield", 4, 1}, {"Binary", 3, 1},
      {"Float", 31, 1},  {"Binary", 0, 1},  {"Float", -1, 1},   {"Text", -5, 1},  {" ", 64, 2},
      {"Uint", INT32_MAX, 67108864},        {"Text", INT32_MAX, 536870912},
  };
  for (const Case& c : cases) EXPECT_EQ(AscbdWordCount(c.type, c.size), c.words) << c.type << " " << c.size;
}

TEST(AscbdSourceKind, IntegersTakeTheDisplayFormatEveryOtherTypeTwo) {
  const LastSettingsRecord saved = LastSettings;
  LastSettings.IntegerDisplayFormat = 1;
  for (const char* type : {"Int", "Uint", "uint", "INT"}) EXPECT_EQ(AscbdSourceKind(type), 1) << type;
  for (const char* type : {"Float", "Binary", "Bitfield", "FlagStatus", "Enum", "Text", " ", "Float32"}) {
    EXPECT_EQ(AscbdSourceKind(type), 2) << type;
  }
  LastSettings = saved;
}

TEST(AnsiText, Windows1252WithAQuestionMarkForWhatItLacks) {
  EXPECT_EQ(AnsiText("\xC3\x9Cmlaut \xC3\x9F"), "\xDCmlaut \xDF");
  EXPECT_EQ(AnsiText("\xE2\x82\xAC 5"), "\x80 5");
  EXPECT_EQ(AnsiText("a\xF0\x9F\x98\x80z"), "a?z");
  EXPECT_EQ(AnsiText(""), "");
}

TEST(MakeAscbdEntry, StartsFromTheDefaultsAndCutsTextsOneShortOfTheirFields) {
  AscbdEntryFields fields;
  fields.key[0] = 34;
  fields.key[1] = 12;
  fields.key[3] = 3004;
  fields.size = 8;
  fields.dataType = "bitfield";
  fields.name = std::string(60, 'N');
  fields.units = "psi and more than sixteen";
  fields.group = "XLS";
  fields.fullName = std::string(200, 'F');
  fields.rate = 50.0;
  fields.scale = 1.0;
  const ChannelMapEntry entry = MakeAscbdEntry(fields);
  EXPECT_EQ(entry.Key[0], 34);
  EXPECT_EQ(entry.Key[1], 12);
  EXPECT_EQ(entry.Key[2], -1);
  EXPECT_EQ(entry.Key[3], 3004);
  EXPECT_EQ(entry.SourceSize, 8);
  EXPECT_EQ(entry.SizeInWords, 2);
  EXPECT_EQ(entry.SourceKind, 2);
  EXPECT_EQ(FixedText(entry.Name), std::string(49, 'N'));
  EXPECT_EQ(FixedText(entry.Units), "psi and more th");
  EXPECT_EQ(FixedText(entry.FullName), std::string(146, 'F'));
  EXPECT_EQ(FixedText(entry.Description), "");
  EXPECT_EQ(FixedText(entry.Group), "XLS");
  EXPECT_EQ(entry.Rate, 50.0);
  EXPECT_EQ(entry.Scale, 1.0);
  EXPECT_EQ(entry.Minimum, 0.0);
  EXPECT_EQ(entry.Offset, 0.0);
  EXPECT_EQ(entry.ChannelNumber, kUnassignedChannel);
  EXPECT_EQ(entry.EnumReference, 0);
  EXPECT_EQ(entry.WordTemplate, 0);
}

}  // namespace
}  // namespace cvx
