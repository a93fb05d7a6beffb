// What the analog window tests share: an adapter's status datagram with chosen converter counts and IRIG
// time, analog and multi-word ASCB-D entries placed at chosen channels, one formatter pass, and the
// tables they touch put back at the end.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "arinc/AnalogScaling.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/AscbdEntry.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "ui/inspector/InspectorPeers.h"

namespace cvx::testing {

// Day 123, 04:05:06.789012 in the status record's BCD words.
inline constexpr std::array<std::uint32_t, 4> kAnalogIrigWords = {0x9012, 0x0678, 0x0405, 0x0123};
inline constexpr const char* kAnalogIrigText = " Day 123 04:05:6.789012 ";

// A status datagram of adapter id from 127.0.0.id.
inline void StoreAnalogStatus(int id, std::array<std::uint16_t, 4> counts,
                              std::array<std::uint32_t, 4> irig = kAnalogIrigWords) {
  AdapterStatusRecord record{};
  std::memcpy(record.AnalogInputCounts, counts.data(), sizeof(record.AnalogInputCounts));
  record.IrigWord0 = irig[0];
  record.IrigWord1 = irig[1];
  record.IrigWord2 = irig[2];
  record.IrigWord3 = irig[3];
  record.FrameCount = 0x1234;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000000u | static_cast<std::uint32_t>(id), {bytes, sizeof(record)}));
}

// Everything the analog windows read or change, as at program start, then again at the end.
class AnalogTablesScope {
 public:
  AnalogTablesScope() { Reset(); }
  ~AnalogTablesScope() { Reset(); }
  AnalogTablesScope(const AnalogTablesScope&) = delete;
  AnalogTablesScope& operator=(const AnalogTablesScope&) = delete;

 private:
  static void Reset() {
    AdapterLink.Reset();
    LastSettings = DefaultLastSettings();
    UpdateGridColumnNumbers();
    MapEditing = MapEditingState{};
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    ClearDisplayTable();
    ResetRunControlState();
    KeepInspectedParameter = 1;
  }
};

// An analog entry as "ADD" makes it, moved to the channel; its index after the map was sorted again.
inline std::int32_t PlaceAnalogEntry(int adapter, int input, const std::string& name, std::uint32_t channel,
                                     AnalogScaling scaling = {}) {
  AnalogChannelToAdd add;
  add.AdapterId = adapter;
  add.InputChannel = input;
  add.Name = name;
  add.Description = "The " + name;
  add.DataType = "ANALOG IN +/-10 VDC";
  add.Units = "V";
  add.Scale = scaling.scale;
  add.Offset = scaling.offset;
  add.Minimum = scaling.minimum;
  add.Maximum = scaling.maximum;
  add.Resolution = kAnalogResolution;
  add.Rate = 50.0;
  EXPECT_TRUE(AddAnalogChannelToMap(add));
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    if (FixedText(ChannelMap.Entry(i).Name).find(name) == std::string_view::npos) continue;
    ChannelMap.EditEntry(i).ChannelNumber = channel;
    SortChannelMap();
    BuildChannelGrid();
    ResolveChannelDecodeItems(ChannelMap.Count());
    for (std::int32_t j = 0; j < ChannelMap.Count(); ++j) {
      if (FixedText(ChannelMap.Entry(j).Name).find(name) != std::string_view::npos) return j;
    }
  }
  return -1;
}

// An ASCB-D Binary entry of the words at the channel; no registry holds it, so the grid gives it all its
// rows.
inline void PlaceMultiWordEntry(const std::string& name, std::uint32_t channel, std::int32_t words) {
  AscbdEntryFields fields;
  fields.key[0] = 1;
  fields.key[1] = 1;
  fields.key[2] = 1;
  fields.key[3] = 1;
  fields.size = 4 * words;
  fields.dataType = "Binary";
  fields.name = name;
  ChannelMapEntry entry = MakeAscbdEntry(fields);
  entry.ChannelNumber = channel;
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
  ChannelMap.Append(entry, DataTypeCodeOf("Binary"));
  SortChannelMap();
  BuildChannelGrid();
  ResolveChannelDecodeItems(ChannelMap.Count());
}

// One formatter pass as the display refresh runs it.
inline void AnalogFormatterPass() {
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
  ASSERT_TRUE(lock);
  FormatChannelValues();
}

}  // namespace cvx::testing
