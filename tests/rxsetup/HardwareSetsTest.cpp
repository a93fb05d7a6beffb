// The hardware-set file: the bytes written for three sets, and what a damaged file reads as.
#include "rxsetup/HardwareSets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteRecord.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {
namespace {

HardwareSetRecord Set(const std::string& name, int index) {
  HardwareSetRecord record{};
  SetFixedText(record.SetName, name);
  EXPECT_TRUE(SetSetText(record, SetField::AdapterAddress, "127.0.0.7"));
  EXPECT_TRUE(SetSetText(record, SetField::Database, "/db/" + name + ".mdb"));
  record.ConfigurationIndex = index;
  SetFixedText(record.ConfigurationName, "Config " + name);
  return record;
}

HardwareSetTable Table(const std::vector<HardwareSetRecord>& records) {
  HardwareSetTable table;
  for (const HardwareSetRecord& record : records) table.records[static_cast<std::size_t>(table.count++)] = record;
  return table;
}

std::vector<std::string> Names(const HardwareSetTable& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.count; ++i) names.emplace_back(FixedText(table.records[static_cast<std::size_t>(i)].SetName));
  return names;
}

std::int32_t I32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

std::string TextAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset));
}

class HardwareSetsTest : public ::testing::Test {
 protected:
  std::string File() const { return folder_.Root() + "/AscbRxTabSettings.log"; }

  // A file of the header and the records, each cut or padded to recordSize.
  void WriteRaw(std::int32_t count, std::int32_t recordSize, const std::vector<HardwareSetRecord>& records,
                std::size_t cutFromEnd = 0) {
    std::vector<std::uint8_t> bytes(8);
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, &recordSize, 4);
    for (const HardwareSetRecord& record : records) {
      const auto* raw = reinterpret_cast<const std::uint8_t*>(&record);
      const std::size_t size = recordSize > 0 ? static_cast<std::size_t>(recordSize) : 0;
      std::vector<std::uint8_t> image(raw, raw + std::min(size, sizeof record));
      image.resize(size, 0xEE);
      bytes.insert(bytes.end(), image.begin(), image.end());
    }
    bytes.resize(bytes.size() - cutFromEnd);
    WriteFileBytes(File(), bytes.data(), bytes.size());
  }

  TempBaseFolder folder_;
};

TEST_F(HardwareSetsTest, ThreeSetsAreWrittenAtTheirOffsetsZeroFilledAndReadBack) {
  HardwareSetRecord third = Set("Third", 2);
  const std::string longest(259, 'p');
  ASSERT_TRUE(SetSetText(third, SetField::MapFile, longest));
  EXPECT_FALSE(SetSetText(third, SetField::MapFile, longest + "q"));
  const HardwareSetTable table = Table({Set("First", 0), Set("Second", -1), third});
  ASSERT_TRUE(WriteHardwareSets(File(), table));

  const std::vector<std::uint8_t> bytes = ReadFileBytes(File());
  ASSERT_EQ(bytes.size(), 8u + 3u * 4724u);
  EXPECT_EQ(I32At(bytes, 0), 3);
  EXPECT_EQ(I32At(bytes, 4), 4724);
  const std::size_t at = 8 + 2 * 4724;
  EXPECT_EQ(TextAt(bytes, at), "Third");
  EXPECT_EQ(TextAt(bytes, at + 288), "127.0.0.7");
  EXPECT_EQ(TextAt(bytes, at + 3180), "/db/Third.mdb");
  EXPECT_EQ(TextAt(bytes, at + 2920), longest);
  EXPECT_EQ(bytes[at + 2920 + 259], 0);
  EXPECT_EQ(I32At(bytes, at + 3440), 2);
  EXPECT_EQ(I32At(bytes, 8 + 4724 + 3440), -1);
  EXPECT_EQ(TextAt(bytes, at + 3444), "Config Third");
  // Every byte of a set that holds no text is zero: after the texts, in unused fields, in the reserve.
  for (std::size_t i = at + 5; i < at + 256; ++i) ASSERT_EQ(bytes[i], 0) << i;
  for (std::size_t i = at + 320; i < at + 2920; ++i) ASSERT_EQ(bytes[i], 0) << i;
  for (std::size_t i = at + 3700; i < at + 4724; ++i) ASSERT_EQ(bytes[i], 0) << i;

  const HardwareSetTable read = ReadHardwareSets(File());
  ASSERT_EQ(read.count, 3);
  EXPECT_EQ(std::memcmp(read.records.data(), table.records.data(), 3 * sizeof(HardwareSetRecord)), 0);
  EXPECT_EQ(ReadHardwareSets(File() + ".none").count, 0);
}

TEST_F(HardwareSetsTest, ADamagedFileReadsOnlyWhatFitsItsSixteenSlotsAndItsFields) {
  std::vector<HardwareSetRecord> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(Set("S" + std::to_string(i), i));
  const std::vector<HardwareSetRecord> three(twenty.begin(), twenty.begin() + 3);
  const struct {
    const char* name;
    std::int32_t count;
    std::int32_t recordSize;
    std::vector<HardwareSetRecord> records;
    std::size_t cut;
    int expected;
  } cases[] = {
      {"more sets than slots", 20, 4724, twenty, 0, 16},
      {"a count past the records there", 100, 4724, three, 0, 3},
      {"a negative count", -1, 4724, three, 0, 0},
      {"a negative record size", 3, -1, three, 0, 0},
      {"a record size of 0", 3, 0, three, 0, 0},
      {"a short last record", 3, 4724, three, 100, 2},
      {"records of 4,000 bytes", 3, 4000, three, 0, 3},
      {"records of 5,000 bytes", 3, 5000, three, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRaw(c.count, c.recordSize, c.records, c.cut);
    const HardwareSetTable table = ReadHardwareSets(File());
    ASSERT_EQ(table.count, c.expected);
    for (int i = 0; i < table.count; ++i) {
      const HardwareSetRecord& record = table.records[static_cast<std::size_t>(i)];
      EXPECT_EQ(FixedText(record.SetName), "S" + std::to_string(i));
      EXPECT_EQ(SetText(record, SetField::Database), "/db/S" + std::to_string(i) + ".mdb");
      // What lies beyond a short record's bytes reads as zero.
      const auto* raw = reinterpret_cast<const std::uint8_t*>(&record);
      for (std::size_t b = std::min<std::size_t>(static_cast<std::size_t>(c.recordSize), 4724); b < 4724; ++b) {
        ASSERT_EQ(raw[b], 0) << b;
      }
    }
    for (int i = table.count; i < kHardwareSetSlots; ++i) {
      EXPECT_EQ(table.records[static_cast<std::size_t>(i)].SetName[0], 0);
    }
  }
}

TEST_F(HardwareSetsTest, TextsWithoutTheirTerminatorEndInsideTheirFields) {
  HardwareSetRecord full{};
  std::memset(&full, 'A', sizeof full);
  full.ConfigurationIndex = 1;
  WriteRaw(1, 4724, {full});
  const HardwareSetTable table = ReadHardwareSets(File());
  ASSERT_EQ(table.count, 1);
  const HardwareSetRecord& record = table.records[0];
  EXPECT_EQ(FixedText(record.SetName).size(), 255u);
  EXPECT_EQ(FixedText(record.ConfigurationName).size(), 255u);
  for (const SetFieldInfo& info : kSetFields) EXPECT_EQ(SetText(record, info.field).size(), info.size - 1) << info.editName;
}

TEST_F(HardwareSetsTest, DeletingTheSecondOfFiveKeepsTheOthersInTheirOrder) {
  HardwareSetTable table = Table({Set("1", 0), Set("2", 0), Set("3", 0), Set("4", 0), Set("5", 0)});
  ASSERT_TRUE(DeleteHardwareSet(table, 1));
  EXPECT_EQ(Names(table), (std::vector<std::string>{"1", "3", "4", "5"}));
  EXPECT_EQ(table.records[4].SetName[0], 0);
  EXPECT_FALSE(DeleteHardwareSet(table, 4));
  EXPECT_FALSE(DeleteHardwareSet(table, -1));
  EXPECT_EQ(table.count, 4);
}

}  // namespace
}  // namespace cvx::testing
