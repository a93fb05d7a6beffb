/*
 * Pins three CRC-32 variants to fixed results for one nine-character text, and shows for each how
 * a calculation is continued over several pieces. They differ in the start value and in whether
 * the result is inverted.
 */
#include "engine/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cvx {
namespace {

const char kCheck[] = "123456789";

TEST(Crc32, RegistryFileRuleInOneCallAndInPieces) {
  EXPECT_EQ(Crc32Update(0, kCheck, 9), 0xD202D277u);
  const std::uint32_t first = Crc32Update(0, kCheck, 5);
  // The result comes back inverted, so it must be inverted again to serve as the next start value.
  // No bytes give the inverted start.
  EXPECT_EQ(Crc32Update(~first, kCheck + 5, 4), 0xD202D277u);
  EXPECT_EQ(Crc32Update(0x12345678u, kCheck, 0), ~0x12345678u);
}

TEST(Crc32, NicIntegrityRuleInOneCallAndInPieces) {
  std::uint32_t whole = 0;
  Crc32Accumulate(kCheck, 9, whole);
  EXPECT_EQ(whole, 0xCBF43926u);
  std::uint32_t pieces = 0;
  Crc32Accumulate(kCheck, 5, pieces);
  // Here the running value is passed on unchanged.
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

TEST(Crc32, WideStepsAgreeWithTheBytewiseRuleAtEveryLengthAndAlignment) {
  std::uint8_t data[1200];
  for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    // Lengths grow by 13 up to 312, then by 97; together with the eight offsets they cover
    // unaligned starts and leftover bytes.
    for (std::size_t length = 0; length + offset <= sizeof data; length += (length < 300 ? 13 : 97)) {
      std::uint32_t bytewise = kBlockCheckStart;
      for (std::size_t i = 0; i < length; ++i) bytewise = (bytewise >> 8) ^ Crc32Table[(bytewise ^ data[offset + i]) & 0xFFu];
      EXPECT_EQ(BlockCheckStep(kBlockCheckStart, data + offset, length), bytewise) << offset << " " << length;
    }
  }
}

}  // namespace
}  // namespace cvx
