#include "engine/ascbd/AscbdFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace cvx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A datagram of the layout whose every byte after the header names its own position (mod 251), so that
// a misplaced copy shows.
Bytes Datagram(AscbdLayout layout, std::uint32_t number, std::uint32_t word2 = 0) {
  const AscbdLayoutInfo info = DescribeLayout(layout);
  Bytes bytes(info.minimumBytes + (layout == AscbdLayout::Untagged ? 0x100 : 0));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  std::memset(bytes.data(), 0, info.prefix + kAscbdHeaderBytes);
  std::memcpy(bytes.data() + info.prefix, &number, 4);
  std::memcpy(bytes.data() + info.prefix + 8, &word2, 4);
  const std::string_view tag = info.kind == AscbdRecordKind::Max ? kEascbMaxTag : kEascbTag;
  if (layout != AscbdLayout::Untagged) std::memcpy(bytes.data() + info.prefix + kAscbdTagOffset, tag.data(), 8);
  return bytes;
}

const std::uint8_t* FrameBytes(const PddFrameRecord& frame) { return reinterpret_cast<const std::uint8_t*>(&frame); }

bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

bool AllZero(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(AscbdFormatTest, LayoutsAreToldByTheirTagsAndDatagramsShorterThanTheirLayoutAreKnown) {
  const struct {
    AscbdLayout layout;
    AscbdRecordKind kind;
    std::size_t prefix, minimum;
  } cases[] = {
      {AscbdLayout::Eascb, AscbdRecordKind::Eascb, 0, 0x6200},
      {AscbdLayout::PrefixedEascb, AscbdRecordKind::Eascb, 32, 0x6220},
      {AscbdLayout::EascbMax, AscbdRecordKind::Max, 0, 0x8200},
      {AscbdLayout::PrefixedEascbMax, AscbdRecordKind::Max, 32, 0x8220},
      {AscbdLayout::Untagged, AscbdRecordKind::Short, 0, 0x6100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    EXPECT_EQ(DetectFrameLayout(Datagram(c.layout, 1)), c.layout);
    const AscbdLayoutInfo info = DescribeLayout(c.layout);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.prefix, c.prefix);
    EXPECT_EQ(info.minimumBytes, c.minimum);
  }
  EXPECT_EQ(RecordBytes(AscbdRecordKind::Short), 0x6000u);
  EXPECT_EQ(RecordBytes(AscbdRecordKind::Eascb), 0x6200u);
  EXPECT_EQ(RecordBytes(AscbdRecordKind::Max), 0x8200u);
  // Too short to hold a tag: taken as untagged, and far shorter than that layout.
  EXPECT_EQ(DetectFrameLayout(Bytes(40, 0)), AscbdLayout::Untagged);
}

TEST(AscbdFormatTest, EascbMaxDataGoesToTheOffsetOfHeaderWord2OrTo0x1800) {
  const struct {
    std::uint32_t word2, offset;
  } cases[] = {{0x20000000, 0x2000}, {0, 0x1800},          {0x40000000, 0x4000},
               {0x40010000, 0x1800}, {0x00100000, 0x0010}, {0x0000FFFF, 0x1800}};
  auto frame = std::make_unique<PddFrameRecord>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word2);
    AscbdFrameHeader header{};
    header.PddOffsetWord = c.word2;
    EXPECT_EQ(MaxPddOffset(header), c.offset);
    // Live and recorded frames go through the same placement.
    const Bytes datagram = Datagram(AscbdLayout::PrefixedEascbMax, 7, c.word2);
    FrameFromDatagram(datagram, AscbdLayout::PrefixedEascbMax, *frame);
    EXPECT_TRUE(SameBytes(FrameBytes(*frame) + c.offset, datagram.data() + 32 + 512, 0x8000));
    EXPECT_TRUE(AllZero(FrameBytes(*frame) + 4, c.offset - 4));
  }
  // An offset below 4 puts the data's first bytes under word 0, which keeps the frame number.
  const Bytes low = Datagram(AscbdLayout::PrefixedEascbMax, 7, 0x00010000);
  FrameFromDatagram(low, AscbdLayout::PrefixedEascbMax, *frame);
  EXPECT_EQ(frame->FrameNumber, 7u);
  EXPECT_TRUE(SameBytes(FrameBytes(*frame) + 4, low.data() + 32 + 512 + 3, 0x8000 - 3));
}

TEST(AscbdFormatTest, EachLayoutPutsItsNicDataWhereTheDecoderReadsIt) {
  auto live = std::make_unique<PddFrameRecord>();
  auto played = std::make_unique<PddFrameRecord>();
  for (const AscbdLayout layout : {AscbdLayout::Eascb, AscbdLayout::PrefixedEascb, AscbdLayout::EascbMax,
                                   AscbdLayout::PrefixedEascbMax, AscbdLayout::Untagged}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const AscbdLayoutInfo info = DescribeLayout(layout);
    const Bytes datagram = Datagram(layout, 0x1234, 0x20000000);
    const std::uint8_t* nic = datagram.data() + info.prefix + 512;
    FrameFromDatagram(datagram, layout, *live);
    EXPECT_EQ(live->FrameNumber, 0x1234u);
    const std::uint8_t* bytes = FrameBytes(*live);
    switch (info.kind) {
      case AscbdRecordKind::Eascb: EXPECT_TRUE(SameBytes(bytes + 0x3000, nic, 0x6000)); break;
      case AscbdRecordKind::Max: EXPECT_TRUE(SameBytes(bytes + 0x2000, nic, 0x8000)); break;
      case AscbdRecordKind::Short:
        // Bus 0, the 0x100 bytes between the bus areas, bus 1: the whole 0x6000 bytes after the header.
        EXPECT_TRUE(SameBytes(bytes + 0x3000, nic, 0x6000));
        break;
    }
    // Only the frame number of the header reaches the frame record.
    EXPECT_TRUE(AllZero(bytes + 4, 0x1800 - 4));

    // The record kept in a recording, played back, gives the decoder the same bus areas.
    const RecordParts parts = RecordFromDatagram(datagram, layout);
    ASSERT_EQ(parts.Bytes(), RecordBytes(info.kind));
    Bytes record(parts.parts[0].begin(), parts.parts[0].end());
    record.insert(record.end(), parts.parts[1].begin(), parts.parts[1].end());
    EXPECT_TRUE(SameBytes(record.data(), datagram.data() + info.prefix, 512));
    FrameFromRecord(record, info.kind, *played);
    if (info.kind == AscbdRecordKind::Short) {
      EXPECT_TRUE(SameBytes(FrameBytes(*played) + 0x3000, bytes + 0x3000, 0x2F00));
      EXPECT_TRUE(SameBytes(FrameBytes(*played) + 0x6000, bytes + 0x6000, 0x2F00));
      EXPECT_TRUE(SameBytes(record.data() + 512 + 0x2F00, datagram.data() + 0x3200, 0x2F00));
    } else {
      EXPECT_TRUE(SameBytes(FrameBytes(*played), bytes, sizeof(PddFrameRecord)));
    }
  }
}

TEST(AscbdFormatTest, AnUntaggedDatagramEndingAfterBus1IsZeroFilled) {
  Bytes datagram = Datagram(AscbdLayout::Untagged, 3);
  datagram.resize(0x6100);
  auto frame = std::make_unique<PddFrameRecord>();
  std::memset(frame.get(), 0xFF, sizeof *frame);
  FrameFromDatagram(datagram, AscbdLayout::Untagged, *frame);
  EXPECT_TRUE(SameBytes(FrameBytes(*frame) + 0x6000, datagram.data() + 0x3200, 0x2F00));
  EXPECT_TRUE(AllZero(FrameBytes(*frame) + 0x8F00, 0xC000 - 0x8F00));
}

TEST(AscbdFormatTest, FileLimitsAre64BitAndNeverBelowOneMinute) {
  const struct {
    std::uint32_t minutes;
    std::size_t record;
    bool header;
    std::uint64_t limit;
  } cases[] = {
      {1, 0x6200, true, 4800ull * 25088 + 0x501000 - 0x8200},
      {1, 0x6200, false, 4800ull * 25088 - 0x8200},
      {0, 0x6200, true, 4800ull * 25088 + 0x501000 - 0x8200},
      {9999, 0x8200, true, 9999ull * 4800 * 0x8200 + 0x501000 - 0x8200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordingLimitBytes(c.minutes, kAscbdFramesPerMinute, c.record, c.header), c.limit) << c.minutes;
  }
}

TEST(AscbdFormatTest, RecordedImageSizeFollowsTheRegistryLengthPlusItsCrcWord) {
  EXPECT_FALSE(RegistryNeeds5MbImage(0x400000 - 4));
  EXPECT_TRUE(RegistryNeeds5MbImage(0x400000));
  EXPECT_EQ(FirstRecordOffset(false), 0x401000u);
  EXPECT_EQ(FirstRecordOffset(true), 0x501000u);
}

TEST(AscbdFormatTest, ExtensionsAreTheFileNamesOwn) {
  const struct {
    const char* path;
    const char* stem;
    int segment;
  } cases[] = {
      {"/home/j.doe/rec/Rec_x.01", "/home/j.doe/rec/Rec_x", 1},
      {"/data/flight.2/Rec.03", "/data/flight.2/Rec", 3},
      {"/data/flight.2/Rec", "/data/flight.2/Rec", -1},
      {"/data/Rec.rec", "/data/Rec", -1},
      {"Rec.12x", "Rec", 12},
      {"/data/.hidden", "/data/", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathWithoutExtension(c.path), c.stem) << c.path;
    EXPECT_EQ(PathSegmentNumber(c.path), c.segment) << c.path;
  }
  EXPECT_EQ(SegmentPath("/a.b/Rec", 2), "/a.b/Rec.02");
  EXPECT_EQ(SegmentPath("/a.b/Rec", 123), "/a.b/Rec.123");
}

}  // namespace
}  // namespace cvx
