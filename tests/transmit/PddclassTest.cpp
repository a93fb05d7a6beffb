/*
 * Checks PddClass, the transmit side that loads a registry file, takes parameter values and builds
 * the frames to send. The fixture builds a registry from a JSON job, loads it before each of its
 * tests, and finds parameters by name through Input. Most value tests follow one path: look up an
 * index, call a setter, build the next frame, then compare bytes at the field's place in group
 * sum1, or pass the frame to the receive decoder. Other tests damage copies of the registry and
 * expect a particular refusal code, and the last one uses an object that never loaded anything.
 */
#include "transmit/Pddclass.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/ascbd/PddDecoder.h"
#include "engine/ascbd/PddParameters.h"
#include "tests/engine/RegistryBytes.h"
#include "tests/transmit/TransmitFixture.h"

namespace cvx {
namespace {

using testing::BuiltTransmitJob;
using testing::Input;
using Bytes = std::vector<std::uint8_t>;

using testing::CountAt;
using testing::FieldAt;
using testing::SetWord;
using testing::Word;

// Table numbers within the registry, as passed to CountAt and FieldAt. The unnumbered entries
// continue from the one before, so kFrame2Message is 3, kPiece 8 and kGroup 9. FieldAt also takes
// the record size in bytes, the record and the word in it: (kRate, 12, 1, 2) is the last word of
// the second 12-byte rate record.
enum Table { kFrame = 2, kFrame2Message, kRate = 7, kPiece, kGroup, kStatus = 15 };

// Reads four bytes at a byte offset from the start of the frame, in host byte order. The copy
// avoids aliasing and alignment trouble that a cast to a word pointer would bring. Nothing checks
// the offset, so offset + 4 must stay within the frame.
std::uint32_t FrameWord(const PddTransmitFrame& frame, std::uint32_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(&frame) + offset, 4);
  return word;
}

class PddClassTest : public ::testing::Test {
 protected:
  // The job is already built when this runs, since job_ is a member. A failed assertion here keeps
  // the test body from running on an unloaded registry.
  void SetUp() override {
    ASSERT_TRUE(job_.Built());
    ASSERT_EQ(pdd_.LoadRegistry(job_.RegistryPath()), 0);
  }
  // Returns the index of a fixture parameter among those of its type, or -1 if there is none. The
  // fixed keys work because the fixture gives every parameter function 7, channel 1 and instance
  // 1. The group found is dropped.
  std::int32_t Find(const std::string& name) {
    std::uint32_t group = 0;
    const testing::TestInput& input = Input(name);
    return pdd_.FindParameter(7, 1, 1, input.parameterId, input.typeCode, group);
  }
  // The frame after the setters of one trigger: sum1 (harmonic 1) flips at every slot, so what was set
  // goes out in this frame.
  const PddTransmitFrame& Build() {
    // Clearing first keeps bytes of the previous build from passing for new output. Numbers run 1,
    // 2, 3 and so on within one test, and the returned reference shows the latest frame only.
    std::memset(&frame_, 0, sizeof frame_);
    frame_.FrameNumber = ++frameNumber_;
    pdd_.BuildTransmitFrame(frame_);
    return frame_;
  }

  // Without triggers the builder yields no frames, and these tests need only the registry. Each
  // test gets its own fixture object, so the builder runs again for each.
  BuiltTransmitJob job_{testing::TransmitJob("", "")};
  PddClass pdd_;
  PddTransmitFrame frame_{};
  std::uint32_t frameNumber_ = 0;
};

TEST_F(PddClassTest, LoadRefusesWithTheCodeOfTheFirstCheckThatFails) {
  const Bytes& good = job_.RegistryBytes();
  // The word at byte 4 holds the registry's length, and its last four bytes are the terminator
  // that a case below clears.
  const std::size_t length = Word(good, 4);
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    std::int32_t expected;
  };
  // Wraps a change to the bytes into a function that applies it to a fresh copy, so damage never
  // adds up across cases. The change is captured by value because the parameter is gone by the
  // time the case runs.
  const auto damaged = [&](std::function<void(Bytes&)> damage) {
    return [&good, damage] {
      Bytes b = good;
      damage(b);
      return b;
    };
  };
  const std::vector<Case> cases = {
      {"long file", [&] { Bytes b = good; b.resize(kRegistryImageBytes + 1, 0); return b; }, kTxRegistryFileTooLong},
      {"length above the image", damaged([](Bytes& b) { SetWord(b, 4, kRegistryImageBytes + 4); }),
       kTxRegistryLengthTooBig},
      {"wrong marker", damaged([](Bytes& b) { b[0] ^= 1; }), kTxRegistryNoMarker},
      {"empty file", [] { return Bytes(); }, kTxRegistryNoMarker},
      {"no terminator", damaged([&](Bytes& b) { SetWord(b, length - 4, 0); }), kTxRegistryNoTerminator},
      {"length past the file", damaged([&](Bytes& b) { SetWord(b, 4, length + 400); }), kTxRegistryNoTerminator},
      {"harmonic 0", damaged([](Bytes& b) { SetWord(b, FieldAt(b, kRate, 12, 1, 2), 0); }), kTxRegistryInvalid},
      {"seven rates", damaged([](Bytes& b) { SetWord(b, CountAt(kRate), 7); }), kTxRegistryInvalid},
      {"a table outside", damaged([](Bytes& b) { SetWord(b, CountAt(kGroup), 0x10000); }), kTxRegistryInvalid},
      {"group size 6", damaged([](Bytes& b) { SetWord(b, FieldAt(b, kGroup, 24, 1, 2), 6); }), kTxRegistryInvalid},
      {"group size 10", damaged([](Bytes& b) { SetWord(b, FieldAt(b, kGroup, 24, 1, 2), 10); }), kTxRegistryInvalid},
      {"a piece outside its group", damaged([](Bytes& b) { SetWord(b, FieldAt(b, kPiece, 12, 0, 1), 100); }),
       kTxRegistryInvalid},
      // The first transmit message of slot 0 moved so that its header still fits but its pieces do not.
      {"a message past 12,288", damaged([](Bytes& b) {
         // Word 3 of frame record 0 gives the index of its first message record, whose word 0 is
         // the message's offset in the frame. At 12,280 the 8-byte header ends exactly at 12,288,
         // so a piece at position 8 would start past the end.
         SetWord(b, FieldAt(b, kFrame2Message, 8, Word(b, FieldAt(b, kFrame, 16, 0, 3)), 0), 12280);
       }),
       kTxRegistryInvalid},
      {"a message over the frame number", damaged([](Bytes& b) {
         // The same offset word set to 2, which puts the start of the message on top of the frame
         // number.
         SetWord(b, FieldAt(b, kFrame2Message, 8, Word(b, FieldAt(b, kFrame, 16, 0, 3)), 0), 2);
       }),
       kTxRegistryInvalid},
  };
  const testing::TempBaseFolder folder(false);
  PddClass pdd;
  EXPECT_EQ(pdd.LoadRegistry(folder.Root() + "/missing.le_reg"), kTxRegistryNotOpened);
  const std::string fifo = folder.Root() + "/fifo.le_reg";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The loader has to refuse it without waiting, or the test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(pdd.LoadRegistry(fifo), kTxRegistryNotOpened);
  for (const Case& c : cases) {
    const Bytes bytes = c.make();
    const std::string path = folder.Root() + "/case.le_reg";
    testing::WriteFileBytes(path, bytes.data(), bytes.size());
    EXPECT_EQ(pdd.LoadRegistry(path), c.expected) << c.name;
    EXPECT_FALSE(pdd.Loaded()) << c.name;
  }
  // Refused or not, a later sound registry loads.
  EXPECT_EQ(pdd.LoadRegistry(job_.RegistryPath()), 0);
  EXPECT_EQ(pdd.Directory().frames.count, 80u);
}

TEST_F(PddClassTest, FindParameterGivesTheFirstRecordOfItsKeysAndItsGroup) {
  // The value 99 is no group of the fixture, so it shows whether a lookup wrote its output.
  // Indexes count within one type in the order of the fixture's list: the uints are sum1.uint 0,
  // sum1.skip 1 and crc4.uint 2. A match on crc2.dup would give index 4 and group 3 instead of 0
  // and 0.
  std::uint32_t group = 99;
  // "crc2.dup" has the keys of "sum1.int12" and comes after it.
  EXPECT_EQ(pdd_.FindParameter(7, 1, 1, Input("sum1.int12").parameterId, kPddTypeInt, group), 0);
  EXPECT_EQ(group, 0u);
  EXPECT_EQ(pdd_.FindParameter(7, 1, 1, Input("crc4.uint").parameterId, kPddTypeUint, group), 2);
  EXPECT_EQ(group, 4u);
  for (const std::uint32_t type : {0u, 9u}) {
    // Reset on each pass, because a failed lookup must leave the caller's group as it was.
    group = 99;
    EXPECT_EQ(pdd_.FindParameter(7, 1, 1, 3, type, group), -1) << type;
    EXPECT_EQ(group, 99u);
  }
  EXPECT_EQ(pdd_.FindParameter(7, 1, 1, 9999, kPddTypeFloat, group), -1);
  EXPECT_EQ(pdd_.FindParameter(7, 2, 1, Input("sum1.float").parameterId, kPddTypeFloat, group), -1);

  // Every group goes out but "consumed" (5), which is only received.
  for (std::uint32_t g = 0; g < 7; ++g) EXPECT_EQ(pdd_.IsBlockProduced(g), g == 5 ? 0 : 1) << g;
  // 65536 cut to 16 bits would be 0, a group that is produced, so the whole number has to be
  // compared.
  EXPECT_EQ(pdd_.IsBlockProduced(65536), 0);
}

TEST_F(PddClassTest, StatusRecordZeroStandsForNoParameterAndIsNeverWritten) {
  // The validator does not read status record 0, so its group and offset may point anywhere.
  Bytes bytes = job_.RegistryBytes();
  // With these words zero, a lookup with all keys zero would match record 0 if the search did not
  // leave it out.
  for (const int word : {0, 1}) SetWord(bytes, FieldAt(bytes, kStatus, 32, 0, word), 0);
  SetWord(bytes, FieldAt(bytes, kStatus, 32, 0, 2), 0x7FFFFFF0);
  SetWord(bytes, FieldAt(bytes, kStatus, 32, 0, 7), 0xFFFF);
  const testing::TempBaseFolder folder(false);
  const std::string path = folder.Root() + "/status0.le_reg";
  testing::WriteFileBytes(path, bytes.data(), bytes.size());
  PddClass pdd;
  ASSERT_EQ(pdd.LoadRegistry(path), 0);
  std::uint32_t group = 99;
  EXPECT_EQ(pdd.FindParameter(0, 0, 0, 0, kPddTypeStatus, group), -1);
  EXPECT_EQ(group, 99u);
  EXPECT_FALSE(pdd.ResolveField(kPddTypeStatus, 0).has_value());
  // Must return without writing: the offset planted above lies far outside any block. Index 1, the
  // first real status parameter, still resolves.
  pdd.SetStatusValue(0, 3);
  EXPECT_TRUE(pdd.ResolveField(kPddTypeStatus, 1).has_value());
}

TEST_F(PddClassTest, HarmonicsOneTwoAndFourFlipTheirRowsAtTheirSlots) {
  struct Case {
    std::uint32_t slot;
    std::array<std::uint32_t, 3> flipped;
  };
  // Rows 0, 1 and 2 have harmonics 1, 2 and 4, and a row flips when its harmonic divides the slot:
  // 4 flips all three, 3 only the first. Toggles carry over from case to case, so each is compared
  // with its value just before the call.
  for (const Case& c : {Case{1, {1, 0, 0}}, Case{2, {1, 1, 0}}, Case{4, {1, 1, 1}}, Case{3, {1, 0, 0}}}) {
    const std::array<std::uint32_t, 3> before = {pdd_.Toggle(0), pdd_.Toggle(1), pdd_.Toggle(2)};
    pdd_.FlipBufferToggles(c.slot);
    for (std::uint32_t row = 0; row < 3; ++row) {
      EXPECT_EQ(pdd_.Toggle(row) ^ before[row], c.flipped[row]) << "slot " << c.slot << " row " << row;
    }
  }
}

TEST_F(PddClassTest, MaskedSettersMergeTheirRawFieldIntoTheWordSent) {
  // The mask picks the field's bits from the 32-bit word at byteInBlock and the shift moves them
  // down to bit 0. sum1.enum16 starts at bit 176, which is bit 16 of the word at byte 20, hence
  // 0xFFFF0000 and 16.
  struct Case {
    const char* what;
    const char* parameter;
    std::function<void(PddClass&, std::int32_t)> set;
    std::uint32_t mask;
    std::uint32_t shift;
    std::uint32_t field;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Raw values are (value - offset) / scale: (12.5 + 10) / 0.5 = 45, and (-20.3 + 10) / 0.5 =
  // -20.6, cut to -20, or 0xFFEC in 16 bits. NaN, 1e30 and a zero scale send 0. Integers wrap:
  // 2147483647 + 100 is 0x80000063, and 3 - 5 is 0xFFFFFFFE. Enum 200 as a signed byte is -56, or
  // 0xFFC8. A flag sends 1 as 0 and 0 as 3, a numeric status swaps 0 and 3, and the other kind
  // keeps two bits, so 5 becomes 1.
  const std::vector<Case> cases = {
      {"offset and scale", "sum1.float", [](PddClass& p, std::int32_t i) { p.SetFloatValue(i, 12.5f); }, 0xFFFF, 0, 45},
      {"truncated toward zero", "sum1.float", [](PddClass& p, std::int32_t i) { p.SetFloatValue(i, -20.3f); }, 0xFFFF, 0,
       0xFFEC},
      {"NaN", "sum1.float", [=](PddClass& p, std::int32_t i) { p.SetFloatValue(i, nan); }, 0xFFFF, 0, 0},
      {"1e30", "sum1.float", [](PddClass& p, std::int32_t i) { p.SetFloatValue(i, 1e30f); }, 0xFFFF, 0, 0},
      {"ScaleFactor 0", "sum1.float0", [](PddClass& p, std::int32_t i) { p.SetFloatValue(i, 5.0f); }, ~0u, 0, 0},
      {"int in 12 bits", "sum1.int12", [](PddClass& p, std::int32_t i) { p.SetIntValue(i, -1); }, 0xFFF, 0, 0xFFF},
      {"int wraps", "sum1.int32", [](PddClass& p, std::int32_t i) { p.SetIntValue(i, 2147483647); }, ~0u, 0,
       0x80000063},
      {"uint below its offset", "sum1.uint", [](PddClass& p, std::int32_t i) { p.SetUintValue(i, 3); }, ~0u, 0,
       0xFFFFFFFE},
      {"enum", "sum1.enum4", [](PddClass& p, std::int32_t i) { p.SetEnumValue(i, 9); }, 0xF, 0, 9},
      {"enum 200 widened as a signed byte", "sum1.enum16", [](PddClass& p, std::int32_t i) { p.SetEnumValue(i, 200); },
       0xFFFF0000, 16, 0xFFC8},
      {"flag 1", "sum1.flag", [](PddClass& p, std::int32_t i) { p.SetStatusValue(i, 1); }, 0x3, 0, 0},
      {"flag 0", "sum1.flag", [](PddClass& p, std::int32_t i) { p.SetStatusValue(i, 0); }, 0x3, 0, 3},
      {"numeric 0", "sum1.numeric", [](PddClass& p, std::int32_t i) { p.SetStatusValue(i, 0); }, 0xC, 2, 3},
      {"numeric 3", "sum1.numeric", [](PddClass& p, std::int32_t i) { p.SetStatusValue(i, 3); }, 0xC, 2, 0},
      {"numeric 1", "sum1.numeric", [](PddClass& p, std::int32_t i) { p.SetStatusValue(i, 1); }, 0xC, 2, 1},
      {"discrete 2", "sum1.discrete", [](PddClass& p, std::int32_t i) { p.SetStatusValue(i, 2); }, 0x30, 4, 2},
      {"other kind 5", "sum1.other", [](PddClass& p, std::int32_t i) { p.SetStatusValue(i, 5); }, 0xC0, 6, 1},
  };
  for (const Case& c : cases) {
    const std::int32_t index = Find(c.parameter);
    ASSERT_GE(index, 0) << c.parameter;
    c.set(pdd_, index);
    const std::uint32_t word = FrameWord(Build(), testing::kSum1InFrame + Input(c.parameter).byteInBlock);
    EXPECT_EQ((word & c.mask) >> c.shift, c.field) << c.what;
  }
}

TEST_F(PddClassTest, SizedSettersCopyWhatTheFieldHoldsAndZeroTheRest) {
  struct Case {
    const char* what;
    const char* parameter;
    // A member pointer lets one table drive the three setters, which share this signature.
    void (PddClass::*set)(std::int32_t, std::span<const std::uint8_t>);
    Bytes given;
    Bytes field;  // followed by the next two bytes of the block, which keep their position pattern
  };
  const std::vector<Case> cases = {
      {"binary shorter", "sum1.binary", &PddClass::SetBinaryValue, {1, 2, 3, 4}, {1, 2, 3, 4, 0, 0, 8, 0}},
      {"binary longer", "sum1.binary", &PddClass::SetBinaryValue, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {9, 8, 7, 6, 5, 4, 8, 0}},
      {"bitfield from a word", "sum1.bitfield", &PddClass::SetBitfieldValue, {0xA5, 0x5A, 0x77, 0x66}, {0xA5, 0x5A, 9, 0}},
      {"wide text of 3 of its 4 characters", "sum1.text", &PddClass::SetTextValue, {0, 'A', 0, 'B', 0, 'C'},
       {0, 'A', 0, 'B', 0, 'C', 0, 0, 0, 0}},
      {"nothing given", "sum1.binary", &PddClass::SetBinaryValue, {}, {0, 0, 0, 0, 0, 0, 8, 0}},
  };
  for (const Case& c : cases) {
    (pdd_.*c.set)(Find(c.parameter), c.given);
    // Points into the fixture's frame, so the bytes must be compared before the next Build
    // overwrites them.
    const auto* sent = reinterpret_cast<const std::uint8_t*>(&Build()) + testing::kSum1InFrame + Input(c.parameter).byteInBlock;
    EXPECT_EQ(Bytes(sent, sent + c.field.size()), c.field) << c.what;
  }
}

TEST_F(PddClassTest, ValuesSetReadBackThroughTheReceiveDecoderWithValidBlocks) {
  // The receive side keeps its state in this global. It is cleared here and again at the end so
  // that nothing leaks between tests in the same process.
  PddReceive = PddReceiveState{};
  ASSERT_EQ(InitializePdd(job_.RegistryBytes()), 0);
  // The receive decoder has its own lookup, so indexes for reading come from it and not from Find.
  const auto receiveIndex = [](const char* name) {
    const testing::TestInput& input = Input(name);
    return FindPddParameter(7, 1, 1, static_cast<std::uint32_t>(input.parameterId), input.typeCode);
  };
  struct Round {
    std::uint8_t flag, numeric, discrete;
  };
  for (const Round round : {Round{1, 0, 2}, Round{0, 3, 1}, Round{1, 2, 3}}) {
    // Each trigger sets its values again: the buffer it writes is the one the next frame sends.
    for (int frame = 0; frame < 2; ++frame) {
      pdd_.SetStatusValue(Find("sum1.flag"), round.flag);
      pdd_.SetStatusValue(Find("sum1.numeric"), round.numeric);
      pdd_.SetStatusValue(Find("sum1.discrete"), round.discrete);
      pdd_.SetFloatValue(Find("sum1.float"), 12.5f);
      pdd_.SetEnumValue(Find("sum1.enum16"), 200);
      const Bytes text = {0, 'A', 0, 'B', 0, 'C'};
      pdd_.SetTextValue(Find("sum1.text"), text);
      PddFrameRecord received{};
      // Only the transmit frame's bytes are copied; whatever else the receive record holds stays
      // zero.
      std::memcpy(&received, &Build(), sizeof(PddTransmitFrame));
      DecodePddFrame(received);
    }
    const auto flag = GetPddStatusValue(receiveIndex("sum1.flag"));
    EXPECT_EQ(flag.value, round.flag);
    EXPECT_EQ(flag.status, 0);  // sequence and two-sum check of the block as the receiver checks them
    EXPECT_EQ(GetPddStatusValue(receiveIndex("sum1.numeric")).value, round.numeric);
    EXPECT_EQ(GetPddStatusValue(receiveIndex("sum1.discrete")).value, round.discrete);
    // Raw 45 reads back exactly: 45 * 0.5 - 10 = 12.5. The enum was sent as 0xFFC8, whose low byte
    // is 200 again.
    EXPECT_FLOAT_EQ(GetPddFloatValue(receiveIndex("sum1.float")).value, 12.5f);
    EXPECT_EQ(GetPddEnumValue(receiveIndex("sum1.enum16")).value, 200);
    // One byte per character: the text goes out as two bytes each, high byte first, and comes back
    // narrow.
    std::uint8_t read[4] = {};
    EXPECT_EQ(GetPddTextValue(receiveIndex("sum1.text"), read), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read), 3), "ABC");
  }
  PddReceive = PddReceiveState{};
}

TEST_F(PddClassTest, BlockStatusesAreKeptPerGroupAndClearedTogether) {
  pdd_.AddBlockStatus(1, kPddStale);
  pdd_.AddBlockStatus(1, kPddCorrupt);
  pdd_.AddBlockStatus(7, kPddStale);  // past the groups: ignored
  // The second status joins the first instead of replacing it, and 12 is the two together.
  EXPECT_EQ(pdd_.GetBlockStatus(1), 12);
  EXPECT_EQ(pdd_.GetBlockStatus(0), 0);
  EXPECT_EQ(pdd_.GetBlockStatus(7), 0);
  pdd_.ClearBlockStatuses();
  EXPECT_EQ(pdd_.GetBlockStatus(1), 0);
}

// Uses no fixture, so no registry is built. Without one, the setter and the build must leave the
// caller's frame alone, down to its number.
TEST(PddClassUnloaded, BuildsNothingAndSetsNothing) {
  PddClass pdd;
  PddTransmitFrame frame{};
  frame.FrameNumber = 7;
  pdd.SetFloatValue(0, 1.0f);
  pdd.BuildTransmitFrame(frame);
  EXPECT_FALSE(pdd.Loaded());
  EXPECT_EQ(frame.FrameNumber, 7u);
  EXPECT_EQ(std::count(std::begin(frame.Data), std::end(frame.Data), 0), static_cast<long>(sizeof frame.Data));
}

}  // namespace
}  // namespace cvx
