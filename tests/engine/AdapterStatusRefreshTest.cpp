#include "engine/AdapterStatusRefresh.h"

#include <gtest/gtest.h>

namespace cvx {
namespace {

TEST(AdapterStatusRefresh, TheVersionAndKindFollowLevelTransmitAndModeBits) {
  const struct {
    std::uint32_t level;
    std::uint8_t byte768;
    std::uint8_t byte7;
    bool connected;
    const char* version;
    std::int32_t kind;
  } cases[] = {
      {12, 0x80, 0x00, true, "eASCB-MAX", kAscbKindD},
      {11, 0x80, 0x01, true, "eASCB", kAscbKindD},  // below level 12 the MAX bit says nothing
      {12, 0x00, 0x09, true, "eASCB", kAscbKindD},  // the eASCB bit comes first
      {12, 0x00, 0x08, true, "ASCB-ABC", kAscbKindAbc},
      {3, 0x00, 0x00, true, "ASCB-D", kAscbKindD},
      {12, 0x80, 0x08, false, "", kAscbKindNone},
  };
  for (const auto& c : cases) {
    AdapterStatusRecord status{};
    status.SoftwareLevel = c.level;
    status.TransmitFlags = c.byte768;
    status.ModeFlags = c.byte7;
    EXPECT_EQ(AscbVersionText(status, c.connected), c.version) << c.version;
    EXPECT_EQ(AscbKindOf(status, c.connected), c.kind) << c.version;
  }
}

TEST(AdapterStatusRefresh, TheRefreshKeepsTheKindOfTheSelectedAdapterWhileItIsLive) {
  AdapterLink.Reset();
  AdapterStatusRecord status{};
  status.ModeFlags = 0x08;
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000011, {reinterpret_cast<const std::uint8_t*>(&status), sizeof status}));
  RefreshSelectedAdapterAscbKind();
  EXPECT_EQ(AdapterLink.SelectedAdapterAscbKind, kAscbKindNone);  // adapter 1 is selected
  AdapterLink.SelectedAdapterId = 17;
  RefreshSelectedAdapterAscbKind();
  EXPECT_EQ(AdapterLink.SelectedAdapterAscbKind, kAscbKindAbc);
  for (std::uint32_t tick = 0; tick < kLivenessOnStatus; ++tick) AdapterLink.AgeLiveness();
  RefreshSelectedAdapterAscbKind();
  EXPECT_EQ(AdapterLink.SelectedAdapterAscbKind, kAscbKindNone);
  AdapterLink.Reset();
}

}  // namespace
}  // namespace cvx
