#include "arinc/Arinc429Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/FolderTree.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

template <typename T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

class Arinc429SettingsTest : public ::testing::Test {
 protected:
  Arinc429SettingsTest() { A429Settings.SetDefaultSettings(); }
  ~Arinc429SettingsTest() override { A429Settings.SetDefaultSettings(); }
  const std::string& File() const { return Paths.a429SettingsFile; }
  testing::TempBaseFolder base_;
};

TEST_F(Arinc429SettingsTest, AMissingFileIsWrittenWithTheDefaultsAtTheirOffsets) {
  A429AdapterSettings changed = A429Settings.Adapter(3);
  changed.Rx[0].PollRateMs = 7.0;
  A429Settings.StoreAdapter(3, changed);
  Initialize_ARINC429_settings();

  const std::vector<std::uint8_t> file = testing::ReadFileBytes(File());
  ASSERT_EQ(file.size(), 40964u);
  EXPECT_EQ(At<std::uint32_t>(file, 0), 1u) << "adapter 1 selected";
  for (const std::size_t adapter : {0u, 3u, 255u}) {
    const std::size_t record = 4 + 160 * adapter;
    for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(At<double>(file, record + 16 + 24 * n), 50.0);
    for (std::size_t t = 0; t < 2; ++t) {
      EXPECT_EQ(At<double>(file, record + 112 + 32 * t), 100.0);
      EXPECT_EQ(At<std::int32_t>(file, record + 120 + 32 * t), 4);
    }
  }
  EXPECT_EQ(A429Settings.Adapter(3).Rx[0].PollRateMs, 50.0);
  const std::string log = testing::RunLogText();
  const std::size_t started = log.find("ARINC-429 Init Started");
  const std::size_t defaulted = log.find("ARINC-429 Init Had to Default, no settings file!");
  const std::size_t read = log.find("ARINC-429 Last Settings Read");
  EXPECT_LT(started, defaulted);
  EXPECT_LT(defaulted, read);
  EXPECT_NE(read, std::string::npos);
}

TEST_F(Arinc429SettingsTest, AFileIsReadBackAndWhatNoAdapterCanTakeIsCleaned) {
  A429AdapterSettings seven = A429Settings.Adapter(7);
  seven.Rx[2] = {1, 1, 0, {}, 2.5};
  seven.Tx[1] = {1, 0, 1, {}, 12.5, 9, {}};
  A429Settings.StoreAdapter(7, seven);
  A429AdapterSettings damaged = A429Settings.Adapter(200);
  damaged.Rx[0].PollRateMs = std::numeric_limits<double>::quiet_NaN();
  damaged.Rx[1].PollRateMs = -5.0;
  damaged.Rx[2].PollRateMs = 1e300;
  damaged.Rx[3].Speed = 5;
  damaged.Tx[0].MasterRateMs = 0.0;
  damaged.Tx[0].Parity = -1;
  damaged.Tx[1].MasterRateMs = std::numeric_limits<double>::infinity();
  A429Settings.StoreAdapter(200, damaged);
  A429Settings.SelectAdapter(200);
  ASSERT_TRUE(A429Settings.Save(File()));
  A429Settings.SetDefaultSettings();

  EXPECT_EQ(A429Settings.Load(File()), A429SettingsRead::Read);
  EXPECT_EQ(A429Settings.SelectedAdapter(), 200u);
  const A429AdapterSettings readSeven = A429Settings.Adapter(7);
  EXPECT_EQ(std::memcmp(&readSeven, &seven, sizeof seven), 0);
  const A429AdapterSettings cleaned = A429Settings.Adapter(200);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(cleaned.Rx[n].PollRateMs, 50.0) << n;
  EXPECT_EQ(cleaned.Rx[3].Speed, 0);
  EXPECT_EQ(cleaned.Tx[0].MasterRateMs, 100.0);
  EXPECT_EQ(cleaned.Tx[0].Parity, 0);
  EXPECT_EQ(cleaned.Tx[1].MasterRateMs, 100.0);
}

TEST_F(Arinc429SettingsTest, AFileOfAnotherSizeIsNeitherReadNorReplaced) {
  for (const std::size_t size : {100u, 40963u, 40965u}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> bytes(size, 0xFF);
    testing::WriteFileBytes(File(), bytes.data(), bytes.size());
    A429AdapterSettings kept = A429Settings.Adapter(7);
    kept.Tx[0].MasterRateMs = 12.5;
    A429Settings.StoreAdapter(7, kept);
    EXPECT_EQ(A429Settings.Load(File()), A429SettingsRead::WrongSize);
    EXPECT_EQ(A429Settings.Adapter(7).Tx[0].MasterRateMs, 12.5);
    EXPECT_EQ(testing::ReadFileBytes(File()), bytes);
  }
  EXPECT_NE(testing::RunLogText().find("ARINC-429 settings file " + File() + " is not 40964 bytes long"),
            std::string::npos);
}

TEST_F(Arinc429SettingsTest, RatesGoOutInWholeMicroseconds) {
  const struct {
    double ms;
    std::uint32_t us;
  } cases[] = {{2.5, 2500}, {50.0, 50000}, {0.0009, 0}, {0.0015, 1}, {4294967.0, 4294967000u}};
  for (const auto& c : cases) {
    EXPECT_TRUE(IsValidA429Rate(c.ms)) << c.ms;
    EXPECT_EQ(A429RateMicroseconds(c.ms), c.us) << c.ms;
  }
  for (const double bad : {0.0, -1.0, 4294967.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(IsValidA429Rate(bad)) << bad;
  }
}

TEST_F(Arinc429SettingsTest, SlotsAreHandedOutPerAdapterAndChannelUpTo256) {
  A429Settings.ClearSlotCounters();
  EXPECT_EQ(A429Settings.TakeSlot(17, 0), 0u);
  EXPECT_EQ(A429Settings.TakeSlot(17, 0), 1u);
  EXPECT_EQ(A429Settings.TakeSlot(17, 1), 0u);
  EXPECT_EQ(A429Settings.TakeSlot(18, 0), 0u);
  EXPECT_EQ(A429Settings.TakeSlot(17, 2), std::nullopt);
  for (std::uint32_t slot = 2; slot < 256; ++slot) ASSERT_EQ(A429Settings.TakeSlot(17, 0), slot);
  EXPECT_EQ(A429Settings.TakeSlot(17, 0), std::nullopt) << "the 257th word has no slot";
  EXPECT_EQ(A429Settings.TakeSlot(17, 0), std::nullopt);
  A429Settings.RestartSlots(17, 0);
  EXPECT_EQ(A429Settings.TakeSlot(17, 0), 0u);
  EXPECT_EQ(A429Settings.TakeSlot(17, 1), 1u) << "the other channel keeps counting";
}

}  // namespace
}  // namespace cvx
