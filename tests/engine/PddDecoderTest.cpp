#include "engine/ascbd/PddDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/ascbd/PddParameters.h"
#include "tests/engine/PddFixture.h"

namespace cvx {
namespace {

using testing::BuiltRegistry;
using testing::TestRegistryJob;
using testing::FrameRun;
using testing::OneFrame;

// Group indexes of the test registry.
constexpr std::uint32_t kSum1 = 0;
constexpr std::uint32_t kCrc2 = 1;
constexpr std::uint32_t kCrc4 = 2;
constexpr std::uint32_t kKinds = 3;
constexpr std::uint32_t kGroups = 4;

std::uint32_t UintOf(std::uint32_t block) {
  return GetPddUintValue(testing::FindTestParameter(testing::TestParameterId(block, testing::kUintWithOffset),
                                                    kPddTypeUint))
      .value;
}

class PddDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { PddReceive = PddReceiveState{}; }
};

TEST_F(PddDecoderTest, OnlyAFrameThatFollowsIsDecoded) {
  struct Step {
    std::uint32_t frame;
    std::int32_t result;
    std::uint32_t sum1Status;  // after the frame
  };
  // From a fresh load; the repeated 102 carries other values, and nothing of it may be copied.
  const std::vector<Step> fresh = {{100, 100, 12}, {101, 1, 12}, {102, 1, 0}, {102, 0, 12}, {103, 1, 12},
                                   {104, 1, 0},    {106, 2, 12}, {107, 1, 12}, {108, 1, 0}};
  // Across the wrap of the frame number: 0 and 1 do not follow, and the sequence words that wrapped with
  // the frame number read stale twice more.
  const std::vector<Step> wrap = {{0xFFFFFFFE, 1, 12}, {0xFFFFFFFF, 1, 0}, {0, 1, 12}, {1, 1, 12},
                                  {2, 1, 12},          {3, 1, 8},          {4, 1, 8}, {5, 1, 0}};
  std::string frames =
      FrameRun(100, 3) + ", " + OneFrame(102, "", 3) + ", " + FrameRun(103, 2) + ", " + FrameRun(106, 3);
  for (const Step& step : wrap) frames += ", " + OneFrame(step.frame, "");
  BuiltRegistry built(TestRegistryJob(frames));
  ASSERT_TRUE(built.Built());

  std::size_t frame = 0;
  const auto decode = [&](const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      EXPECT_EQ(DecodePddFrame(built.Frames()[frame++]), step.result) << step.frame;
      EXPECT_EQ(GetPddGroupStatus(kSum1), step.sum1Status) << step.frame;
      if (step.frame == 103) {
        EXPECT_EQ(UintOf(kSum1), testing::TestValuesOf(0).uintWithOffset);
      }
    }
  };
  ASSERT_EQ(built.Load(), 0);
  decode(fresh);
  PddReceive = PddReceiveState{};
  ASSERT_EQ(built.Load(), 0);
  PddReceive.lastFrameNumber = 0xFFFFFFFD;
  PddReceive.previousFrameNumber = 0xFFFFFFFC;
  decode(wrap);
}

TEST_F(PddDecoderTest, EachRateSwapsAtItsHarmonicWithEveryFasterRate) {
  BuiltRegistry built(TestRegistryJob(""));
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  // Rows flipped by frames 1 to 8 with harmonics 1, 2 and 4.
  const std::vector<std::array<std::uint32_t, 3>> flipped = {{1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1},
                                                             {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}};
  PddFrameRecord frame{};
  for (std::uint32_t number = 1; number <= flipped.size(); ++number) {
    const auto before = PddReceive.toggles;
    frame.FrameNumber = number;
    DecodePddFrame(frame);
    for (std::uint32_t row = 0; row < 3; ++row) {
      EXPECT_EQ(PddReceive.toggles[row] ^ before[row], flipped[number - 1][row])
          << "frame " << number << ", row " << row;
    }
  }
}

TEST_F(PddDecoderTest, ASpoiledCheckMarksCorruptAndARepeatedSequenceStale) {
  struct Case {
    const char* name;
    std::uint32_t group;
    std::uint32_t frame;    // the first frame carrying a piece of the damaged block
    std::uint32_t pieces;   // frames carrying its pieces
    std::uint32_t readAt;   // the first frame after which the getters read that block
    std::string options;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"two-sum spoiled", kSum1, 105, 1, 106, R"("spoil": ["sum1"])", 4},
      {"CRC spoiled", kCrc2, 106, 1, 108, R"("spoil": ["crc2"])", 4},
      {"split CRC spoiled", kCrc4, 110, 2, 112, R"("spoil": ["crc4"])", 4},
      {"two-sum sequence repeated", kSum1, 105, 1, 106, R"("repeat_sequence": ["sum1"])", 8},
      {"CRC sequence repeated", kCrc2, 106, 1, 108, R"("repeat_sequence": ["crc2"])", 8},
      {"split CRC both", kCrc4, 110, 2, 112, R"("spoil": ["crc4"], "repeat_sequence": ["crc4"])", 12},
      {"no check to spoil", kKinds, 105, 1, 106, R"("spoil": ["kinds"])", 0},
  };
  std::string frames;
  for (const Case& c : cases) {
    frames += (frames.empty() ? "" : ", ") + FrameRun(100, c.frame - 100);
    for (std::uint32_t f = c.frame; f < c.frame + c.pieces; ++f) frames += ", " + OneFrame(f, c.options);
    frames += ", " + FrameRun(c.frame + c.pieces, c.readAt + 1 - c.frame - c.pieces);
  }
  BuiltRegistry built(TestRegistryJob(frames));
  ASSERT_TRUE(built.Built());
  std::size_t next = 0;
  for (const Case& c : cases) {
    PddReceive = PddReceiveState{};
    ASSERT_EQ(built.Load(), 0);
    const std::size_t count = c.readAt - 100 + 1;
    built.Decode(next, count);
    next += count;
    for (std::uint32_t g = 0; g < kGroups; ++g) {
      EXPECT_EQ(GetPddGroupStatus(g), g == c.group ? c.expected : 0) << c.name << ", group " << g;
    }
  }
}

TEST_F(PddDecoderTest, AFrameGapMarksBothBuffersOfEveryBlockUntilTheStreamRecovers) {
  BuiltRegistry built(TestRegistryJob(FrameRun(100, 8) + ", " + FrameRun(109, 8)));
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  built.Decode(0, 8);
  for (std::uint32_t g = 0; g < kGroups; ++g) ASSERT_EQ(GetPddGroupStatus(g), 0u) << g;
  built.Decode(8, 1);  // frame 109, after 108 went missing
  for (const PddBlockState& block : PddReceive.blockStates.blocks) {
    EXPECT_EQ(block.status[0], kPddStaleAndCorrupt);
    EXPECT_EQ(block.status[1], kPddStaleAndCorrupt);
  }
  built.Decode(9, 7);  // up to 116: every rate has swapped in a complete block again
  for (std::uint32_t g = 0; g < kGroups; ++g) EXPECT_EQ(GetPddGroupStatus(g), 0u) << g;
}

TEST_F(PddDecoderTest, ASlowerBlockKeepsItsPreviousValueUntilItsNextHarmonic) {
  // Values change with frame 108; block b reads variant b before and variant b + 3 after.
  BuiltRegistry built(TestRegistryJob(FrameRun(100, 8) + ", " + FrameRun(108, 5, 3)));
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  built.Decode(0, 8);
  struct After {
    std::uint32_t frame;
    std::array<std::size_t, 3> variants;  // of sum1, crc2, crc4
  };
  const std::vector<After> table = {{107, {0, 1, 2}}, {108, {0, 1, 2}}, {109, {3, 1, 2}},
                                    {110, {3, 4, 2}}, {111, {3, 4, 2}}, {112, {3, 4, 5}}};
  std::size_t frame = 8;
  for (const After& after : table) {
    if (after.frame > 107) built.Decode(frame++, 1);
    for (std::uint32_t block = 0; block < 3; ++block) {
      EXPECT_EQ(UintOf(block), testing::TestValuesOf(after.variants[block]).uintWithOffset)
          << "after frame " << after.frame << ", block " << testing::kTestBlocks[block];
    }
  }
}

// A block that one piece fills whole and a second piece of the same message then partly overwrites: its
// status is that of the bytes it closed with, and each later check takes in the second piece before it.
TEST_F(PddDecoderTest, ABlockPartlyOverwrittenAfterItClosedReadsTheCheckOfWhatItClosedWith) {
  constexpr std::uint32_t kSize = 64;
  constexpr std::uint32_t kSecondPiece = kPddNicDataOffset + 8 + kSize;
  const std::string job = R"({"description": {
      "sources": [{"channel": 1, "function_application_id": 33, "function_id": 7, "instance": 1}],
      "rates": [{"harmonic": 1}],
      "groups": [{"name": "mixed", "size": 64, "check": "crc", "rate": 0, "channel": 1, "id": 10,
                  "function_id": 7, "instance": 1, "pieces": [64, {"offset": 0, "length": 16}]}],
      "messages": [{"name": "m", "source": 1, "elements": [{"position": 8, "group": "mixed", "piece": 0},
                                                           {"position": 72, "group": "mixed", "piece": 1}]}],
      "schedule": [{"slots": "all", "message": "m", "offset": 12288}]},
    "frames": [{"first": 100, "count": 6}]})";
  BuiltRegistry built(job);
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  std::vector<std::uint32_t> statuses;
  for (PddFrameRecord frame : built.Frames()) {
    reinterpret_cast<std::uint8_t*>(&frame)[kSecondPiece] ^= 0xFF;
    DecodePddFrame(frame);
    statuses.push_back(GetPddGroupStatus(0));
  }
  // 100 does not follow; 101 closes on the side read after 102; from 102 on each check takes in the
  // previous frame's second piece.
  EXPECT_EQ(statuses, (std::vector<std::uint32_t>{12, 12, 0, 4, 4, 4}));
}

}  // namespace
}  // namespace cvx
