#include "engine/recording/PlaybackPositionTable.h"

#include <gtest/gtest.h>

namespace cvx {
namespace {

TEST(PlaybackPositionTable, OnlyItsValidEntriesAreFoundAndTheTrackBarEndsAtTheLastOfThem) {
  PlaybackPositionTable table;
  EXPECT_EQ(table.TrackBarMaximum(), 0u);
  EXPECT_FALSE(table.Find(0));
  ASSERT_TRUE(table.Append({1, 2, 3, 4, 5}));
  EXPECT_EQ(table.TrackBarMaximum(), 0u);
  ASSERT_TRUE(table.Append({6, 7, 8, 9, 10}));
  EXPECT_EQ(table.TrackBarMaximum(), 1u);
  ASSERT_TRUE(table.Find(1));
  EXPECT_EQ(table.Find(1)->FileOffset, 8u);
  EXPECT_EQ(table.Find(1)->FrameNumber, 10u);

  // A rebuild with fewer entries leaves none of the older table readable.
  table.Clear();
  ASSERT_TRUE(table.Append({11, 12, 13, 14, 15}));
  EXPECT_FALSE(table.Find(1));
  EXPECT_EQ(table.Find(0)->IrigLow, 11u);
}

TEST(PlaybackPositionTable, AFullTableTakesNoMoreEntries) {
  PlaybackPositionTable table;
  for (std::uint32_t i = 0; i < kPlaybackPositionCapacity; ++i) ASSERT_TRUE(table.Append({i, 0, i, 1, i}));
  EXPECT_FALSE(table.Append({0, 0, 0, 0, 0}));
  EXPECT_EQ(table.Count(), kPlaybackPositionCapacity);
  EXPECT_EQ(table.TrackBarMaximum(), 131071u);
  EXPECT_EQ(table.Find(131071)->FileOffset, 131071u);
  EXPECT_FALSE(table.Find(131072));
}

}  // namespace
}  // namespace cvx
