#include "engine/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cvx {
namespace {

const char kCheck[] = "123456789";

TEST(Crc32, RegistryFileRuleInOneCallAndInPieces) {
  EXPECT_EQ(Crc32Update(0, kCheck, 9), 0xD202D277u);
  const std::uint32_t first = Crc32Update(0, kCheck, 5);
  EXPECT_EQ(Crc32Update(~first, kCheck + 5, 4), 0xD202D277u);
  EXPECT_EQ(Crc32Update(0x12345678u, kCheck, 0), ~0x12345678u);
}

TEST(Crc32, NicIntegrityRuleInOneCallAndInPieces) {
  std::uint32_t whole = 0;
  Crc32Accumulate(kCheck, 9, whole);
  EXPECT_EQ(whole, 0xCBF43926u);
  std::uint32_t pieces = 0;
  Crc32Accumulate(kCheck, 5, pieces);
  Crc32Accumulate(kCheck + 5, 4, pieces);
  EXPECT_EQ(pieces, 0xCBF43926u);
  Crc32Accumulate(kCheck, 0, pieces);
  EXPECT_EQ(pieces, 0xCBF43926u);
}

TEST(Crc32, BlockCheckRuleInOneCallAndInPieces) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kCheck);
  EXPECT_EQ(BlockCheckStep(kBlockCheckStart, bytes, 9), 0x3EE84CEEu);
  EXPECT_EQ(BlockCheckStep(BlockCheckStep(kBlockCheckStart, bytes, 5), bytes + 5, 4), 0x3EE84CEEu);
  std::uint32_t asmt = 0;
  std::memcpy(&asmt, "asmt", 4);
  EXPECT_EQ(asmt, kBlockCheckStart);
}

}  // namespace
}  // namespace cvx
