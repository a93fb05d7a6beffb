// What each channel-map entry is bound to, once per change rather than on every formatter pass: the
// decode item (the registry index of an ASCB-D parameter, or the marker of another source kind), the
// data-type codes shared by the getters, the formatter and the channel map.
#pragma once

#include <cstdint>
#include <string_view>

namespace cvx {

// Decode indexes that are not registry indexes.
inline constexpr std::int32_t kDecodeNotFound = -1;   // not in the registry, no registry, or unusable keys
inline constexpr std::int32_t kDecodeNotFound2 = -2;  // handled as kDecodeNotFound
inline constexpr std::int32_t kDecodeArinc429 = -3;
inline constexpr std::int32_t kDecodeAnalog = -4;
inline constexpr std::int32_t kDecodeArinc717 = -5;
inline constexpr std::int32_t kDecodeAscbAbc = -6;

// Data-type codes beyond the registry's 1..8 (PddParameters.h): the ARINC-429 display formats.
inline constexpr std::int32_t kDataTypeArinc429Hex19Ls = 100;
inline constexpr std::int32_t kDataTypeArinc429Eng = 106;

// The first source kind of each source; ASCB-D kinds lie below kSourceArinc429.
inline constexpr std::int32_t kSourceArinc429 = 100;
inline constexpr std::int32_t kSourceAnalog = 200;
inline constexpr std::int32_t kSourceArinc717 = 300;
inline constexpr std::int32_t kSourceArinc717Entry = 302;  // what the ARINC-717 addition sets
inline constexpr std::int32_t kSourceAscbAbc = 400;
inline constexpr std::int32_t kSourceUnknown = 500;

enum class SourceRange { AscbD, Arinc429, Analog, Arinc717, AscbAbc, Unknown };
SourceRange SourceRangeOf(std::int32_t sourceKind);

// One per channel-map entry; it moves with its entry when the map is sorted or an entry is deleted.
struct ChannelDecodeItem {
  std::int32_t DecodeIndex = kDecodeNotFound;
  std::int32_t DecodeType = 0;
  // ARINC-717: the receiver's index of the parameter, -1 when not found.
  std::int32_t ExtraIndex = -1;
  // The entry's name with every ',' made '_', for the CSV capture's title row: all 50 characters of a
  // name that fills its field, and a NUL.
  char CsvName[51] = {};
};

// 0 when the text is one of the known data-type texts (compared whole, letters without regard to case;
// the ARINC-429 texts end with their blank), with its code; else non-zero, and the code is 7 (Enum).
std::int32_t GetDataTypeCode(std::string_view text, std::int32_t& code);
// The code alone, 7 for a text that is not known.
std::int32_t DataTypeCodeOf(std::string_view text);
// The ZEB configuration's Ptype: the code of the first known text equal to this one byte for byte, as the
// programs that read the file expect; 7 for any other text, also one that differs only in case.
std::int32_t ZebPtypeOf(std::string_view text);

// Rebuilds the decode items of channel-map entries 0..count-1 (none for a count of 0 or less). The
// caller holds "MappedParametersMutex". Entries whose keys lie outside what their source can address
// (an ARINC-429 label above 255, an analog input channel above 3, ...) get kDecodeNotFound, so that the
// formatter never indexes a table with them; run this after every registry load.
void ResolveChannelDecodeItems(std::int32_t count);
// The same for one entry.
void ResolveChannelDecodeItem(std::int32_t index);

}  // namespace cvx
