// What the inspector and group view tests share: a registry made in memory (tests/engine/FormatterRegistry.h)
// with one group of an Uint, an Int, a Float, a 4-byte Binary and an Enum whose values a test writes,
// three more groups whose statuses it sets, and channel-map entries of those parameters at the channels
// a test names.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/RunControl.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/channels/AscbdEntry.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/engine/FormatterRegistry.h"

namespace cvx::testing {

// The parameters of group 0 (function parameter id, offset in the group).
struct InspectedParameter {
  std::uint32_t id;
  const char* dataType;
  std::uint32_t byteOffset;
};
inline constexpr InspectedParameter kInspectedUint{4, "Uint", 0};
inline constexpr InspectedParameter kInspectedInt{2, "Int", 4};
inline constexpr InspectedParameter kInspectedFloat{1, "Float", 8};
inline constexpr InspectedParameter kInspectedBinary{7, "Binary", 12};  // 4 bytes
inline constexpr InspectedParameter kInspectedEnum{6, "Enum", 16};
inline constexpr std::uint32_t kInspectedGroups = 4;

inline std::vector<std::uint8_t> InspectedRegistry() {
  FormatterRegistry registry;
  for (std::uint32_t g = 0; g < kInspectedGroups; ++g) registry.AddGroup(32);
  const auto add = [&](const InspectedParameter& p, std::uint32_t type, RegistryParameter fields = {}) {
    fields.type = type;
    fields.id = p.id;
    fields.byteOffset = p.byteOffset;
    registry.Add(fields);
  };
  add(kInspectedUint, kPddTypeUint);
  add(kInspectedInt, kPddTypeInt);
  add(kInspectedFloat, kPddTypeFloat);
  add(kInspectedBinary, kPddTypeBinary, {.size = 4});
  add(kInspectedEnum, kPddTypeEnum, {.mask = 0xFF});
  return registry.Build();
}

// An entry of a group-0 parameter (sizes in bits, the Binary's in bytes) at the channel, its source kind
// by the addition's rule.
inline ChannelMapEntry InspectedEntry(const InspectedParameter& p, std::uint32_t channel, std::int32_t size = 32) {
  AscbdEntryFields fields;
  fields.key[0] = static_cast<std::int32_t>(kRegistryFunctionId);
  fields.key[1] = static_cast<std::int32_t>(kRegistryInstance);
  fields.key[2] = static_cast<std::int32_t>(kRegistryChannel);
  fields.key[3] = static_cast<std::int32_t>(p.id);
  fields.size = size;
  fields.dataType = p.dataType;
  fields.units = "ft";
  fields.name = std::string("1, ") + p.dataType;
  fields.description = std::string("The ") + p.dataType;
  fields.fullName = std::string("FUNC\\APP\\GROUP\\") + p.dataType;
  fields.rate = 25.0;
  fields.minimum = -10.0;
  fields.maximum = 10.0;
  fields.resolution = 0.5;
  ChannelMapEntry entry = MakeAscbdEntry(fields);
  entry.ChannelNumber = channel;
  return entry;
}

// An entry of another source at the channel.
inline ChannelMapEntry OtherSourceEntry(std::int32_t sourceKind, std::uint32_t channel) {
  ChannelMapEntry entry = DefaultChannelMapEntry();
  entry.SourceKind = sourceKind;
  entry.SizeInWords = 1;
  entry.ChannelNumber = channel;
  return entry;
}

// The map of these entries, sorted, shown and bound to the registry.
inline void ShowMap(const std::vector<ChannelMapEntry>& entries) {
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
  ASSERT_TRUE(lock);
  ClearChannelMap();
  for (const ChannelMapEntry& entry : entries) ChannelMap.Append(entry, DataTypeCodeOf(FixedText(entry.DataType)));
  SortChannelMap();
  BuildChannelGrid();
  ResolveChannelDecodeItems(ChannelMap.Count());
}

// One formatter pass as the display refresh runs it.
inline void FormatterPass() {
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
  ASSERT_TRUE(lock);
  FormatChannelValues();
}

// The registry loaded, reception ready; everything put back at the end.
class InspectedRegistryScope {
 public:
  InspectedRegistryScope() {
    ResetRunControlState();
    RunControl.AcquisitionReady = true;
    ClearDisplayTable();
    EXPECT_EQ(LoadRegistry(InspectedRegistry()), 0);
  }
  ~InspectedRegistryScope() {
    PddReceive = PddReceiveState{};
    ClearDisplayTable();
    ResetRunControlState();
  }
  InspectedRegistryScope(const InspectedRegistryScope&) = delete;
  InspectedRegistryScope& operator=(const InspectedRegistryScope&) = delete;
};

}  // namespace cvx::testing
