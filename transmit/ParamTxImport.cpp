#include "transmit/ParamTxImport.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/FormatText.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapExports.h"
#include "engine/channels/MapFile.h"
#include "platform/ByteRecord.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

constexpr std::uint32_t kEntryLimit = 65536;
constexpr std::uint32_t kChannels = kParamTxGridRows - 1;
constexpr std::size_t kZebHeaderBytes = 4;
// The largest files the imports read, a little more than their 65,535 entries take.
constexpr std::uint64_t kLargestZeb = std::uint64_t{6} << 20;
constexpr std::uint64_t kLargestMap = std::uint64_t{31} << 20;
static_assert(kLargestZeb >= kZebHeaderBytes + (kEntryLimit - 1) * sizeof(ZebCfgRecord));
static_assert(kLargestMap >= kMapHeaderBytes + (kEntryLimit - 1) * kMapRecordBytes);

ParamTxImportResult Failed(const char* text) { return {false, text}; }

std::string_view ZebTypeText(std::int32_t ptype) {
  constexpr std::string_view kTexts[] = {"Float", "Binary", "Integer", "Text", "Unsigned", "Status", "Enum", "Bitfield"};
  return ptype >= 1 && ptype <= 8 ? kTexts[ptype - 1] : "Unknown";
}

// The row of a channel and, for a parameter of more than one word, the rows of the channels it goes on
// over, up to the last channel; a size of 1 word or less (0 and negative ones included) has none.
void FillRows(ParamTxGrid& grid, std::uint32_t channel, std::string_view name, std::string_view type,
              std::int32_t words) {
  grid.SetCell(channel + 1, kNameColumn, std::string(name));
  grid.SetCell(channel + 1, kStatusColumn, std::string(kFreshValid));
  grid.SetCell(channel + 1, kTypeColumn, std::string(type));
  if (words <= 1) return;
  const std::uint32_t last = std::min<std::uint32_t>(channel + static_cast<std::uint32_t>(words) - 1, kChannels - 1);
  for (std::uint32_t next = channel + 1; next <= last; ++next) {
    grid.SetCell(next + 1, kNameColumn, std::string(kContinuationName));
    grid.SetCell(next + 1, kStatusColumn, std::string(kFreshValid));
    grid.SetCell(next + 1, kTypeColumn, std::string(type));
  }
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return fold(x) == fold(y); });
}

// The largest value of an n-bit field, as the enumeration's maximum.
std::uint32_t AllBits(std::int32_t bits) {
  if (bits <= 0) return 0;
  if (bits >= 32) return 0xFFFFFFFFu;
  return (1u << bits) - 1;
}

std::uint32_t UnsignedOf(double value) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(TruncSaturated<std::int64_t>(value)));
}

struct MapRowCells {
  std::string minimum, maximum, change;
  std::string_view type;
};

MapRowCells MapEntryCells(const ChannelMapEntry& entry) {
  const std::string_view dataType = FixedText(entry.DataType);
  const std::int32_t code = DataTypeCodeOf(dataType);
  const double low = entry.Minimum, high = entry.Maximum;
  const std::string change = FormatText("%.3f", (high - low) / 60);
  if (code >= kDataTypeArinc429Hex19Ls && code <= kDataTypeArinc429Eng) return {{}, {}, {}, "Unknown"};
  switch (code) {
    case kPddTypeStatus:
      return {"0", SameTextIgnoringCase(dataType, "FlagStatus") ? "1" : "3", "1", "Status"};
    case kPddTypeFloat:
      return {FormatText("%.3f", low), FormatText("%.3f", high), change, "Float"};
    case kPddTypeInt:
      return {FormatText("%d", TruncSaturated<std::int32_t>(low)), FormatText("%d", TruncSaturated<std::int32_t>(high)),
              change, "Integer"};
    case kPddTypeUint:
      return {FormatText("%u", UnsignedOf(low)), FormatText("%u", UnsignedOf(high)), change, "Unsigned"};
    case kPddTypeBinary:
      return {{}, {}, {}, "Binary"};
    case kPddTypeText:
      return {{}, {}, {}, "Text"};
    case kPddTypeBitfield:
      return {{}, {}, {}, "Bitfield"};
    default:
      return {"0", FormatText("%u", AllBits(entry.SourceSize)), "1", "Enum"};
  }
}

// The whole file, when it is a regular file of at most limit bytes; else the failure's text.
std::optional<ParamTxImportResult> ReadImportFile(const std::string& path, std::uint64_t limit,
                                                  std::vector<std::uint8_t>& bytes) {
  int error = 0;
  if (ReadRegularFile(path, limit, bytes, error)) return std::nullopt;
  if (error != kFileTooLarge) return Failed("File Not Found");
  return ParamTxImportResult{false, "File Too Large: " + OpenErrorText(error, limit) + ", more than " +
                                        std::to_string(kEntryLimit - 1) + " entries take"};
}

}  // namespace

ParamTxImportResult ImportZebConfig(std::span<const std::uint8_t> bytes, ParamTxGrid& imported) {
  const RecordReader reader(bytes);
  std::uint32_t count = 0;
  if (!reader.Read(0, count)) return Failed("Invalid File Format");
  if (count >= kEntryLimit) return Failed("Invalid Number of Entries");
  if (!reader.Has(kZebHeaderBytes, std::size_t{count} * sizeof(ZebCfgRecord))) return Failed("Corrupted File");
  ParamTxGrid grid;
  for (std::uint32_t i = 0; i < count; ++i) {
    ZebCfgRecord record{};
    reader.Read(kZebHeaderBytes + std::size_t{i} * sizeof record, record);
    // DPADR is read unsigned: a negative one lies far past the grid instead of before it.
    const std::uint32_t channel = static_cast<std::uint32_t>(record.DPADR) >> 3;
    if (channel >= kChannels) continue;
    FillRows(grid, channel, FixedText(record.Name), ZebTypeText(record.Ptype), record.DPSIZE);
  }
  imported = std::move(grid);
  return {true, {}};
}

ParamTxImportResult ImportMap(std::span<const std::uint8_t> bytes, ParamTxGrid& imported) {
  const RecordReader reader(bytes);
  std::int32_t count = 0;
  if (!reader.Read(4, count)) return Failed("Invalid File Format");
  if (count < 0 || static_cast<std::uint32_t>(count) >= kEntryLimit) return Failed("Invalid Number of Entries");
  const std::size_t n = static_cast<std::size_t>(count);
  MapLayout layout = MapLayout::Current;
  if (bytes.size() == kMapHeaderBytes + n * kLegacyMapRecordBytes) {
    layout = MapLayout::Legacy;
  } else if (bytes.size() < kMapHeaderBytes + n * kMapRecordBytes) {
    return Failed("Corrupted File");
  }
  ParamTxGrid grid;
  for (std::int32_t i = 0; i < count; ++i) {
    const ChannelMapEntry entry = ReadMapRecord(bytes, layout, i);
    if (entry.ChannelNumber >= kChannels) continue;
    const MapRowCells cells = MapEntryCells(entry);
    FillRows(grid, entry.ChannelNumber, FixedText(entry.Name), cells.type, entry.SizeInWords);
    grid.SetCell(entry.ChannelNumber + 1, kMinColumn, cells.minimum);
    grid.SetCell(entry.ChannelNumber + 1, kMaxColumn, cells.maximum);
    grid.SetCell(entry.ChannelNumber + 1, kChangeColumn, cells.change);
  }
  imported = std::move(grid);
  return {true, {}};
}

ParamTxImportResult ImportZebConfigFile(const std::string& path, ParamTxGrid& imported) {
  std::vector<std::uint8_t> bytes;
  if (auto failed = ReadImportFile(path, kLargestZeb, bytes)) return *failed;
  return ImportZebConfig(bytes, imported);
}

ParamTxImportResult ImportMapFile(const std::string& path, ParamTxGrid& imported) {
  std::vector<std::uint8_t> bytes;
  if (auto failed = ReadImportFile(path, kLargestMap, bytes)) return *failed;
  return ImportMap(bytes, imported);
}

}  // namespace cvx
