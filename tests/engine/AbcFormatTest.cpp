/*
 * Checks how a raw A/B/C frame is split into messages, how taken frames are kept by bus and slot,
 * and how recording sizes, record headers and IRIG time are worked out. AbcFrameOf supplies frames
 * of known content. The index tests pass their own length table, while the storing test goes
 * through TakeAbcFrame and reads words back from the global AbcFrames, which the fixture clears
 * around each test.
 */
#include "engine/abc/AbcFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "tests/engine/AbcFixture.h"

namespace cvx {
namespace {

constexpr int kSlot = 5;

using Messages = std::vector<testing::TestAbcMessage>;

testing::TestAbcFrame FrameOf(const Messages& messages) { return testing::AbcFrameOf(messages, kSlot); }

AbcLengthTable Lengths() {
  AbcLengthTable lengths{};
  lengths[10] = 8;
  lengths[20] = 5;
  lengths[21] = 4;
  lengths[200] = 1;
  lengths[201] = 2030;
  return lengths;
}

class AbcFormatTest : public ::testing::Test {
 protected:
  AbcFormatTest() { AbcFrames.Clear(); }
  ~AbcFormatTest() override { AbcFrames.Clear(); }
};

TEST_F(AbcFormatTest, MessagesAreIndexedByTheirLabelPositionUntilTheStreamEndsOrBreaks) {
  // Positions count from the stream's start, where byte 0 is a flag, so 0 is free to mean absent.
  // Message 10 has its label at 1 and takes 8 + 2 = 10 bytes, putting the next label at 11; after
  // a 3-byte message 140 there, the following label is at 16.
  const struct {
    const char* name;
    Messages messages;
    std::map<int, std::uint16_t> positions;  // ids not named read 0
  } cases[] = {
      {"two messages, then the end", {{10, 8}, {20, 5}}, {{10, 1}, {20, 11}}},
      {"an unknown id from 130 on is 3 bytes long", {{10, 8}, {140, 3}, {20, 5}}, {{10, 1}, {140, 11}, {20, 16}}},
      {"an unknown id below 130 breaks the stream", {{10, 8}, {25, 3}, {20, 5}}, {{10, 1}}},
      {"a missing closing flag breaks it after its message", {{10, 8}, {20, 5, false}, {21, 4}}, {{10, 1}, {20, 11}}},
      {"a message longer than the frame is left out", {{10, 8}, {201, 2030}}, {{10, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AbcMessagePositions positions = IndexAbcFrameMessages(FrameOf(c.messages), Lengths());
    for (int id = 0; id < kAbcMessageIds; ++id) {
      const auto want = c.positions.contains(id) ? c.positions.at(id) : std::uint16_t{0};
      EXPECT_EQ(positions[static_cast<std::size_t>(id)], want) << "id " << id;
    }
  }
}

TEST_F(AbcFormatTest, AFrameFullToItsLastByteIsWalkedWithoutReadingPastIt) {
  // Messages of a label byte alone (three bytes with their flags) fill the stream; the walk stays inside.
  Messages messages = {{10, 8}};
  // Message 10 leaves 2032 - 10 = 2022 stream bytes, room for exactly 674 of these 1000. The index
  // keeps the last position of a repeated id, here 2030.
  for (int i = 0; i < 1000; ++i) messages.push_back({200, 1});
  const std::uint16_t last = IndexAbcFrameMessages(FrameOf(messages), Lengths())[200];
  EXPECT_GT(last, kAbcStreamBytes - 4);
  EXPECT_LT(last, kAbcStreamBytes);
}

TEST_F(AbcFormatTest, TakingAFrameReplacesThatSlotsFrameAndIndexOnItsBusOnly) {
  // No definition loaded: id 10 has no length and ends the walk; from id 130 on a message is 3 long.
  // Two such messages first keep the words clear of the slot byte.
  const Messages head = {{130, 3}, {131, 3}};
  const auto frameOf = [&](Messages tail) {
    tail.insert(tail.begin(), head.begin(), head.end());
    return FrameOf(tail);
  };
  EXPECT_EQ(TakeAbcFrame(1, FrameOf({{10, 8}, {140, 3, true, 0x1234, 1}})), kSlot);
  EXPECT_FALSE(AbcFrames.ReadMessageWord(1, kSlot, 140, 1));
  EXPECT_EQ(TakeAbcFrame(1, frameOf({{140, 3, true, 0x1234, 1}, {150, 3, true, 0x5678, 1}})), kSlot);
  EXPECT_EQ(AbcFrames.ReadMessageWord(1, kSlot, 140, 1), 0x1234);
  EXPECT_EQ(AbcFrames.ReadMessageWord(1, kSlot, 150, 1), 0x5678);
  // This frame has no message 140, so the word found a moment ago must be gone: no position from
  // the slot's previous frame may remain.
  EXPECT_EQ(TakeAbcFrame(1, frameOf({{150, 3, true, 0x9ABC, 1}})), kSlot);
  EXPECT_FALSE(AbcFrames.ReadMessageWord(1, kSlot, 140, 1));
  EXPECT_EQ(AbcFrames.ReadMessageWord(1, kSlot, 150, 1), 0x9ABC);
  EXPECT_FALSE(AbcFrames.ReadMessageWord(0, kSlot, 150, 1));
}

TEST(AbcRecording, TheFileLimitIsMinutesOf4800RecordsLessOneRecordIn64Bits) {
  // One minute is 4800 x 2064 - 2064 = 9,905,136 bytes, and 0 minutes counts as 1. The second
  // argument replaces the 4800: 2 x 8 - 1 = 15 records.
  EXPECT_EQ(AbcRecordingLimitBytes(1), 9'905'136u);
  EXPECT_EQ(AbcRecordingLimitBytes(0), 9'905'136u);
  EXPECT_EQ(AbcRecordingLimitBytes(9999), 99'062'090'736u);
  EXPECT_EQ(AbcRecordingLimitBytes(2, 8), 15 * 2064u);
}

TEST(AbcRecording, TheRecordHeaderCarriesTheDiscretesTheBusTheCounterAndTheFrameLength) {
  const AbcRecordHeader header = MakeAbcRecordHeader(1, 0x1F5, 7, 1'700'000'000);
  // Of the discretes 0x1F5 only the low four bits, 5, are kept; they stand in the word's top four
  // bits, and the bus in bit 0.
  EXPECT_EQ(header.SourceWord, 0x50000001u);
  EXPECT_EQ(AbcRecordBus(header), 1);
  EXPECT_EQ(header.WriteTime, 1'700'000'000u);
  EXPECT_EQ(header.RecordCounter, 7u);
  EXPECT_EQ(header.FrameLength, 2048u);
  EXPECT_EQ(MakeAbcRecordHeader(0, 0, 0, 0).SourceWord, 0u);
  EXPECT_EQ(kAbcRecordBytes, 2064u);

  std::array<std::uint8_t, kAbcFrameBytes> frame{};
  // Each word gives its low 16 bits, the first word lowest: 0xFFFF1234 adds only 1234, at the low
  // end.
  const std::uint32_t words[4] = {0xFFFF1234, 0x00015967, 0x2359, 0x366};
  std::memcpy(frame.data(), words, sizeof words);
  EXPECT_EQ(AbcFrameIrig(frame), 0x0366'2359'5967'1234ull);
}

}  // namespace
}  // namespace cvx
