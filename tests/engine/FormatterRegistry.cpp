/*
 * Serialises groups and typed parameters into a binary registry image, then gives tests direct
 * access to the buffers the decoder makes from it. AddGroup and Add collect the definitions, Build
 * lays them out as tables with a directory of offsets and counts, and LoadRegistry hands the bytes
 * to InitializePdd. The buffer and status functions work on the global PddReceive state, so they
 * need a loaded registry first. Which of a group's two buffers they reach depends on the toggle of
 * its buffer set.
 */
#include "tests/engine/FormatterRegistry.h"

#include <cstring>

#include "engine/ascbd/EscapeRegistry.h"
#include "engine/ascbd/PddDecoder.h"

namespace cvx::testing {

namespace {

// Words of one record of each Table Definition pair, in file order.
constexpr std::uint32_t kRecordWords[kRegistryTableDefinitions] = {2, 1, 4, 2, 3, 3, 3, 3, 3,
                                                                   6, 6, 6, 7, 9, 8, 8, 6, 8};
// The pair of each type code's table.
constexpr std::uint32_t kTableOfType[9] = {0, 13, 10, 14, 16, 17, 15, 12, 11};

// The channel fills the top byte and the parameter id the lower 24 bits, so id 5 on channel 1 has
// the key 0x01000005.
constexpr std::uint32_t kParameterKeyBase = kRegistryChannel << 24;
constexpr std::uint32_t kApplicationKey = kRegistryFunctionId << 16 | kRegistryInstance;

// The number of words returned must match kRecordWords for the type's table, because Build divides
// by it to get the record count: nine for Float, eight for Int, Uint and Status, seven for Enum,
// six for the rest.
std::vector<std::uint32_t> Record(const RegistryParameter& p) {
  const std::uint32_t key = kParameterKeyBase | (p.id & 0xFFFFFF);
  switch (p.type) {
    case kPddTypeFloat: {
      // The floats are stored as their bit patterns, not converted to integers: 0.5f becomes
      // 0x3F000000.
      std::uint32_t offset, scale;
      std::memcpy(&offset, &p.offset, 4);
      std::memcpy(&scale, &p.scale, 4);
      return {key, kApplicationKey, p.byteOffset, p.mask, p.shift, offset, scale, p.statusIndex, p.group};
    }
    case kPddTypeInt:
    case kPddTypeUint:
      return {key,           kApplicationKey, p.byteOffset,
              p.mask,        p.shift,         static_cast<std::uint32_t>(p.integerOffset),
              p.statusIndex, p.group};
    case kPddTypeEnum: return {key, kApplicationKey, p.byteOffset, p.mask, p.shift, p.statusIndex, p.group};
    case kPddTypeStatus: return {key, kApplicationKey, p.byteOffset, p.mask, p.shift, p.statusKind, 0, p.group};
    default: return {key, kApplicationKey, p.byteOffset, p.size, p.statusIndex, p.group};
  }
}

PddBlockState& Block(std::uint32_t group) { return PddReceive.blockStates.blocks.at(group); }
// Readers use the side opposite the toggle: toggle 0 reads buffer 1, toggle 1 reads buffer 0.
std::uint32_t ReadSide(std::uint32_t group) { return 1 - PddReceive.toggles[Block(group).bufferSet]; }

}  // namespace

std::uint32_t FormatterRegistry::AddGroup(std::uint32_t bytes) {
  groups_.push_back(bytes);
  return static_cast<std::uint32_t>(groups_.size() - 1);
}

// Build puts a blank record at the head of the Status table, so the first Status parameter is 1,
// while the first of another type is 0. The type must be 1 to 8 to reach the image.
std::uint32_t FormatterRegistry::Add(const RegistryParameter& parameter) {
  auto& table = byType_[parameter.type];
  table.push_back(parameter);
  return static_cast<std::uint32_t>(table.size() - (parameter.type == kPddTypeStatus ? 0 : 1));
}

std::vector<std::uint8_t> FormatterRegistry::Build() const {
  std::vector<std::uint32_t> tables[kRegistryTableDefinitions];
  tables[1] = {0};
  tables[2].assign(std::size_t{kRegistryFrameSlots} * 4, 0);
  tables[7] = {0, 12500, 1};
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    tables[9].insert(tables[9].end(),
                     {static_cast<std::uint32_t>(g), kApplicationKey, groups_[g], kCheckTypeNone, 0, 0});
  }
  // Status record 0 stands for "no status parameter".
  tables[15].assign(8, 0);
  // Parameters keep their order of adding within a type, which keeps the indices returned by Add
  // valid.
  for (std::uint32_t type = 1; type <= 8; ++type) {
    for (const RegistryParameter& p : byType_[type]) {
      const std::vector<std::uint32_t> record = Record(p);
      tables[kTableOfType[type]].insert(tables[kTableOfType[type]].end(), record.begin(), record.end());
    }
  }
  std::vector<std::uint32_t> words(kRegistryHeaderBytes / 4, 0);
  words[0] = kRegistryEndianMarker;
  words[2] = 3;
  words[3] = kRegistryHeaderBytes + 4;
  words.push_back(kRegistryTableTerminator);
  // Table data starts after the directory, which takes 8 bytes for each table, and its 4-byte
  // terminator.
  std::uint32_t offset = words[3] + kRegistryTableDefinitions * 8 + 4;
  std::vector<std::uint32_t> definitions;
  // Table 0 is the directory itself, so its count is the number of tables. For others it is words
  // over record length: two Status parameters plus the blank record are 24 words, 24 / 8 = 3.
  for (std::uint32_t t = 0; t < kRegistryTableDefinitions; ++t) {
    const std::size_t count = t == 0 ? kRegistryTableDefinitions : tables[t].size() / kRecordWords[t];
    definitions.push_back(t == 0 ? words[3] : offset);
    definitions.push_back(static_cast<std::uint32_t>(count));
    // An empty table still takes 4 bytes for its terminator; these offsets must follow the same
    // layout as the loop that writes the tables below.
    if (t > 0) offset += static_cast<std::uint32_t>(tables[t].size() * 4 + 4);
  }
  words.insert(words.end(), definitions.begin(), definitions.end());
  words.push_back(kRegistryTableTerminator);
  for (std::uint32_t t = 1; t < kRegistryTableDefinitions; ++t) {
    words.insert(words.end(), tables[t].begin(), tables[t].end());
    words.push_back(kRegistryTableTerminator);
  }
  // The total size in bytes is known only once the last table is in.
  words[1] = static_cast<std::uint32_t>(words.size() * 4);
  std::vector<std::uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

std::int32_t LoadRegistry(const std::vector<std::uint8_t>& registry) { return InitializePdd(registry); }

// The span points into the live buffer and does not follow a flip: after FlipReadBuffers, fetch it
// again.
std::span<std::uint8_t> ReadBufferOf(std::uint32_t group) {
  return {Block(group).buffer[ReadSide(group)], Block(group).size};
}

std::span<std::uint8_t> OtherBufferOf(std::uint32_t group) {
  return {Block(group).buffer[1 - ReadSide(group)], Block(group).size};
}

// byteOffset counts bytes, not words, and the four bytes from there must fit in the group.
void SetReadWord(std::uint32_t group, std::uint32_t byteOffset, std::uint32_t word) {
  std::memcpy(ReadBufferOf(group).data() + byteOffset, &word, 4);
}

void SetReadStatus(std::uint32_t group, std::uint32_t status) { Block(group).status[ReadSide(group)] = status; }

void SetOtherStatus(std::uint32_t group, std::uint32_t status) { Block(group).status[1 - ReadSide(group)] = status; }

// Swaps the sides of all groups together; a second call restores them. Statuses are kept per side,
// so they change over with the buffers.
void FlipReadBuffers() {
  for (auto& toggle : PddReceive.toggles) toggle ^= 1;
}

}  // namespace cvx::testing
