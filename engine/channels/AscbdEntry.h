// The one rule for an ASCB-D channel-map entry made from a database or workbook row, shared by the
// data-source tree's add, the workbook imports and the configuration verifier, so that a map the system
// builds passes its own verification: the words a parameter takes, its source kind, and the entry itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/channels/Channelmap.h"

namespace cvx {

// True when the size of a parameter of this data type counts bytes: "Binary", "Text" and "Bitfield" in
// any case. Every other type counts bits.
bool AscbdSizeCountsBytes(std::string_view dataType);

// The 32-bit words of a parameter: the size in bytes divided by 4 or in bits by 32, rounded up; 1 word
// for sizes up to 3 bytes or 31 bits, negative sizes included.
std::int32_t AscbdWordCount(std::string_view dataType, std::int64_t size);

// The setting IntegerDisplayFormat for Int and Uint parameters, 2 for every other type; by the type's
// text or by its code (DataTypeCodeOf).
std::int32_t AscbdSourceKind(std::string_view dataType);
std::int32_t AscbdSourceKindOfType(std::int32_t typeCode);

// A UTF-8 text (as databases and workbooks give it) as the 8-bit Windows-1252 text of the map's fields.
std::string AnsiText(std::string_view utf8);

// What a row gives an entry. Texts are Windows-1252 and are cut one short of their field; the full name
// keeps at most 146 characters. A number left out keeps the cleared map's default.
struct AscbdEntryFields {
  std::int32_t key[4] = {-1, -1, -1, -1};
  std::int32_t size = 0;  // bytes or bits, as AscbdSizeCountsBytes says
  std::string dataType;
  std::string units;
  std::string name;
  std::string description;
  std::string group;
  std::string fullName;
  std::optional<double> rate;
  std::optional<double> minimum;
  std::optional<double> maximum;
  std::optional<double> resolution;
  std::optional<double> scale;
  std::optional<double> offset;
};

// The entry from the cleared map's defaults, with its words and source kind by the rules above, its
// channel unassigned and its enumeration reference 0 (the grid build refreshes it).
ChannelMapEntry MakeAscbdEntry(const AscbdEntryFields& fields);

}  // namespace cvx
