// MAP files: the channel map saved so that an operator's parameters and channel numbers can be loaded
// again. u32 save time (seconds since 1970, not read back), i32 entry count n, then n records in table
// order: 496-byte records (ChannelMapEntry as it stands) or legacy 488-byte records without group text
// and source kind. The loader tells the two apart by the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/channels/Channelmap.h"

namespace cvx {

inline constexpr std::size_t kMapHeaderBytes = 8;
inline constexpr std::size_t kMapRecordBytes = 496;
inline constexpr std::size_t kLegacyMapRecordBytes = 488;

enum class MapLayout { Current, Legacy };

// The file image of entries 0..count-1 of the map. Padding and enumeration references are written as 0.
std::vector<std::uint8_t> MapFileImage(const ChannelMapTable& map, MapLayout layout, std::uint32_t timeStamp);

struct MapFileShape {
  bool recognised = false;  // false: the size fits neither layout, or the count does not fit the table
  MapLayout layout = MapLayout::Current;
  std::int32_t count = 0;
};
MapFileShape InspectMapFile(std::span<const std::uint8_t> bytes);
// Record `index` of an image that InspectMapFile recognised. Every text but the description ends inside
// its field; a legacy record gets group " ", source kind 2 (ASCB-D) and enumeration reference 0.
ChannelMapEntry ReadMapRecord(std::span<const std::uint8_t> bytes, MapLayout layout, std::int32_t index);

// The message of a save that could not copy the entries: the mutex stayed held for its whole wait.
inline constexpr const char* kMapSaveLockTimeoutText =
    "The MAP file was not saved: the channel map stayed in use for 5 seconds. Please try again.";

// Write CurrentMapFileName in the current or the legacy layout, replacing the file only once the new one
// is complete; clear MapModifiedFlag. When the file cannot be written: "Failed to open Map file for
// writing"; when the entries cannot be copied under the mutex: kMapSaveLockTimeoutText. Either way the
// old file and the flag stay as they were, false.
bool SaveMapFile();
bool SaveMapFileOldFormat();

// Reads CurrentMapFileName (first set to CONFIG + "Default_Data_MAP.map" when empty) in whichever layout
// it has and replaces the whole channel map with it: decode items rebuilt, counters 0, MapModifiedFlag
// cleared. A file that cannot be read ("Failed to open Mapping file") or whose size fits neither layout
// with at most kChannelMapCapacity entries ("Unable to Determine MAP File Format") leaves the map as it
// was and gives false. The file is checked and the messages shown before the mutex is taken, so call
// it without holding "MappedParametersMutex"; sorting and the grid are left to the caller.
//
// For current-layout files only, each ARINC-429 transmit entry (source kind 100..199, channel 4 or 5,
// adapter 1..254, label 0..255) whose transmit channel has a master rate is defined on its adapter again,
// under the same hold of the mutex that installs the map, and holds the new slot as key 0 from then on;
// a map not installed (the wait ran out) defines nothing. A channel out of slots is told in one box after
// the mutex is released.
bool LoadMapFile();
// The same for a file's bytes, read from elsewhere.
bool LoadMapImage(std::span<const std::uint8_t> bytes);

// What a load found: the map replaced, or why it was left as it was.
enum class MapLoadStatus {
  Loaded,
  CannotOpen,     // "Failed to open Mapping file"
  UnknownFormat,  // "Unable to Determine MAP File Format"
  NotInstalled,   // the wait for the mutex ran out; no message
};
// The transmit channel whose slots ran out first while a map's transmit words were defined.
struct TxSlotRefusal {
  std::uint32_t adapter;
  std::uint32_t txChannel;
};
struct MapLoadResult {
  MapLoadStatus status = MapLoadStatus::NotInstalled;
  std::optional<TxSlotRefusal> noFreeTxSlot;
  bool Loaded() const { return status == MapLoadStatus::Loaded; }
};
// LoadMapFile without its messages, for a caller that may hold "MappedParametersMutex": it shows the
// result by ShowMapLoadResult once no mutex is held.
[[nodiscard]] MapLoadResult LoadMapFileQuietly();
// Shows the messages of a result (caption "Corvexanth" for a refusal, none for NotInstalled), as
// LoadMapFile does; true when the map was loaded.
bool ShowMapLoadResult(const MapLoadResult& result);

}  // namespace cvx
