/*
 * Computes a reflected CRC-32 over a run of bytes. BlockCheckStep sends the bulk of an input of 64
 * bytes or more through carry-less multiplication where an x86-64 processor supports it, and the
 * rest through lookup tables. Both paths take and return the same uncomplemented register, so one
 * can continue where the other stopped. The two functions built on it differ in which ends of the
 * calculation they complement.
 */
#include "engine/Crc32.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cvx {

namespace {

// Takes eight bytes a turn, the register XORed into the first four. Each byte uses the table for
// the number of bytes after it in the group, so the first goes through t[7] and the last through
// t[0]. The indexing expects the first byte in the low bits of each word, as a little-endian load
// gives it.
std::uint32_t SliceBy8(std::uint32_t reg, const std::uint8_t* bytes, std::size_t count) {
  const auto& t = Crc32SliceTables;
  for (; count >= 8; count -= 8, bytes += 8) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + 4, 4);
    low ^= reg;
    reg = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  // The last 0 to 7 bytes go singly.
  for (; count > 0; --count, ++bytes) reg = (reg >> 8) ^ Crc32Table[(reg ^ *bytes) & 0xFFu];
  return reg;
}

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes a step (the folding method for the reflected polynomial, with
// its constants x^(k) mod P in the bit-reflected domain), then reduces to 32 bits by Barrett's method.
// Takes at least 64 bytes and a multiple of 16; the register goes in and out uncomplemented.
#define CVX_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

CVX_FOLD_TARGET inline __m128i Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Multiplies the high halves together and the low halves together, then XORs both products into
// the data that lies the folding distance ahead.
CVX_FOLD_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

CVX_FOLD_TARGET std::uint32_t FoldBy64(std::uint32_t reg, const std::uint8_t* bytes, std::size_t count) {
  alignas(16) static const std::uint64_t kFold4[2] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const std::uint64_t kFold1[2] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const std::uint64_t kFold64[2] = {0x0163cd6124, 0};
  alignas(16) static const std::uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};
  // The register enters through the first four bytes, just as in SliceBy8.
  __m128i x1 = _mm_xor_si128(Load16(bytes), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = Load16(bytes + 16);
  __m128i x3 = Load16(bytes + 32);
  __m128i x4 = Load16(bytes + 48);
  bytes += 64;
  count -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  for (; count >= 64; count -= 64, bytes += 64) {
    x1 = Fold(x1, k, Load16(bytes));
    x2 = Fold(x2, k, Load16(bytes + 16));
    x3 = Fold(x3, k, Load16(bytes + 32));
    x4 = Fold(x4, k, Load16(bytes + 48));
  }
  // The four lanes lie 16 bytes apart, so they merge in input order with the 16-byte constants,
  // which also serve the remaining 16-byte pieces.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  for (; count >= 16; count -= 16, bytes += 16) x1 = Fold(x1, k, Load16(bytes));

  // Keeps the low 32 bits of each 64-bit half, so that the multiplications below see only the part
  // being reduced.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  // Shrinks the remainder from 128 bits to 96, and the kFold64 step then brings it to 64 for the
  // Barrett reduction.
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
  const __m128i k64 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k64, 0x00), _mm_srli_si128(x, 4));
  const __m128i barrett = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  // The reduced register ends up in the second 32-bit lane.
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

#undef CVX_FOLD_TARGET

// Zero until this initializer has run, so a call made earlier during start-up takes the table path
// and gets the same result.
const bool kCanFold = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

}  // namespace

std::uint32_t BlockCheckStep(std::uint32_t reg, const std::uint8_t* bytes, std::size_t count) {
#if defined(__x86_64__)
  if (kCanFold && count >= 64) {
    // Rounds down to a multiple of 16, as FoldBy64 requires: of 100 bytes, 96 are folded and 4 are
    // left for SliceBy8.
    const std::size_t folded = count & ~static_cast<std::size_t>(15);
    reg = FoldBy64(reg, bytes, folded);
    bytes += folded;
    count -= folded;
  }
#endif
  return SliceBy8(reg, bytes, count);
}

// Complements only the result. Started at 0xFFFFFFFF it gives the standard CRC-32, the value
// Crc32Accumulate reaches from 0.
std::uint32_t Crc32Update(std::uint32_t start, const void* bytes, std::size_t count) {
  return ~BlockCheckStep(start, static_cast<const std::uint8_t*>(bytes), count);
}

void Crc32Accumulate(const void* bytes, std::size_t count, std::uint32_t& reg) {
  // The register is held in finished, complemented form between calls.
  reg = ~BlockCheckStep(~reg, static_cast<const std::uint8_t*>(bytes), count);
}

}  // namespace cvx
