// A generated registry in use: it loads as every registry does, the independent fixture builder reads it
// back into the same tables, and frames built from it decode with every block complete and every parameter
// reading what the database's placement and scaling say.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ascbd/PddDecoder.h"
#include "tests/dbtools/ConsumeAllFixture.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using testing::SharedFixture;

// Raw fields of configuration 1's parameters (function.instance.channel.id), as written into the frames.
const char kValues[] = R"({
  "34.1.2.3004": {"raw": 512}, "34.1.2.3001": {"raw": 9000}, "34.1.2.3007": {"raw": 2},
  "34.1.2.3006": {"raw": 1500}, "34.1.2.3101": {"raw": 4294967280}, "34.1.2.3103": {"raw": 1234},
  "21.1.1.2102": {"raw": 40000}, "34.1.2.3104": "deadbeef", "21.1.1.2106": "a55a",
  "34.1.2.3105": "SN1234567890", "34.1.2.3009": 1, "34.1.2.3010": 2, "10.1.1.1104": 3, "21.1.1.2107": 0})";

// The job asks for 100 records starting at number 100, which makes 100 to 199.
constexpr std::uint32_t kFirstFrame = 100;
constexpr std::uint32_t kFrameCount = 100;

// A parameter that is not found fails the test under its dotted name, but the negative index is
// still returned and the checks that use it go on.
std::int32_t Find(std::uint32_t function, std::uint32_t instance, std::uint32_t channel, std::uint32_t id,
                  std::uint32_t type) {
  const std::int32_t index = FindPddParameter(function, instance, channel, id, type);
  EXPECT_GE(index, 0) << function << "." << instance << "." << channel << "." << id;
  return index;
}

// Works for the binary, bitfield and text getters because they share one signature. The caller
// gives the exact size, and the whole buffer is compared, so a value shorter than expected does
// not pass unnoticed.
std::string Bytes(std::int32_t (*get)(std::int32_t, std::span<std::uint8_t>), std::int32_t index, std::size_t size) {
  std::vector<std::uint8_t> value(size);
  EXPECT_EQ(get(index, value), 0);
  return std::string(value.begin(), value.end());
}

// Every value as the database gives it: Float raw x ScaleFactor + Offset, Int and Uint raw + Offset.
void ExpectConfigurationOneValues() {
  const auto oilPressure = GetPddFloatValue(Find(34, 1, 2, 3004, kPddTypeFloat));
  // Raw 512 at a scale of 0.2 with offset 0 reads about 102.4; the float comparison allows for
  // rounding.
  EXPECT_FLOAT_EQ(oilPressure.value, 512 * 0.2f + 0.0f);
  EXPECT_EQ(oilPressure.status, 2);  // its numeric status ENG_OIL_PRESS_STATUS
  const auto fanSpeed = GetPddFloatValue(Find(34, 1, 2, 3001, kPddTypeFloat));
  EXPECT_FLOAT_EQ(fanSpeed.value, 9000 * 0.01f);
  EXPECT_EQ(fanSpeed.status, 1);  // ENG_DATA_VALID, a flag that reads 1
  EXPECT_EQ(GetPddEnumValue(Find(34, 1, 2, 3007, kPddTypeEnum)).value, 2);
  EXPECT_EQ(GetPddUintValue(Find(34, 1, 2, 3006, kPddTypeUint)).value, 1500u);
  // This raw value is 0xFFFFFFF0, above the signed 32-bit range, so it shows that the value is
  // kept unsigned all the way.
  EXPECT_EQ(GetPddUintValue(Find(34, 1, 2, 3101, kPddTypeUint)).value, 4294967280u);
  EXPECT_EQ(GetPddIntValue(Find(34, 1, 2, 3103, kPddTypeInt)).value, 1234);
  // The offset is -32768, so raw 40000 reads 7232.
  EXPECT_EQ(GetPddIntValue(Find(21, 1, 1, 2102, kPddTypeInt)).value, 40000 - 32768);
  EXPECT_EQ(Bytes(GetPddBinaryValue, Find(34, 1, 2, 3104, kPddTypeBinary), 4), "\xde\xad\xbe\xef");
  EXPECT_EQ(Bytes(GetPddBitfieldValue, Find(21, 1, 1, 2106, kPddTypeBitfield), 2), "\xa5\x5a");
  EXPECT_EQ(Bytes(GetPddTextValue, Find(34, 1, 2, 3105, kPddTypeText), 12), "SN1234567890");
  EXPECT_EQ(GetPddStatusValue(Find(34, 1, 2, 3009, kPddTypeStatus)).value, 1);
  EXPECT_EQ(GetPddStatusValue(Find(10, 1, 1, 1104, kPddTypeStatus)).value, 3);
  EXPECT_EQ(GetPddStatusValue(Find(21, 1, 1, 2107, kPddTypeStatus)).value, 0);
}

// The description is JSON text already and goes in unquoted as a nested object, so it must be one
// complete JSON value. The raw values follow it, then a single run of frames.
std::string Job(const std::string& description) {
  return R"({"description": )" + description + R"(, "values": )" + kValues + R"(, "frames": [{"first": )" +
         std::to_string(kFirstFrame) + R"(, "count": )" + std::to_string(kFrameCount) + "}]}";
}

void DecodeAll(const std::vector<std::uint8_t>& frames) {
  // A failed build gives an empty vector and stops here. The assertion leaves only this function,
  // so the caller still goes on to its group checks.
  ASSERT_EQ(frames.size(), kFrameCount * sizeof(PddFrameRecord));
  PddFrameRecord frame;
  for (std::size_t offset = 0; offset < frames.size(); offset += sizeof(frame)) {
    // Records are copied out one at a time because the byte buffer promises no alignment for them.
    // They are decoded in the order in which the builder wrote them.
    std::memcpy(&frame, frames.data() + offset, sizeof(frame));
    DecodePddFrame(frame);
  }
}

TEST(ConsumeAllRoundTripTest, TheRegistryLoadsAndItsFramesDecodeCompleteWithTheDatabasesValues) {
  testing::TempBaseFolder folder;
  struct Case {
    std::int32_t configuration;
    std::uint16_t bus2Base, displacement;
    bool narrowTextToo;
  };
  // Configuration 1 runs with both pairs of bus addresses, so the checks do not hang on one
  // layout; configuration 2 runs with the first pair only. The 8-bit text variant is tried once.
  const Case cases[] = {{1, testing::kEascbBus2Base, testing::kEascbDisplacement, true},
                        {1, testing::kMaxBus2Base, testing::kMaxDisplacement, false},
                        {2, testing::kEascbBus2Base, testing::kEascbDisplacement, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("configuration " + std::to_string(c.configuration) + ", bus-2 base " + std::to_string(c.bus2Base));
    const std::string path = folder.Root() + "/generated.le_reg";
    const testing::ConsumeAllRun run = testing::RunConsumeAll(SharedFixture("access/escape-demo.mdb"),
                                                              c.configuration, path, c.bus2Base, c.displacement);
    ASSERT_EQ(run.result, 0);

    // The receive state is global. Starting from a fresh one keeps tables or values of an earlier
    // case from satisfying the checks below.
    PddReceive = PddReceiveState{};
    // The expected return counts 4-byte words without the file's last word: a file of 4000 bytes
    // would give 999.
    EXPECT_EQ(ReadRegistryFile(*PddReceive.staging, path), static_cast<std::int32_t>((run.bytes.size() - 4) / 4));
    EXPECT_EQ(CheckRegistryImage(*PddReceive.staging), 0);
    ASSERT_EQ(InitializePdd(), 0);

    const std::string description = testing::DescribeRegistry(path, folder.Root());
    ASSERT_FALSE(description.empty());
    // The registry is described and then built again from that description alone. Comparing the
    // bytes catches any field that the generator and the builder lay out differently.
    EXPECT_EQ(testing::BuildRegistry(description, folder.Root()), run.bytes)
        << "the builder makes other tables of the generator's registry";

    std::vector<std::string> descriptions = {description};
    if (c.narrowTextToo) {
      std::string narrow = description;
      // The searched text is 18 characters long, quotes included. Its replacement does not contain
      // it, so each pass leaves one fewer match and the loop ends.
      for (std::size_t at; (at = narrow.find(R"("encoding": "wide")")) != std::string::npos;) {
        narrow.replace(at, 18, R"("encoding": "8bit")");
      }
      descriptions.push_back(narrow);
    }
    // Both descriptions are decoded against the same registry bytes; only the encoding named to
    // the frame builder differs. The decoder must therefore give the same text for wide and 8-bit
    // frames.
    for (const std::string& framed : descriptions) {
      PddReceive = PddReceiveState{};
      // The state is reset and loaded again for each set of frames, so the second set cannot pass
      // on values left by the first.
      ASSERT_EQ(InitializePdd(run.bytes), 0);
      DecodeAll(testing::BuildFrames(Job(framed), folder.Root()));
      const std::uint32_t groups = PddReceive.directory.groups.count;
      for (std::uint32_t g = 0; g < groups; ++g) EXPECT_EQ(GetPddGroupStatus(g), 0u) << "group " << g;
      // The expected values belong to configuration 1's parameters; for configuration 2 only the
      // group statuses are checked.
      if (c.configuration == 1) ExpectConfigurationOneValues();
    }
  }
}

}  // namespace
}  // namespace cvx
