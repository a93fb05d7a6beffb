// The definition of one ASCB-A/B/C variable as the definition file gives it: what the data-source tree
// hands to the channel map, and the record layout of the "_ABC.cfg" export.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cvx {

#pragma pack(push, 1)
struct AbcVariableDefinition {
  // Not set from the definition file; the "_ABC.cfg" export puts the channel number here.
  std::int32_t ChannelNumber;
  std::int32_t Bus;  // 255 when no BUS line came before the variable
  std::int32_t MessageId;
  char VariableName[64];
  char MessageName[32];
  char Units[32];
  std::int32_t MessageOffset;  // bytes from the message's label byte
  std::int32_t StartBit;
  std::int32_t BitCount;
  std::int32_t TypeCode;  // BNR 0, INT 1, SEMI 2, 2CMP 3, BCD 4, PACK 5, ENUM 6, other 255
  std::int32_t Field10;
  float Resolution;
  std::int32_t Offset;
  std::uint8_t Unused[128];
};
#pragma pack(pop)

static_assert(sizeof(AbcVariableDefinition) == 296);
static_assert(offsetof(AbcVariableDefinition, Bus) == 4);
static_assert(offsetof(AbcVariableDefinition, MessageId) == 8);
static_assert(offsetof(AbcVariableDefinition, VariableName) == 12);
static_assert(offsetof(AbcVariableDefinition, MessageName) == 76);
static_assert(offsetof(AbcVariableDefinition, Units) == 108);
static_assert(offsetof(AbcVariableDefinition, MessageOffset) == 140);
static_assert(offsetof(AbcVariableDefinition, StartBit) == 144);
static_assert(offsetof(AbcVariableDefinition, BitCount) == 148);
static_assert(offsetof(AbcVariableDefinition, TypeCode) == 152);
static_assert(offsetof(AbcVariableDefinition, Field10) == 156);
static_assert(offsetof(AbcVariableDefinition, Resolution) == 160);
static_assert(offsetof(AbcVariableDefinition, Offset) == 164);
static_assert(offsetof(AbcVariableDefinition, Unused) == 168);

}  // namespace cvx
