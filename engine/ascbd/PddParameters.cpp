/*
 * Finds parameters by key and reads their values and statuses out of the block buffers the decoder
 * fills. The index is built with each new registry; a caller then turns keys into a row with
 * FindPddParameter and passes that row to the getter of the same type. The getters work on the
 * global PddReceive, taking the field from the side of the block that is not being filled and
 * combining the block's status with the parameter's own. Reading a status can run a check still
 * owed and store its result, so even getters write shared state and need the caller's lock.
 */
#include "engine/ascbd/PddParameters.h"

#include <algorithm>
#include <cstring>

#include "engine/ascbd/PddDecoder.h"

namespace cvx {

namespace {

// Raw 2-bit status to value, by status kind (other, flag, numeric, discrete); any other kind reads raw.
constexpr std::uint8_t kStatusValues[4][4] = {{0, 1, 2, 3}, {1, 0, 0, 0}, {3, 1, 2, 0}, {0, 1, 2, 3}};

// The two 32-bit keys fill separate halves, so different pairs can't collide: keys 1 and 2 give
// 0x0000000100000002.
constexpr std::uint64_t IndexKey(std::uint32_t parameterKey, std::uint32_t applicationKey) {
  return std::uint64_t{parameterKey} << 32 | applicationKey;
}

template <typename Record>
void AddTable(std::unordered_map<std::uint64_t, std::int32_t>& index, const RegistryTable<Record>& table) {
  index.reserve(table.count);
  for (std::uint32_t i = 0; i < table.count; ++i) {
    const Record record = table[i];
    // When a key pair occurs twice in a table, try_emplace keeps the first row and ignores the
    // later one.
    index.try_emplace(IndexKey(record.ParameterKey, record.ApplicationKey), static_cast<std::int32_t>(i));
  }
}

// Also turns away the -1 of a failed lookup; the sign test must come first, because the cast would
// make a negative index a huge number.
template <typename Record>
bool InTable(const RegistryTable<Record>& table, std::int32_t index) {
  return index >= 0 && static_cast<std::uint32_t>(index) < table.count;
}

// No bounds check here: the group has to be a row of the loaded registry.
const PddBlockState& Block(std::uint32_t group) { return PddReceive.blockStates.blocks[group]; }
// The toggle names the side being filled, so the other one is read: toggle 1 reads buffer 0.
std::uint32_t ReadSide(const PddBlockState& block) { return 1 - PddReceive.toggles[block.bufferSet]; }
const std::uint8_t* ReadBuffer(std::uint32_t group) { return Block(group).buffer[ReadSide(Block(group))]; }
std::uint32_t ReadStatus(std::uint32_t group) {
  PddBlockState& block = PddReceive.blockStates.blocks[group];
  return SettledBlockStatus(block, ReadSide(block));
}

// The word is copied out because ByteOffset need not be aligned. The mask applies before the
// shift: word 0x1234 with Mask 0xFF00 and Shift 8 gives 0x12. Limiting the shift to 0-31 keeps it
// defined for a 32-bit word.
template <typename Record>
std::uint32_t Field(const Record& record) {
  std::uint32_t word;
  std::memcpy(&word, ReadBuffer(record.GroupIndex) + record.ByteOffset, sizeof(word));
  return (word & record.Mask) >> (record.Shift & 31);
}

// The parameter's own status takes the low two bits and the block's flags lie above them, so
// neither hides the other: a stale block (8) with own status 1 gives 9.
template <typename Record>
std::int32_t ValueStatus(const Record& record) {
  const std::uint32_t own = GetPddStatusValue(static_cast<std::int32_t>(record.StatusIndex)).value;
  return static_cast<std::int32_t>(ReadStatus(record.GroupIndex) | (own & 3));
}

template <typename T>
PddReading<T> Unreadable() {
  return {T{}, static_cast<std::int32_t>(kPddStaleAndCorrupt)};
}

std::int32_t CopySized(const RegistryTable<SizedParameterRecord>& table, std::int32_t index,
                       std::span<std::uint8_t> destination) {
  if (!InTable(table, index)) return kPddStaleAndCorrupt;
  const SizedParameterRecord record = table[static_cast<std::uint32_t>(index)];
  const std::size_t count = std::min<std::size_t>(record.Size, destination.size());
  // An empty destination may have a null data pointer, which memcpy must not get even for zero
  // bytes. A destination shorter than the field gets the leading bytes, and the returned status
  // doesn't show the cut.
  if (count > 0) std::memcpy(destination.data(), ReadBuffer(record.GroupIndex) + record.ByteOffset, count);
  return ValueStatus(record);
}

// A text of 16-bit big-endian characters has a zero high byte in each of its first (up to eight)
// characters; in an 8-bit text one of those bytes is a character.
bool HoldsWideText(const std::uint8_t* field, std::uint32_t characters) {
  // Doubled in 64 bits so that a large count can't wrap. Three characters look at bytes 0, 2 and
  // 4.
  const std::uint64_t looked = std::min<std::uint64_t>(2 * std::uint64_t{characters}, 16);
  for (std::uint64_t i = 0; i < looked; i += 2) {
    if (field[i] != 0) return false;
  }
  return true;
}

}  // namespace

// Type codes count from 1, hence the - 1, which Find repeats. The index holds row numbers, not
// record addresses, so one built from the staged image still fits after InitializePdd copies that
// image and remakes the directory.
PddParameterIndex PddParameterIndex::Build(const PddTableDirectory& tables) {
  PddParameterIndex index;
  AddTable(index.byType_[kPddTypeFloat - 1], tables.floats);
  AddTable(index.byType_[kPddTypeBinary - 1], tables.binaries);
  AddTable(index.byType_[kPddTypeInt - 1], tables.ints);
  AddTable(index.byType_[kPddTypeText - 1], tables.texts);
  AddTable(index.byType_[kPddTypeUint - 1], tables.uints);
  AddTable(index.byType_[kPddTypeStatus - 1], tables.statuses);
  AddTable(index.byType_[kPddTypeEnum - 1], tables.enums);
  AddTable(index.byType_[kPddTypeBitfield - 1], tables.bitfields);
  return index;
}

std::int32_t PddParameterIndex::Find(std::uint32_t typeCode, std::uint32_t parameterKey,
                                     std::uint32_t applicationKey) const {
  if (typeCode < 1 || typeCode > byType_.size()) return -1;
  const auto& index = byType_[typeCode - 1];
  const auto found = index.find(IndexKey(parameterKey, applicationKey));
  return found == index.end() ? -1 : found->second;
}

std::int32_t FindPddParameter(std::uint32_t functionId, std::uint32_t instance, std::uint32_t channel,
                              std::uint32_t parameterId, std::uint32_t typeCode) {
  if (PddReceive.directory.frames.count == 0) return -1;
  // Channel 2 with parameter 0x123 gives 0x02000123; bits of the parameter above the low 24 are
  // dropped so that they can't alter the channel.
  const std::uint32_t parameterKey = channel << 24 | (parameterId & 0xFFFFFFu);
  const std::uint32_t applicationKey = functionId << 16 | (instance & 0xFFFFu);
  return PddReceive.parameters.Find(typeCode, parameterKey, applicationKey);
}

PddReading<std::uint8_t> GetPddStatusValue(std::int32_t index) {
  const auto& table = PddReceive.directory.statuses;
  // Index 0 stands for no status parameter and is answered before the table is looked at, so row 0
  // is never read here.
  if (index == 0) return {};
  if (!InTable(table, index)) return Unreadable<std::uint8_t>();
  const StatusParameterRecord record = table[static_cast<std::uint32_t>(index)];
  const std::uint32_t kind = record.Kind <= kStatusKindDiscrete ? record.Kind : kStatusKindOther;
  // A mask wider than the 2-bit status still selects one of the four values.
  const std::uint8_t value = kStatusValues[kind][Field(record) & 3];
  return {value, static_cast<std::int32_t>(ReadStatus(record.GroupIndex))};
}

std::int32_t GetPddBinaryValue(std::int32_t index, std::span<std::uint8_t> destination) {
  return CopySized(PddReceive.directory.binaries, index, destination);
}

std::int32_t GetPddBitfieldValue(std::int32_t index, std::span<std::uint8_t> destination) {
  return CopySized(PddReceive.directory.bitfields, index, destination);
}

PddReading<std::uint8_t> GetPddEnumValue(std::int32_t index) {
  const auto& table = PddReceive.directory.enums;
  if (!InTable(table, index)) return Unreadable<std::uint8_t>();
  const EnumParameterRecord record = table[static_cast<std::uint32_t>(index)];
  // Only the low 8 bits of the field survive: 0x1FF reads as 0xFF.
  return {static_cast<std::uint8_t>(Field(record)), ValueStatus(record)};
}

PddReading<float> GetPddFloatValue(std::int32_t index) {
  const auto& table = PddReceive.directory.floats;
  if (!InTable(table, index)) return Unreadable<float>();
  const FloatParameterRecord record = table[static_cast<std::uint32_t>(index)];
  // Worked out in long double and rounded to float once at the end, since a float can't hold every
  // 32-bit field exactly. Field 200, scale 0.5 and offset -10 give 90.
  const long double scaled =
      static_cast<long double>(Field(record)) * record.ScaleFactor + static_cast<long double>(record.Offset);
  return {static_cast<float>(scaled), ValueStatus(record)};
}

PddReading<std::int32_t> GetPddIntValue(std::int32_t index) {
  const auto& table = PddReceive.directory.ints;
  if (!InTable(table, index)) return Unreadable<std::int32_t>();
  const IntegerParameterRecord record = table[static_cast<std::uint32_t>(index)];
  // Added as unsigned, where wrapping is defined, then reinterpreted: field 5 with offset -8 gives
  // 0xFFFFFFFD, which is -3.
  const std::uint32_t value = Field(record) + static_cast<std::uint32_t>(record.Offset);
  return {static_cast<std::int32_t>(value), ValueStatus(record)};
}

PddReading<std::uint32_t> GetPddUintValue(std::int32_t index) {
  const auto& table = PddReceive.directory.uints;
  if (!InTable(table, index)) return Unreadable<std::uint32_t>();
  const IntegerParameterRecord record = table[static_cast<std::uint32_t>(index)];
  return {Field(record) + static_cast<std::uint32_t>(record.Offset), ValueStatus(record)};
}

std::int32_t GetPddTextValue(std::int32_t index, std::span<std::uint8_t> destination) {
  const auto& table = PddReceive.directory.texts;
  if (!InTable(table, index)) return kPddStaleAndCorrupt;
  const SizedParameterRecord record = table[static_cast<std::uint32_t>(index)];
  const std::uint8_t* field = ReadBuffer(record.GroupIndex) + record.ByteOffset;
  const std::size_t count = std::min<std::size_t>(record.Size, destination.size());
  if (HoldsWideText(field, record.Size)) {
    // Size counts characters, so a wide text takes two bytes for each and the low one is kept: 00
    // 41 00 42 becomes 41 42. No terminator is added.
    for (std::size_t i = 0; i < count; ++i) destination[i] = field[2 * i + 1];
  } else if (count > 0) {
    std::memcpy(destination.data(), field, count);
  }
  return ValueStatus(record);
}

std::uint32_t GetPddGroupStatus(std::uint32_t group) {
  // Before a registry is loaded there are no blocks, so every group reads as stale and corrupt.
  if (group >= PddReceive.blockStates.blocks.size()) return kPddStaleAndCorrupt;
  return ReadStatus(group);
}

}  // namespace cvx
