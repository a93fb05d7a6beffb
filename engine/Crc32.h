// The reflected CRC-32 of polynomial 0xEDB88320 under the three start and end rules of the file and bus
// formats; the rules are not interchangeable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cvx {

constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}

inline constexpr std::array<std::uint32_t, 256> Crc32Table = MakeCrc32Table();
static_assert(Crc32Table[1] == 0x77073096u);

// Start of every type-2 block check (and of the type-1 two-sum): the bytes "asmt" as a little-endian word.
inline constexpr std::uint32_t kBlockCheckStart = 0x746D7361u;

// The registry file rule: processes the bytes from the start register and returns the complement of the
// final register. A longer input goes in pieces, each started with the complement of the previous result.
std::uint32_t Crc32Update(std::uint32_t start, const void* bytes, std::size_t count);

// The standard CRC-32 kept in the caller's register: started at 0, it holds the CRC of every byte given
// so far after each call.
void Crc32Accumulate(const void* bytes, std::size_t count, std::uint32_t& reg);

// Eight tables for eight bytes at a time: table k gives the register change of a byte followed by k zero
// bytes. The live reader checks every block of every frame, so the step must run well above the bus rate.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeCrc32SliceTables() {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  tables[0] = Crc32Table;
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      const std::uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8) ^ Crc32Table[previous & 0xFFu];
    }
  }
  return tables;
}

inline constexpr std::array<std::array<std::uint32_t, 256>, 8> Crc32SliceTables = MakeCrc32SliceTables();

// One block-check step over a piece of an application block; the register is never complemented.
std::uint32_t BlockCheckStep(std::uint32_t reg, const std::uint8_t* bytes, std::size_t count);

}  // namespace cvx
