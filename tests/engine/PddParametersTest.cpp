/*
 * Checks the PDD getters from end to end: the fixture builder writes known values into frames, the
 * decoder takes them in, and each getter must return the same values and statuses. A test loads a
 * registry, decodes frames if it needs data, finds a parameter's index by its keys and type, and
 * passes that index to the getter of the type. The loaded registry and the received data are
 * global state, so each test starts from an empty PddReceive.
 */
#include "engine/ascbd/PddParameters.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/ascbd/PddDecoder.h"
#include "tests/engine/PddFixture.h"

namespace cvx {
namespace {

using testing::BuiltRegistry;
using testing::FindTestParameter;
using testing::TestParameter;
using testing::TestParameterId;
using testing::TestParameterType;

// Without the reset, a registry loaded by an earlier test would still answer lookups, and the
// check that nothing is found before loading would depend on test order.
class PddParametersTest : public ::testing::Test {
 protected:
  void SetUp() override { PddReceive = PddReceiveState{}; }
};

// The index counts within the table of one type, so it is good only for that type's getter.
std::int32_t IndexOf(std::size_t block, TestParameter parameter) {
  return FindTestParameter(TestParameterId(block, parameter), TestParameterType(parameter));
}

// Callers ask for one byte more than the value has, to see that a zero follows it; n must not
// exceed 16.
std::string Bytes(const std::array<std::uint8_t, 16>& buffer, std::size_t n) {
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

// Every type and status kind, in a two-sum block of harmonic 1, a CRC block of harmonic 2 and a split CRC
// block of harmonic 4, written by the builder and read back through decoded frames.
TEST_F(PddParametersTest, EveryTypeReadsBackWhatTheBuilderWrote) {
  // The run is long enough for both pieces of crc4 to arrive, as they go out in different slots of
  // every four.
  BuiltRegistry built(testing::TestRegistryJob(testing::FrameRun(100, 12)));
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  built.Decode(0, 12);
  for (std::size_t block = 0; block < std::size(testing::kTestBlocks); ++block) {
    SCOPED_TRACE(testing::kTestBlocks[block]);
    // FrameRun was called with shift 0, so block b carries variant b.
    const testing::TestBlockValues want = testing::TestValuesOf(block);
    // The float carries the numeric status and the enum the flag status, as their own status.
    const std::int32_t floatStatus = want.numeric & 3;
    // A parameter's own status is the value its status parameter reads as, and it does not hold
    // back the value: in block 0 the float reads 40 with status 3, in block 1 the enum reads 10
    // with status 1.
    const std::int32_t enumStatus = want.flag;

    const auto numeric = GetPddStatusValue(IndexOf(block, testing::kNumericStatus));
    EXPECT_EQ(numeric.value, want.numeric);
    // A status parameter has no status of its own and reports 0.
    EXPECT_EQ(numeric.status, 0);
    EXPECT_EQ(GetPddStatusValue(IndexOf(block, testing::kFlagStatus)).value, want.flag);
    EXPECT_EQ(GetPddStatusValue(IndexOf(block, testing::kDiscreteStatus)).value, want.discrete);
    EXPECT_EQ(GetPddStatusValue(IndexOf(block, testing::kOtherStatus)).value, want.other);

    const auto floating = GetPddFloatValue(IndexOf(block, testing::kFloat));
    EXPECT_FLOAT_EQ(floating.value, want.floating);
    EXPECT_EQ(floating.status, floatStatus);
    const auto int12 = GetPddIntValue(IndexOf(block, testing::kInt12));
    EXPECT_EQ(int12.value, want.int12);  // 0xFFF in block 0: 4095, not sign-extended to -1
    EXPECT_EQ(int12.status, 0);
    EXPECT_EQ(GetPddIntValue(IndexOf(block, testing::kIntWithOffset)).value, want.intWithOffset);
    EXPECT_EQ(GetPddIntValue(IndexOf(block, testing::kInt32)).value, want.int32);
    EXPECT_EQ(GetPddUintValue(IndexOf(block, testing::kUintWithOffset)).value, want.uintWithOffset);
    const auto enumeration = GetPddEnumValue(IndexOf(block, testing::kEnum));
    EXPECT_EQ(enumeration.value, want.enumeration);
    EXPECT_EQ(enumeration.status, enumStatus);

    std::array<std::uint8_t, 16> buffer{};
    EXPECT_EQ(GetPddBinaryValue(IndexOf(block, testing::kBinary), buffer), 0);
    EXPECT_EQ(Bytes(buffer, 7), std::string(want.binary.begin(), want.binary.end()) + '\0');
    // Clearing between reads keeps an earlier value from passing as this one; the third byte of
    // the binary is 3, where a zero is wanted after the two bitfield bytes.
    buffer = {};
    EXPECT_EQ(GetPddBitfieldValue(IndexOf(block, testing::kBitfield), buffer), 0);
    EXPECT_EQ(Bytes(buffer, 3), std::string(want.bitfield.begin(), want.bitfield.end()) + '\0');
    buffer = {};
    // Both encodings come back as one byte per character.
    EXPECT_EQ(GetPddTextValue(IndexOf(block, testing::kWideText), buffer), 0);
    EXPECT_EQ(Bytes(buffer, 5), want.wide + '\0');
    buffer = {};
    EXPECT_EQ(GetPddTextValue(IndexOf(block, testing::kNarrowText), buffer), 0);
    EXPECT_EQ(Bytes(buffer, 5), want.narrow + '\0');
  }
}

// The "kinds" parameters are written as raw fields, so the mapping is tested apart from the
// builder's own. A numeric status swaps 0 and 3, a flag reads 1 only for raw 0, and the other two
// kinds pass the raw value through. Three frames are enough, since "kinds" goes out in every slot.
TEST_F(PddParametersTest, EachStatusKindMapsItsRawValue) {
  BuiltRegistry built(testing::TestRegistryJob(testing::FrameRun(100, 3)));
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  built.Decode(0, 3);
  // By kind (other, flag, numeric, discrete), the value each raw field 0..3 reads.
  const std::uint8_t expected[4][4] = {{0, 1, 2, 3}, {1, 0, 0, 0}, {3, 1, 2, 0}, {0, 1, 2, 3}};
  for (std::uint32_t kind = 0; kind < 4; ++kind) {
    for (std::uint32_t raw = 0; raw < 4; ++raw) {
      const auto status = GetPddStatusValue(FindTestParameter(testing::KindsParameterId(kind, raw), kPddTypeStatus));
      EXPECT_EQ(status.value, expected[kind][raw]) << "kind " << kind << ", raw " << raw;
      EXPECT_EQ(status.status, 0);
    }
  }
}

// The order matters: the first lookup must run before any registry is loaded, and the lookups
// after the second load show that it replaces the first registry completely.
TEST_F(PddParametersTest, FindTakesTheFirstMatchOfItsTypeInTheLoadedRegistryOnly) {
  EXPECT_EQ(FindTestParameter(TestParameterId(0, testing::kFloat), kPddTypeFloat), -1);  // nothing loaded
  // Two floats with the same keys, and an int under the keys of the first.
  BuiltRegistry twins(R"({"description": {
    "rates": [{"harmonic": 1}],
    "groups": [{"name": "g", "size": 32}],
    "parameters": [
      {"name": "a", "type": "float", "group": "g", "bit": 0, "id": 5, "channel": 2, "function_id": 9, "instance": 3},
      {"name": "b", "type": "float", "group": "g", "bit": 32, "id": 5, "channel": 2, "function_id": 9, "instance": 3},
      {"name": "c", "type": "int", "group": "g", "bit": 64, "id": 5, "channel": 2, "function_id": 9, "instance": 3}
    ]}})");
  ASSERT_TRUE(twins.Built());
  ASSERT_EQ(twins.Load(), 0);
  EXPECT_EQ(FindPddParameter(9, 3, 2, 5, kPddTypeFloat), 0);
  // The int is third in the list but first of its type, so its index is 0 as well.
  EXPECT_EQ(FindPddParameter(9, 3, 2, 5, kPddTypeInt), 0);
  EXPECT_EQ(FindPddParameter(9, 3, 2, 5, kPddTypeUint), -1);
  // The keys match here and the type codes 0 and 9 do not, so nothing is found.
  EXPECT_EQ(FindPddParameter(9, 3, 2, 5, 0), -1);
  EXPECT_EQ(FindPddParameter(9, 3, 2, 5, 9), -1);
  // This lookup and the next each change a single key, the parameter id and then the instance.
  EXPECT_EQ(FindPddParameter(9, 3, 2, 6, kPddTypeFloat), -1);
  EXPECT_EQ(FindPddParameter(9, 4, 2, 5, kPddTypeFloat), -1);
  // Only the bits that the keys hold take part.
  EXPECT_EQ(FindPddParameter(9 + 0x10000, 3 + 0x10000, 2 + 0x100, 5 + 0x1000000, kPddTypeFloat), 0);

  BuiltRegistry other(testing::TestRegistryJob(""));
  ASSERT_TRUE(other.Built());
  ASSERT_EQ(other.Load(), 0);
  EXPECT_EQ(FindPddParameter(9, 3, 2, 5, kPddTypeFloat), -1);
  EXPECT_GE(FindTestParameter(TestParameterId(0, testing::kFloat), kPddTypeFloat), 0);
}

// Index -1 is what a failed lookup returns, so its result can go straight to a getter, which
// answers with status 12.
TEST_F(PddParametersTest, AnIndexOutsideItsTableReadsNothing) {
  BuiltRegistry built(testing::TestRegistryJob(""));
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  std::array<std::uint8_t, 16> buffer{};
  for (const std::int32_t index : {-1, 1000}) {
    EXPECT_EQ(GetPddFloatValue(index).status, 12);
    EXPECT_EQ(GetPddIntValue(index).value, 0);
    EXPECT_EQ(GetPddIntValue(index).status, 12);
    EXPECT_EQ(GetPddUintValue(index).status, 12);
    EXPECT_EQ(GetPddEnumValue(index).status, 12);
    EXPECT_EQ(GetPddStatusValue(index).status, 12);
    EXPECT_EQ(GetPddBinaryValue(index, buffer), 12);
    EXPECT_EQ(GetPddBitfieldValue(index, buffer), 12);
    EXPECT_EQ(GetPddTextValue(index, buffer), 12);
  }
  // The refused reads have left nothing in the buffer they were given.
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 16>{}));
  // The test registry has four groups, 0 to 3, so 4 is the first index past them.
  EXPECT_EQ(GetPddGroupStatus(4), 12u);
  // Status index 0 is "no status parameter".
  EXPECT_EQ(GetPddStatusValue(0).value, 0);
  EXPECT_EQ(GetPddStatusValue(0).status, 0);
}

}  // namespace
}  // namespace cvx
