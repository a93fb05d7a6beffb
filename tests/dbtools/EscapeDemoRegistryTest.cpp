// The registries of the real Access demo database, against the figures its README gives for them.

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

#include "engine/Crc32.h"
#include "tests/dbtools/ConsumeAllFixture.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using testing::SharedFixture;

struct OffsetPairResult {
  std::uint16_t bus2Base, displacement;
  std::uint32_t crc;
  const char* sha256;
};

struct DemoRegistry {
  std::int32_t configuration;
  std::array<std::uint32_t, kRegistryTableDefinitions> counts;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sources;  // (source key, application key)
  std::vector<std::array<std::uint32_t, 6>> groups;
  std::array<std::uint32_t, 3> statusKinds;  // flag, numeric, discrete
  std::array<FrameSlotRecord, 3> frames;     // 0, 1 and 79
  std::uint32_t bufferBytes;
  std::uint32_t generation;
  const char* identifier;
  const char* name;
  std::uint32_t length;
  std::array<OffsetPairResult, 2> offsetPairs;
};

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

const DemoRegistry kDemo[] = {
    {1,
     {18, 2, 80, 220, 11, 11, 5, 5, 11, 8, 3, 3, 4, 26, 6, 13, 3, 5},
     {{0x00FFFFFF, 0x00000001}, {0x01000001, 0x000A0001}, {0x01000001, 0x000A0002}, {0x01000001, 0x00150001},
      {0x02000001, 0x00220001}},
     {{0x01000064, 0x000A0001, 20, 2, 1, 1}, {0x01000065, 0x000A0001, 44, 1, 3, 0},
      {0x01000064, 0x000A0002, 20, 2, 1, 4}, {0x01000065, 0x000A0002, 44, 1, 3, 0},
      {0x010000C8, 0x00150001, 20, 2, 1, 7}, {0x010000C9, 0x00150001, 24, 0, 2, 0},
      {0x0200012C, 0x00220001, 20, 1, 2, 11}, {0x0200012D, 0x00220001, 48, 2, 3, 0}},
     {6, 4, 2},
     {{{5, 0, 0, kNone}, {1, 5, 0, kNone}, {2, 218, 0, kNone}}},
     240,
     17,
     "1-0-0-00000011",
     "Demo Baseline",
     6180,
     {{{0x3000, 0x3000, 0x41875FB9, "67b53957a909ab55b6bf1f030f89c051ed8bbdc72da46203cdc4e0fe01c40b88"},
       {0x1800, 0x3C00, 0x7147909F, "544545b48b5272b7b9bb260cf06a87e62b0a3efaf0d7ded4f3dda83d90eec590"}}}},
    {2,
     {18, 2, 80, 250, 12, 12, 6, 5, 12, 9, 3, 3, 5, 30, 6, 15, 3, 5},
     {{0x00FFFFFF, 0x00000001}, {0x01000001, 0x000A0001}, {0x01000001, 0x000A0002}, {0x01000001, 0x00150001},
      {0x02000001, 0x00220001}, {0x01000001, 0x002D0001}},
     {{0x01000064, 0x000A0001, 20, 2, 1, 1}, {0x01000065, 0x000A0001, 44, 1, 3, 0},
      {0x01000064, 0x000A0002, 20, 2, 1, 4}, {0x01000065, 0x000A0002, 44, 1, 3, 0},
      {0x010000C8, 0x00150001, 20, 2, 1, 7}, {0x010000C9, 0x00150001, 24, 0, 2, 0},
      {0x0200012C, 0x00220001, 20, 1, 1, 11}, {0x0200012D, 0x00220001, 48, 2, 3, 0},
      {0x01000190, 0x002D0001, 20, 1, 3, 13}},
     {7, 4, 3},
     {{{2, 0, 0, kNone}, {4, 2, 0, kNone}, {3, 247, 0, kNone}}},
     260,
     3,
     "2-0-0-00000003",
     "Demo Block 2",
     6728,
     {{{0x3000, 0x3000, 0x72E2E7C6, "21caf842332c6008ba4878e53e65f4775fcc0c431c022d36f5da5fcc5398cff5"},
       {0x1800, 0x3C00, 0xD296864D, "10a2aa39dc567b715943be8d5fb454058648b7a33c3ed2c3591fb68514b8258f"}}}},
};

bool SameSlot(const FrameSlotRecord& a, const FrameSlotRecord& b) {
  return std::tie(a.ReceiveCount, a.ReceiveFirst, a.TransmitCount, a.TransmitFirst) ==
         std::tie(b.ReceiveCount, b.ReceiveFirst, b.TransmitCount, b.TransmitFirst);
}

void ExpectTables(const DemoRegistry& demo, const std::vector<std::uint8_t>& bytes) {
  const std::vector<TableDefinitionRecord> pairs = testing::TableDefinitionsOf(bytes);
  for (std::size_t pair = 0; pair < kRegistryTableDefinitions; ++pair) {
    EXPECT_EQ(pairs[pair].Count, demo.counts[pair]) << "table " << pair;
  }
  const PddTableDirectory tables = testing::RegistryTables(bytes);
  ASSERT_EQ(tables.sources.count, demo.sources.size());
  for (std::uint32_t i = 0; i < tables.sources.count; ++i) {
    const SourceRecord source = tables.sources[i];
    EXPECT_EQ(std::make_pair(source.SourceKey, source.ApplicationKey), demo.sources[i]) << "source " << i;
  }
  EXPECT_EQ(tables.sources[0].Reserved, 1u);
  ASSERT_EQ(tables.rates.count, 5u);
  for (std::uint32_t i = 0; i < tables.rates.count; ++i) {
    const RateRecord rate = tables.rates[i];
    EXPECT_EQ(std::make_tuple(rate.Index, rate.PeriodMicroseconds, rate.Harmonic),
              std::make_tuple(i, 12500u << i, 1u << i));
  }
  ASSERT_EQ(tables.groups.count, demo.groups.size());
  for (std::uint32_t i = 0; i < tables.groups.count; ++i) {
    const GroupRecord g = tables.groups[i];
    EXPECT_EQ((std::array<std::uint32_t, 6>{g.GroupKey, g.ApplicationKey, g.Size, g.CheckType, g.RateRow, g.StatusIndex}),
              demo.groups[i])
        << "group " << i;
  }
  std::array<std::uint32_t, 4> kinds{};
  for (std::uint32_t i = 1; i < tables.statuses.count; ++i) ++kinds[tables.statuses[i].Kind];
  EXPECT_EQ((std::array<std::uint32_t, 3>{kinds[1], kinds[2], kinds[3]}), demo.statusKinds);
  // Groups in two chunks: 1 and 3 (ADS_SECONDARY), 7 (EMS_COUNTERS).
  std::vector<std::string> pieces;
  for (std::uint32_t i = 0; i < tables.pieces.count; ++i) {
    const ParameterElementRecord piece = tables.pieces[i];
    if (piece.GroupIndex == 1 || piece.GroupIndex == 3 || piece.GroupIndex == 7) {
      pieces.push_back(std::to_string(piece.GroupIndex) + ": " + std::to_string(piece.Length) + "@" +
                       std::to_string(piece.GroupOffset));
    }
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"1: 20@0", "1: 24@20", "3: 20@0", "3: 24@20", "7: 24@0", "7: 24@24"}));
  for (std::uint32_t slot = 0; slot < kRegistryFrameSlots; ++slot) EXPECT_GT(tables.frames[slot].ReceiveCount, 0u);
  const std::uint32_t shown[] = {0, 1, 79};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(SameSlot(tables.frames[shown[i]], demo.frames[i])) << "frame " << shown[i];
  const TableDefinitionRecord bufferSizes = pairs[1];
  std::uint32_t words[2];
  std::memcpy(words, bytes.data() + bufferSizes.Offset, sizeof(words));
  EXPECT_EQ(words[0], demo.bufferBytes);
  EXPECT_EQ(words[1], 0u);
}

void ExpectHeader(const DemoRegistry& demo, const std::vector<std::uint8_t>& bytes) {
  const RegistryHeader header = testing::HeaderOf(bytes);
  EXPECT_EQ(header.EndianMarker, kRegistryEndianMarker);
  EXPECT_EQ(header.ByteLength, demo.length);
  EXPECT_EQ(header.FormatWord, 3u);
  EXPECT_EQ(header.TableDefinitionOffset, 176u);
  EXPECT_EQ(header.LastRegGenId, demo.generation);
  EXPECT_EQ(header.LayoutWord, 0x01010000u);
  EXPECT_EQ(header.ASCBVersion, 0x04010000u);
  EXPECT_EQ(header.DataVersion, 0x0C030007u);
  EXPECT_EQ(header.ToolDataVersion, 0x020A0000u);
  EXPECT_EQ(std::string(header.Identifier, 32), std::string(demo.identifier) + std::string(32 - strlen(demo.identifier), '\0'));
  EXPECT_EQ(std::string(header.Project, 32), "DEMO-JET" + std::string(24, '\0'));
  EXPECT_EQ(std::string(header.Name, 32), std::string(demo.name) + std::string(32 - strlen(demo.name), '\0'));
  EXPECT_EQ(std::string(header.Maker, 4), std::string("NVB\0", 4));
  EXPECT_EQ(std::string(header.Generator, 12), std::string("CONSUME ALL\0", 12));
  for (std::uint8_t b : header.Reserved144) EXPECT_EQ(b, 0);
  EXPECT_EQ(header.Reserved24 | header.Reserved40 | header.Reserved168, 0u);
}

// The file's CRC word, computed as the writer of the format did: word by word, each word started from the
// complement of the previous result, over [0, N).
std::uint32_t WordByWordCrc(const std::vector<std::uint8_t>& bytes, std::uint32_t length) {
  std::uint32_t crc = Crc32Update(0, bytes.data(), 4);
  for (std::uint32_t offset = 4; offset < length; offset += 4) crc = Crc32Update(~crc, bytes.data() + offset, 4);
  return crc;
}

TEST(EscapeDemoRegistryTest, BothConfigurationsWithBothOffsetPairsGiveTheFiguresOfTheReadme) {
  testing::TempBaseFolder folder;
  for (const DemoRegistry& demo : kDemo) {
    for (const OffsetPairResult& pair : demo.offsetPairs) {
      SCOPED_TRACE("configuration " + std::to_string(demo.configuration) + ", bus-2 base " + std::to_string(pair.bus2Base));
      const std::string path = folder.Root() + "/demo.le_reg";
      const testing::ConsumeAllRun run = testing::RunConsumeAll(SharedFixture("access/escape-demo.mdb"),
                                                                demo.configuration, path, pair.bus2Base,
                                                                pair.displacement);
      ASSERT_EQ(run.result, 0);
      EXPECT_TRUE(run.messages.empty());
      std::vector<int> steps;
      for (int step = 0; step <= kConsumeAllSteps; ++step) steps.push_back(step);
      EXPECT_EQ(run.positions, steps);
      ASSERT_EQ(run.bytes.size(), demo.length + 4u);
      ExpectTables(demo, run.bytes);
      ExpectHeader(demo, run.bytes);
      std::uint32_t crc;
      std::memcpy(&crc, run.bytes.data() + demo.length, 4);
      EXPECT_EQ(crc, pair.crc);
      EXPECT_EQ(crc, WordByWordCrc(run.bytes, demo.length));
      EXPECT_EQ(testing::Sha256Of(path), pair.sha256);
    }
  }
}

}  // namespace
}  // namespace cvx
