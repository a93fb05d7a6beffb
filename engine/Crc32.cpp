#include "engine/Crc32.h"

namespace cvx {

std::uint32_t Crc32Update(std::uint32_t start, const void* bytes, std::size_t count) {
  return ~BlockCheckStep(start, static_cast<const std::uint8_t*>(bytes), count);
}

void Crc32Accumulate(const void* bytes, std::size_t count, std::uint32_t& reg) {
  // The register is held in finished, complemented form between calls.
  reg = ~BlockCheckStep(~reg, static_cast<const std::uint8_t*>(bytes), count);
}

}  // namespace cvx
