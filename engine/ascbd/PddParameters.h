// The PDD parameter getters: one parameter's value and status read out of the decoded application blocks,
// and the look-up that turns a parameter's database identity into an index into its typed table.
// Callers hold "MappedParametersMutex" (see PddDecoder.h); nothing here takes it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "engine/ascbd/EscapeRegistry.h"

namespace cvx {

// Data-type codes of the typed parameter tables.
inline constexpr std::uint32_t kPddTypeFloat = 1;
inline constexpr std::uint32_t kPddTypeBinary = 2;
inline constexpr std::uint32_t kPddTypeInt = 3;
inline constexpr std::uint32_t kPddTypeText = 4;
inline constexpr std::uint32_t kPddTypeUint = 5;
inline constexpr std::uint32_t kPddTypeStatus = 6;
inline constexpr std::uint32_t kPddTypeEnum = 7;
inline constexpr std::uint32_t kPddTypeBitfield = 8;

// The first record of every (type, parameter key, application key), built once per registry: channels
// are bound again after every channel-map edit, so a look-up must not cost a scan of the tables.
class PddParameterIndex {
 public:
  static PddParameterIndex Build(const PddTableDirectory& tables);
  // The record index, or -1 when the type code is not 1..8 or nothing matches.
  std::int32_t Find(std::uint32_t typeCode, std::uint32_t parameterKey, std::uint32_t applicationKey) const;

 private:
  std::array<std::unordered_map<std::uint64_t, std::int32_t>, 8> byType_;
};

// A value and its status: the read status of the parameter's group (8 stale, 4 corrupt, 12 both) OR the
// value of the parameter's own 2-bit status parameter (0 when it has none).
template <typename T>
struct PddReading {
  T value{};
  std::int32_t status = 0;
};

// The index of the first record of that type whose keys are (channel << 24 | parameter id) and
// (function id << 16 | instance); -1 before any registry is loaded, for a type code outside 1..8, or
// when nothing matches.
std::int32_t FindPddParameter(std::uint32_t functionId, std::uint32_t instance, std::uint32_t channel,
                              std::uint32_t parameterId, std::uint32_t typeCode);

// Every getter takes an index into its type's table. An index outside the table (a channel bound against
// an earlier registry) reads value 0 with status 12, never memory outside the blocks.

// The mapped 2-bit status value (flag, numeric, discrete or other); its status is the read status of the
// status parameter's own group. Index 0 means "no status parameter" and reads 0 with status 0.
PddReading<std::uint8_t> GetPddStatusValue(std::int32_t index);
// Copy the parameter's Size bytes (at most destination.size()) and return the status.
std::int32_t GetPddBinaryValue(std::int32_t index, std::span<std::uint8_t> destination);
std::int32_t GetPddBitfieldValue(std::int32_t index, std::span<std::uint8_t> destination);
PddReading<std::uint8_t> GetPddEnumValue(std::int32_t index);
PddReading<float> GetPddFloatValue(std::int32_t index);
// The field is shifted logically: a field narrower than 32 bits is not sign-extended, Int as Uint.
PddReading<std::int32_t> GetPddIntValue(std::int32_t index);
PddReading<std::uint32_t> GetPddUintValue(std::int32_t index);
// Size characters: the bytes as they are when the text is 8-bit, else the low bytes of its big-endian
// 16-bit characters. No terminator is added; the caller zeroes the destination first.
std::int32_t GetPddTextValue(std::int32_t index, std::span<std::uint8_t> destination);
// The read status of a group (bits 8 and 4); 12 for a group index outside the table.
std::uint32_t GetPddGroupStatus(std::uint32_t group);

}  // namespace cvx
