#include "engine/channels/ChannelDecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Arinc429Word.h"
#include "engine/channels/Channelmap.h"
#include "platform/ByteRecord.h"
#include "tests/engine/ChannelMapFixture.h"
#include "tests/engine/PddFixture.h"

namespace cvx {
namespace {

using testing::ChannelMapTest;

TEST(GetDataTypeCode, KnownTextsInAnyCaseAndNothingElse) {
  struct Case {
    const char* text;
    std::int32_t result, code;
  };
  const Case cases[] = {
      {"Float", 0, 1},          {"Binary", 0, 2},         {"INT", 0, 3},           {"Text", 0, 4},
      {"uint", 0, 5},           {"FlagStatus", 0, 6},     {"DiscreteStatus", 0, 6}, {"NumericStatus", 0, 6},
      {"Enum", 0, 7},           {"bitfield", 0, 8},       {"ARINC-429  HEX19LS ", 0, 100},
      {"ARINC-429  HEX19MS ", 0, 101}, {"arinc-429  hex32 ", 0, 102}, {"ARINC-429  BIN19LS ", 0, 103},
      {"ARINC-429  BIN19MS ", 0, 104}, {"ARINC-429  BINARY32 ", 0, 105}, {"ARINC-429  ENG ", 0, 106},
      {"ARINC-429  HEX32", 1, 7}, {" ", 1, 7},             {"", 1, 7},              {"Float ", 1, 7},
  };
  for (const Case& c : cases) {
    std::int32_t code = -1;
    EXPECT_EQ(GetDataTypeCode(c.text, code) == 0 ? 0 : 1, c.result) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
}

TEST(BitParity, OddNumbersOfSetBitsGiveOne) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0x83, 1}, {0x3, 0}, {0, 0}, {0xFFFFFFFF, 0}, {0x80000000, 1}};
  for (const auto& [word, parity] : cases) EXPECT_EQ(BitParity(word), parity) << std::hex << word;
}

class RecordingArinc717 final : public Arinc717Receiver {
 public:
  std::int32_t FindParameterIndex(std::string_view parameter, std::string_view application,
                                  std::string_view group) override {
    asked.push_back(std::string(application) + "|" + std::string(group) + "|" + std::string(parameter));
    return parameter == "N1" ? 4 : -1;
  }
  std::vector<std::string> asked;
};

std::int32_t AddWithFullName(const char* fullName) {
  AddArinc717ParameterToMap("A", "G", "P", nullptr);
  const std::int32_t index = ChannelMap.Count() - 1;
  SetFixedText(ChannelMap.EditEntry(index).FullName, fullName);
  ChannelMap.DecodeItem(index).ExtraIndex = 99;
  return index;
}

TEST_F(ChannelMapTest, Arinc717EntriesFindTheirParameterByTheThreePartsOfTheirFullName) {
  struct Case {
    const char* fullName;
    std::int32_t extraIndex;
  };
  // An empty application or group is still a part; a name not in three parts finds nothing, and no
  // entry keeps the index its slot held before.
  const Case cases[] = {
      {"FDR\\ENGINE\\N1", 4}, {"  FDR \\ ENGINE\\ N1  ", 4}, {"FDR\\ENGINE\\N9", -1},
      {"\\FDR\\N1", 4},       {"FDR\\N1", -1},              {"FDR\\\\N1", 4},
      {"\\\\N1", 4},          {"N1", -1},                    {"FDR\\ENGINE\\N1\\X", -1},
  };
  for (const Case& c : cases) AddWithFullName(c.fullName);
  RecordingArinc717 receiver;
  ChannelMapPeers.arinc717 = &receiver;
  ResolveChannelDecodeItems(ChannelMap.Count());
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    EXPECT_EQ(ChannelMap.DecodeItem(i).DecodeIndex, kDecodeArinc717);
    EXPECT_EQ(ChannelMap.DecodeItem(i).ExtraIndex, cases[i].extraIndex) << cases[i].fullName;
  }
  EXPECT_EQ(receiver.asked[1], "FDR|ENGINE|N1");
  EXPECT_EQ(receiver.asked[3], "|FDR|N1");
  EXPECT_EQ(receiver.asked[4], "FDR||N1");
  EXPECT_EQ(receiver.asked[6], "FDR|ENGINE|N1\\X");

  // Without a receiver no entry is bound to a parameter.
  ChannelMapPeers.arinc717 = nullptr;
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) ChannelMap.DecodeItem(i).ExtraIndex = 99;
  ResolveChannelDecodeItems(ChannelMap.Count());
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) EXPECT_EQ(ChannelMap.DecodeItem(i).ExtraIndex, -1);
}

TEST_F(ChannelMapTest, AnAscbdEntryIsFoundOnceARegistryIsLoaded) {
  const std::uint32_t id = testing::TestParameterId(0, testing::kFloat);
  AscbdParameterToAdd parameter = testing::AscbdParameter("sum1.float", "Float", static_cast<std::int32_t>(id));
  parameter.FunctionId = testing::kTestFunctionId;
  parameter.Instance = testing::kTestInstance;
  parameter.Channel = testing::kTestChannel;
  testing::AddAscbd(parameter);
  EXPECT_EQ(ChannelMap.DecodeItem(0).DecodeIndex, kDecodeNotFound);

  testing::BuiltRegistry built(testing::TestRegistryJob(testing::FrameRun(0, 1)));
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  ResolveChannelDecodeItems(ChannelMap.Count());
  EXPECT_EQ(ChannelMap.DecodeItem(0).DecodeIndex, testing::FindTestParameter(id, 1));
  EXPECT_GE(ChannelMap.DecodeItem(0).DecodeIndex, 0);
  EXPECT_EQ(ChannelMap.DecodeItem(0).DecodeType, 1);
}

TEST_F(ChannelMapTest, KeysOutsideWhatTheirSourceAddressesAreNotDecoded) {
  struct Case {
    std::int32_t sourceKind;
    std::array<std::int32_t, 4> keys;
    std::int32_t sourceSize;
    std::int32_t decodeIndex;
  };
  const Case cases[] = {
      {101, {-1, 5, 0, 255}, 32, kDecodeArinc429}, {101, {-1, 5, 0, 256}, 32, kDecodeNotFound},
      {101, {-1, 0, 0, 1}, 32, kDecodeNotFound},   {101, {-1, 5, 6, 1}, 32, kDecodeNotFound},
      {200, {-1, 254, 3, -1}, 32, kDecodeAnalog},  {200, {-1, 5, 4, -1}, 32, kDecodeNotFound},
      {400, {255, 15, 1, 2047}, 16, kDecodeAscbAbc}, {400, {256, 0, 0, 0}, 16, kDecodeNotFound},
      {400, {1, 32, 0, 0}, 16, kDecodeNotFound},   {400, {1, 0, 0, 0}, 33, kDecodeNotFound},
      {500, {0, 0, 0, 0}, 32, kDecodeNotFound},
  };
  for (const Case& c : cases) {
    ChannelMapEntry entry = DefaultChannelMapEntry();
    entry.SourceKind = c.sourceKind;
    for (int k = 0; k < 4; ++k) entry.Key[k] = c.keys[k];
    entry.SourceSize = c.sourceSize;
    ChannelMap.Append(entry, 0);
  }
  ResolveChannelDecodeItems(ChannelMap.Count());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ChannelMap.DecodeItem(static_cast<std::int32_t>(i)).DecodeIndex, cases[i].decodeIndex) << i;
  }
}

TEST_F(ChannelMapTest, CsvNamesHaveUnderscoresForCommas) {
  testing::AddAscbd(testing::AscbdParameter("a,b,," + std::string(60, 'x'), "Float", 1));
  const std::string csvName = ChannelMap.DecodeItem(0).CsvName;
  EXPECT_EQ(csvName, ("1_ a_b__" + std::string(60, 'x')).substr(0, 49));
  // A name that fills its field to the last byte, as a file may hold it, keeps all 50 characters.
  ChannelMapEntry full = DefaultChannelMapEntry();
  std::memset(full.Name, 'n', sizeof full.Name);
  full.Name[7] = ',';
  ChannelMap.Append(full, 0);
  ResolveChannelDecodeItems(ChannelMap.Count());
  EXPECT_EQ(std::string(ChannelMap.DecodeItem(1).CsvName), "nnnnnnn_" + std::string(42, 'n'));
}

}  // namespace
}  // namespace cvx
