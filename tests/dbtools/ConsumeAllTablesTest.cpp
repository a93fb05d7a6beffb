// The look-up by key, the bit placement and the version packing of the Consume-All generator.

#include <gtest/gtest.h>

#include <vector>

#include "dbtools/ConsumeAllGenerator.h"
#include "dbtools/ConsumeAllTables.h"

namespace cvx {
namespace {

// Records as (application key, own key); the own key is the record's first word.
std::vector<GroupRecord> Groups(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> keys) {
  std::vector<GroupRecord> table;
  for (const auto& [application, own] : keys) table.push_back({own, application, 8, 0, 0, 0});
  return table;
}

TEST(FindRecordByKeyTest, FindsEveryRecordAndMissesEveryGap) {
  struct Case {
    const char* name;
    std::vector<GroupRecord> table;
    std::uint32_t application, own;
    std::int32_t expected;
  };
  const auto one = Groups({{5, 10}});
  const auto two = Groups({{5, 10}, {5, 20}});
  const auto three = Groups({{5, 10}, {6, 1}, {6, 0x80000000u}});
  const auto four = Groups({{1, 0x00FFFFFFu}, {0xA0001, 0x01000001}, {0xA0002, 0x01000001}, {0x220001, 0x02000001}});
  const Case cases[] = {
      {"empty", {}, 5, 10, -1},
      {"one: hit", one, 5, 10, 0},
      {"one: below", one, 5, 9, -1},
      {"one: above", one, 5, 11, -1},
      {"one: same own key, other application", one, 4, 10, -1},
      {"two: first", two, 5, 10, 0},
      {"two: last", two, 5, 20, 1},
      {"two: below", two, 0, 0, -1},
      {"two: between", two, 5, 15, -1},
      {"two: above", two, 5, 21, -1},
      {"three: first", three, 5, 10, 0},
      {"three: middle", three, 6, 1, 1},
      {"three: last, own key above 2^31 (unsigned)", three, 6, 0x80000000u, 2},
      {"three: between first and middle", three, 5, 0xFFFFFFFFu, -1},
      {"three: between middle and last", three, 6, 2, -1},
      {"three: above", three, 7, 0, -1},
      {"four: leading source record", four, 1, 0x00FFFFFFu, 0},
      {"four: second", four, 0xA0001, 0x01000001, 1},
      {"four: third", four, 0xA0002, 0x01000001, 2},
      {"four: last", four, 0x220001, 0x02000001, 3},
      {"four: between second and third", four, 0xA0001, 0x01000002, -1},
      {"four: above", four, 0x220001, 0x02000002, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindRecordByKey(c.table, c.own, c.application), c.expected) << c.name;
}

TEST(PlaceBitsTest, GivesTheWordTheMaskAndTheShift) {
  struct Case {
    std::int32_t bit, size;
    std::uint32_t byteOffset, mask, shift;
  };
  const Case cases[] = {
      {37, 8, 4, 0x00001FE0u, 5},
      {0, 32, 0, 0xFFFFFFFFu, 0},
      {44, 32, 4, 0xFFFFFFFFu, 12},  // a whole word whatever the shift
      {28, 8, 0, 0xF0000000u, 28},   // bits beyond bit 31 are lost
      {80, 3, 8, 0x00070000u, 16},
      {87, 2, 8, 0x01800000u, 23},
  };
  for (const Case& c : cases) {
    const BitPlacement placed = PlaceBits(c.bit, c.size);
    EXPECT_EQ(placed.byteOffset, c.byteOffset) << c.bit << "/" << c.size;
    EXPECT_EQ(placed.mask, c.mask) << c.bit << "/" << c.size;
    EXPECT_EQ(placed.shift, c.shift) << c.bit << "/" << c.size;
  }
}

TEST(PackVersionStringTest, PacksFourNumbersOneByteEach) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"1.2.3.4", 0x01020304u},  {"1.2.3", 0x01020300u},   {"2.10", 0x020A0000u},  {"3.1.x.9", 0x03010000u},
      {"300.1", 0x2C010000u},    {"", 0},                  {"a.b", 0},             {"4.1.0.0", 0x04010000u},
      {"12.3.0.7", 0x0C030007u}, {"1..2", 0x01000200u},    {"1.2.3.4.5", 0x01020304u}, {"7 .1", 0x07000000u},
      {"255.256.257", 0xFF000100u},
  };
  for (const auto& [text, packed] : cases) EXPECT_EQ(TGenConsumeAllForm1::PackVersionString(text), packed) << text;
}

}  // namespace
}  // namespace cvx
