// Registry files as bytes, for the tests that damage them, with the layout read from the bytes themselves.
//
// Header word 1 is the byte length, the Table Definition pairs (offset, count) start at 176, and record r
// of table t has its words from its pair's offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cvx::testing {

using RegistryBytes = std::vector<std::uint8_t>;

inline std::uint32_t Word(const RegistryBytes& bytes, std::size_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes.data() + offset, 4);
  return word;
}
inline void SetWord(RegistryBytes& bytes, std::size_t offset, std::uint32_t word) {
  std::memcpy(bytes.data() + offset, &word, 4);
}
inline std::size_t Length(const RegistryBytes& bytes) { return Word(bytes, 4); }
inline std::size_t CountAt(int table) { return 176 + 8 * table + 4; }
inline std::uint32_t Count(const RegistryBytes& bytes, int table) { return Word(bytes, CountAt(table)); }
inline std::size_t FieldAt(const RegistryBytes& bytes, int table, std::size_t recordBytes, std::uint32_t record,
                           int word) {
  return Word(bytes, 176 + 8 * table) + record * recordBytes + 4 * word;
}

}  // namespace cvx::testing
