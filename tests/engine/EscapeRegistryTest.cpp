/*
 * Builds small registries, damages or resizes them, and checks how they are read, verified and put
 * into use. A file goes through ReadRegistryFile into the staging image and then InitializePdd,
 * while other tests hand InitializePdd the bytes directly; CheckRegistryImage gives the same
 * verdict without loading. The rule behind most tests is that a refused registry leaves the one in
 * use untouched, which is proved by decoding frames through it again. All of them share the global
 * PddReceive, which the fixture resets before each test.
 */
#include "engine/ascbd/EscapeRegistry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/Crc32.h"
#include "engine/ascbd/PddDecoder.h"
#include "tests/engine/PddFixture.h"
#include "tests/engine/RegistryBytes.h"

namespace cvx {
namespace {

using testing::BuiltRegistry;
using Bytes = std::vector<std::uint8_t>;

using testing::Count;
using testing::CountAt;
using testing::FieldAt;
using testing::Length;
using testing::SetWord;
using testing::Word;

// Table numbers as CountAt, Count and FieldAt take them. The explicit values skip the tables no
// test touches, so kPiece is 8, kGroup is 9 and kText is 16.
enum Table { kFrame = 2, kFrame2Message, kMessage, kMessage2Element, kRate = 7, kPiece, kGroup, kFloat = 13, kInt,
             kStatus, kText };

class EscapeRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // PddReceive is global, so without this reset a registry loaded by an earlier test could
    // satisfy the checks of the next one.
    PddReceive = PddReceiveState{};
    ASSERT_TRUE(built_.Built());
  }
  // The loaded registry is still the test registry: its length, its parameters, and frames decode
  // through it.
  void ExpectTestRegistryInUse(const std::string& context) {
    EXPECT_EQ(PddReceive.byteLength, Length(built_.Bytes())) << context;
    built_.Decode(0, built_.Frames().size());
    const std::int32_t int12 = testing::FindTestParameter(testing::TestParameterId(0, testing::kInt12), kPddTypeInt);
    EXPECT_EQ(GetPddIntValue(int12).value, 4095) << context;
  }

  BuiltRegistry built_{testing::TestRegistryJob(testing::FrameRun(100, 4))};
};

TEST_F(EscapeRegistryTest, AFileLoadsThroughTheStagingImageWhateverItsCrc) {
  const Bytes& file = built_.Bytes();
  const std::size_t length = Length(file);
  // The length word does not count the CRC, which follows the registry as one more 4-byte word at
  // offset length.
  ASSERT_EQ(file.size(), length + 4);
  // The builder's CRC is the registry file rule over the first N bytes.
  EXPECT_EQ(Word(file, length), Crc32Update(0, file.data(), length));

  const Bytes wrongCrc = [&] {
    Bytes b = file;
    // The complement differs from the right CRC in all 32 bits, so it is wrong whatever the
    // builder produced.
    SetWord(b, length, ~Word(file, length));
    return b;
  }();
  const Bytes noCrc(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
  const testing::TempBaseFolder folder(false);
  for (const Bytes* variant : {&file, &wrongCrc, &noCrc}) {
    const std::string path = folder.Root() + "/variant.le_reg";
    testing::WriteFileBytes(path, variant->data(), variant->size());
    // Starting from an empty state means that a variant cannot pass on the registry loaded by the
    // one before it.
    PddReceive = PddReceiveState{};
    // The fill makes the zero check below meaningful: bytes past the registry are zero only if the
    // read cleared them.
    std::memset(PddReceive.staging->bytes, 0xEE, kRegistryImageBytes);
    // Success returns the registry's size in 4-byte words, without the CRC, so all three variants
    // give the same number.
    ASSERT_EQ(ReadRegistryFile(*PddReceive.staging, path), static_cast<std::int32_t>(length / 4));
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length),
                           PddReceive.staging->bytes));
    EXPECT_TRUE(std::all_of(PddReceive.staging->bytes + length, std::end(PddReceive.staging->bytes),
                            [](std::uint8_t b) { return b == 0; }));
    ASSERT_EQ(InitializePdd(), 0);
    ExpectTestRegistryInUse("variant " + std::to_string(variant->size()));
  }
}

TEST_F(EscapeRegistryTest, ReadRegistryFileRefusesWhatItCannotHold) {
  // A good registry is put in use first, so that there is something for the refused files to leave
  // alone.
  ASSERT_EQ(built_.Load(), 0);
  const Bytes& file = built_.Bytes();
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    std::int32_t expected;
  };
  // A file may not claim the full 0x500000 bytes, though an image in memory may. The truncated
  // file loses its 4 CRC bytes and the last 96 of the registry, so it is reported as short rather
  // than refused.
  const std::vector<Case> cases = {
      {"wrong marker", [&] { Bytes b = file; b[0] ^= 1; return b; }, kReadRegistryRefused},
      {"length of the whole image", [&] { Bytes b = file; SetWord(b, 4, 0x500000); return b; }, kReadRegistryRefused},
      {"empty file", [] { return Bytes(); }, kReadRegistryRefused},
      {"truncated", [&] { return Bytes(file.begin(), file.end() - 100); }, kReadRegistryShort},
  };
  const testing::TempBaseFolder folder(false);
  EXPECT_EQ(ReadRegistryFile(*PddReceive.staging, folder.Root() + "/missing.le_reg"), kReadRegistryRefused);
  // What is not a regular file is refused at once, rather than waited on or read without end.
  const std::string fifo = folder.Root() + "/fifo.le_reg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadRegistryFile(*PddReceive.staging, fifo), kReadRegistryRefused);
  EXPECT_EQ(ReadRegistryFile(*PddReceive.staging, "/dev/zero"), kReadRegistryRefused);
  for (const Case& c : cases) {
    const Bytes bytes = c.make();
    const std::string path = folder.Root() + "/damaged.le_reg";
    testing::WriteFileBytes(path, bytes.data(), bytes.size());
    EXPECT_EQ(ReadRegistryFile(*PddReceive.staging, path), c.expected) << c.name;
    // Whatever reached the staging image is refused, and the registry in use stays.
    EXPECT_LT(InitializePdd(), 0) << c.name;
    ExpectTestRegistryInUse(c.name);
  }
}

TEST_F(EscapeRegistryTest, AnImageOfTheWholeBufferIsSound) {
  // A recording's header area of 0x500000 bytes whose registry fills it, terminator last.
  Bytes image = built_.Bytes();
  image.resize(kRegistryImageBytes, 0);
  // Moving the end takes just two words: the length at offset 4 and the terminator in the last
  // word. The tables stay where they were, so their offsets remain right.
  SetWord(image, 4, kRegistryImageBytes);
  SetWord(image, kRegistryImageBytes - 4, kRegistryTableTerminator);
  EXPECT_EQ(CheckRegistryImage(image), 0);
  ASSERT_EQ(InitializePdd(image), 0);
  EXPECT_EQ(PddReceive.byteLength, kRegistryImageBytes);

  // A smaller registry loaded next leaves nothing of the larger behind it.
  ASSERT_EQ(built_.Load(), 0);
  const std::size_t length = Length(built_.Bytes());
  EXPECT_TRUE(std::all_of(PddReceive.image->bytes + length, std::end(PddReceive.image->bytes),
                          [](std::uint8_t b) { return b == 0; }));
}

TEST_F(EscapeRegistryTest, ARegistryWithoutParametersLoads) {
  BuiltRegistry empty(R"({"description": {}})");
  ASSERT_TRUE(empty.Built());
  EXPECT_EQ(Length(empty.Bytes()), 1724u);
  ASSERT_EQ(empty.Load(), 0);
  // The 80 frame slots exist even with nothing scheduled, and a count of 79 is refused elsewhere
  // as a bad table. Sources and statuses likewise keep one row when the description names none.
  EXPECT_EQ(PddReceive.directory.frames.count, 80u);
  EXPECT_EQ(PddReceive.directory.sources.count, 1u);
  EXPECT_EQ(PddReceive.directory.statuses.count, 1u);
  EXPECT_EQ(FindPddParameter(7, 1, 1, 4, kPddTypeFloat), -1);
  PddFrameRecord frame{};
  frame.FrameNumber = 1;
  EXPECT_EQ(DecodePddFrame(frame), 1);
}

TEST_F(EscapeRegistryTest, ADamagedRegistryIsRefusedWithItsCodeAndNothingOfItIsUsed) {
  ASSERT_EQ(built_.Load(), 0);
  const Bytes& good = built_.Bytes();
  const std::size_t length = Length(good);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::int32_t expected;
  };
  // Each case changes one word, so the expected code points to one check. Setting an index to its
  // table's count tests the first value out of range. The text table's count of 0x0AAAAAAB times
  // 24 bytes a row is 2^32 + 8, which would wrap to a harmless-looking 8 in 32 bits. The message
  // offset 0xBFF8 leaves 8 bytes of the 49,152-byte frame record.
  const std::vector<Case> cases = {
      {"wrong marker", [](Bytes& b) { SetWord(b, 0, 0xFFFE0101); }, kRegistryBadMarker},
      {"length above the image", [](Bytes& b) { SetWord(b, 4, kRegistryImageBytes + 4); }, kRegistryTooBig},
      {"no terminator", [&](Bytes& b) { SetWord(b, length - 4, 0); }, kRegistryNoTerminator},
      {"length past the bytes", [&](Bytes& b) { SetWord(b, 4, length + 400); }, kRegistryNoTerminator},
      {"length of 2", [](Bytes& b) { SetWord(b, 4, 2); }, kRegistryNoTerminator},
      {"table definitions outside", [&](Bytes& b) { SetWord(b, 12, length - 8); }, kRegistryBadTable},
      {"table outside the image", [](Bytes& b) { SetWord(b, CountAt(kGroup), 0x10000); }, kRegistryBadTable},
      {"table size past 32 bits", [](Bytes& b) { SetWord(b, CountAt(kText), 0x0AAAAAAB); }, kRegistryBadTable},
      {"79 frame slots", [](Bytes& b) { SetWord(b, CountAt(kFrame), 79); }, kRegistryBadTable},
      {"slot list past its table",
       [](Bytes& b) { SetWord(b, FieldAt(b, kFrame, 16, 0, 1), Count(b, kFrame2Message)); }, kRegistryIndexOutside},
      {"message index past its table",
       [](Bytes& b) { SetWord(b, FieldAt(b, kFrame2Message, 8, 0, 1), Count(b, kMessage)); }, kRegistryIndexOutside},
      {"piece index past its table",
       [](Bytes& b) { SetWord(b, FieldAt(b, kMessage2Element, 12, 0, 1), Count(b, kPiece)); }, kRegistryIndexOutside},
      {"rate row past its table", [](Bytes& b) { SetWord(b, FieldAt(b, kGroup, 24, 0, 4), 3); }, kRegistryIndexOutside},
      {"parameter group past its table",
       [](Bytes& b) { SetWord(b, FieldAt(b, kFloat, 36, 0, 8), Count(b, kGroup)); }, kRegistryIndexOutside},
      {"status index at the count",
       [](Bytes& b) { SetWord(b, FieldAt(b, kInt, 32, 0, 6), Count(b, kStatus)); }, kRegistryIndexOutside},
      {"piece outside its group",
       [](Bytes& b) { SetWord(b, FieldAt(b, kPiece, 12, 0, 1), 100); }, kRegistryPieceOutside},
      {"piece outside the frame record",
       [](Bytes& b) { SetWord(b, FieldAt(b, kFrame2Message, 8, 0, 0), 0xBFF8); }, kRegistryPieceOutside},
      {"group of 4 bytes", [](Bytes& b) { SetWord(b, FieldAt(b, kGroup, 24, 3, 2), 4); }, kRegistryBadGroup},
      {"group size not in words", [](Bytes& b) { SetWord(b, FieldAt(b, kGroup, 24, 0, 2), 62); }, kRegistryBadGroup},
      {"harmonic of 0", [](Bytes& b) { SetWord(b, FieldAt(b, kRate, 12, 1, 2), 0); }, kRegistryBadRate},
      {"7 rate rows", [](Bytes& b) { SetWord(b, CountAt(kRate), 7); }, kRegistryBadRate},
      {"word past its group", [](Bytes& b) { SetWord(b, FieldAt(b, kInt, 32, 0, 2), 62); }, kRegistryBadParameter},
      {"text past its group", [](Bytes& b) { SetWord(b, FieldAt(b, kText, 24, 0, 3), 30); }, kRegistryBadParameter},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damage from adding up.
    Bytes damaged = good;
    c.damage(damaged);
    EXPECT_EQ(CheckRegistryImage(damaged), c.expected) << c.name;
    EXPECT_EQ(InitializePdd(damaged), c.expected) << c.name;
    ExpectTestRegistryInUse(c.name);
  }
}

// One slot listing one message of `elements` whole-group pieces `listed` times.
std::string CrowdedSlotJob(std::uint32_t elements, std::uint32_t listed) {
  // All elements sit at position 8 and all listings at offset 0, so the pieces cover the same
  // bytes. Only their number grows, as elements times listed, which keeps the piece limit apart
  // from the check on where a piece ends.
  std::string job = R"({"description": {"sources": [{"channel": 1, "function_application_id": 33, "function_id": 7,
      "instance": 1}], "rates": [{"harmonic": 1}],
      "groups": [{"name": "g", "size": 8, "check": "none", "rate": 0, "id": 1}],
      "messages": [{"name": "m", "source": 1, "elements": [)";
  for (std::uint32_t e = 0; e < elements; ++e) job += std::string(e ? ", " : "") + R"({"position": 8, "group": "g"})";
  job += "]}], \"schedule\": [";
  for (std::uint32_t k = 0; k < listed; ++k) {
    job += std::string(k ? ", " : "") + R"({"slot": 0, "message": "m", "offset": 0})";
  }
  return job + "]}}";
}

TEST_F(EscapeRegistryTest, ASlotCarryingMorePiecesThanItsFrameRecordHasBytesIsRefused) {
  // 222 x 221 pieces fit in the 49,152 bytes; 222 x 222 do not, however small and overlapping they are.
  BuiltRegistry fits(CrowdedSlotJob(221, 222));
  BuiltRegistry crowded(CrowdedSlotJob(222, 222));
  // Both must build, so that the refusal below comes from the registry check and not from the
  // builder.
  ASSERT_TRUE(fits.Built());
  ASSERT_TRUE(crowded.Built());
  EXPECT_EQ(CheckRegistryImage(fits.Bytes()), 0);
  EXPECT_EQ(CheckRegistryImage(crowded.Bytes()), kRegistryPieceOutside);
  ASSERT_EQ(built_.Load(), 0);
  EXPECT_EQ(crowded.Load(), kRegistryPieceOutside);
  ExpectTestRegistryInUse("after the crowded slot");
}

}  // namespace
}  // namespace cvx
