#include "engine/channels/ChannelDecode.h"

#include <algorithm>
#include <cstring>

#include "engine/TextUtil.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "platform/ByteRecord.h"

namespace cvx {

namespace {

struct DataTypeText {
  std::string_view text;
  std::int32_t code;
};

constexpr DataTypeText kDataTypeTexts[] = {
    {"Float", 1},
    {"Binary", 2},
    {"Int", 3},
    {"Text", 4},
    {"Uint", 5},
    {"FlagStatus", 6},
    {"DiscreteStatus", 6},
    {"NumericStatus", 6},
    {"Enum", 7},
    {"Bitfield", 8},
    {"ARINC-429  HEX19LS ", 100},
    {"ARINC-429  HEX19MS ", 101},
    {"ARINC-429  HEX32 ", 102},
    {"ARINC-429  BIN19LS ", 103},
    {"ARINC-429  BIN19MS ", 104},
    {"ARINC-429  BINARY32 ", 105},
    {"ARINC-429  ENG ", 106},
};

// ASCII only: data-type texts are never compared through the user's locale.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

bool InRange(std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }

// Adapter ids are the last octet of an address: 0 and 255 are never adapters.
bool IsAdapterId(std::int32_t value) { return InRange(value, 1, 254); }

// What the formatter indexes with each source's keys: the label table by adapter, channel and label;
// the four analog counts of an adapter's status record; the A/B/C frame index by message id and the
// 16-bit word at the message offset, shifted by the start bit and masked by the bit count.
bool KeysInRange(const ChannelMapEntry& entry, SourceRange range) {
  switch (range) {
    case SourceRange::Arinc429:
      return IsAdapterId(entry.Key[1]) && InRange(entry.Key[2], 0, 5) && InRange(entry.Key[3], 0, 255);
    case SourceRange::Analog:
      return IsAdapterId(entry.Key[1]) && InRange(entry.Key[2], 0, 3);
    case SourceRange::AscbAbc:
      return InRange(entry.Key[0], 0, 255) && InRange(entry.Key[1], 0, 31) && InRange(entry.Key[3], 0, 2047) &&
             InRange(entry.SourceSize, 0, 32);
    default:
      return true;
  }
}

// "head\rest" at the first backslash; either part may be empty.
bool SplitAtBackslash(std::string_view text, std::string_view& head, std::string_view& rest) {
  const std::size_t at = text.find('\\');
  if (at == std::string_view::npos) return false;
  head = TrimmedText(text.substr(0, at));
  rest = TrimmedText(text.substr(at + 1));
  return true;
}

// The full name "application\group\parameter" looked up in the ARINC-717 receiver; the application and
// the group may be empty. A name not in three parts, or not found, gets no parameter, so that no index
// left from the entry that held the slot before shows another parameter's value.
void ResolveArinc717(const ChannelMapEntry& entry, ChannelDecodeItem& item) {
  item.ExtraIndex = -1;
  Arinc717Receiver* receiver = ChannelMapPeers.arinc717;
  std::string_view application, rest, group, parameter;
  if (!receiver || !SplitAtBackslash(TrimmedText(FixedText(entry.FullName)), application, rest) ||
      !SplitAtBackslash(rest, group, parameter)) {
    return;
  }
  item.ExtraIndex = receiver->FindParameterIndex(parameter, application, group);
}

void SetCsvName(const ChannelMapEntry& entry, ChannelDecodeItem& item) {
  const std::string_view name = FixedText(entry.Name);
  std::memset(item.CsvName, 0, sizeof item.CsvName);
  std::replace_copy(name.begin(), name.end(), item.CsvName, ',', '_');
}

std::int32_t FindAscbdParameter(const ChannelMapEntry& entry, std::int32_t typeCode) {
  return FindPddParameter(static_cast<std::uint32_t>(entry.Key[0]), static_cast<std::uint32_t>(entry.Key[1]),
                          static_cast<std::uint32_t>(entry.Key[2]), static_cast<std::uint32_t>(entry.Key[3]),
                          static_cast<std::uint32_t>(typeCode));
}

}  // namespace

SourceRange SourceRangeOf(std::int32_t sourceKind) {
  if (sourceKind < kSourceArinc429) return SourceRange::AscbD;
  if (sourceKind < kSourceAnalog) return SourceRange::Arinc429;
  if (sourceKind < kSourceArinc717) return SourceRange::Analog;
  if (sourceKind < kSourceAscbAbc) return SourceRange::Arinc717;
  if (sourceKind < kSourceUnknown) return SourceRange::AscbAbc;
  return SourceRange::Unknown;
}

// The first known text that matches, or nothing.
template <typename Match>
const DataTypeText* FindDataTypeText(std::string_view text, Match matches) {
  for (const DataTypeText& known : kDataTypeTexts) {
    if (matches(text, known.text)) return &known;
  }
  return nullptr;
}

std::int32_t GetDataTypeCode(std::string_view text, std::int32_t& code) {
  const DataTypeText* known = FindDataTypeText(text, EqualIgnoringCase);
  code = known ? known->code : 7;
  return known ? 0 : 1;
}

std::int32_t ZebPtypeOf(std::string_view text) {
  const DataTypeText* known = FindDataTypeText(text, [](std::string_view a, std::string_view b) { return a == b; });
  return known ? known->code : 7;
}

std::int32_t DataTypeCodeOf(std::string_view text) {
  std::int32_t code = 7;
  GetDataTypeCode(text, code);
  return code;
}

void ResolveChannelDecodeItem(std::int32_t index) {
  const ChannelMapEntry& entry = ChannelMap.Entry(index);
  ChannelDecodeItem& item = ChannelMap.DecodeItem(index);
  SetCsvName(entry, item);
  const SourceRange range = SourceRangeOf(entry.SourceKind);
  if (!KeysInRange(entry, range)) {
    item.DecodeIndex = kDecodeNotFound;
    return;
  }
  switch (range) {
    case SourceRange::AscbD:
      item.DecodeType = DataTypeCodeOf(FixedText(entry.DataType));
      item.DecodeIndex = FindAscbdParameter(entry, item.DecodeType);
      break;
    case SourceRange::Arinc429: item.DecodeIndex = kDecodeArinc429; break;
    case SourceRange::Analog: item.DecodeIndex = kDecodeAnalog; break;
    case SourceRange::Arinc717:
      item.DecodeIndex = kDecodeArinc717;
      ResolveArinc717(entry, item);
      break;
    case SourceRange::AscbAbc: item.DecodeIndex = kDecodeAscbAbc; break;
    // A kind no source uses is never dispatched to one.
    case SourceRange::Unknown: item.DecodeIndex = kDecodeNotFound; break;
  }
}

void ResolveChannelDecodeItems(std::int32_t count) {
  count = std::min(count, ChannelMap.Count());
  for (std::int32_t i = 0; i < count; ++i) ResolveChannelDecodeItem(i);
}

}  // namespace cvx
