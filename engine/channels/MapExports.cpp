/*
 * Turns the channel map into the files that accompany a saved MAP file. Each writer takes its own
 * snapshot through ExportEntries and builds its whole output in memory before it touches the disk,
 * so the map's mutex is not held during file writes. WriteMapExports runs the three writers in
 * turn and gathers the names of the files whose writer failed. The listing grows by one block per
 * call, while each configuration pair is written anew from the snapshot.
 */
#include "engine/channels/MapExports.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/FormatText.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/TextUtil.h"
#include "engine/abc/AbcFormat.h"
#include "engine/abc/AbcVariableDefinition.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "platform/AtomicFile.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

// The entries as the exports write them: a copy taken under the mutex, the free texts made safe for
// comma-separated lines. Nothing when the mutex could not be had.
std::optional<std::vector<ChannelMapEntry>> ExportEntries() {
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
  if (!lock) return std::nullopt;
  std::vector<ChannelMapEntry> entries;
  // The pointer range relies on the table keeping its entries in one contiguous array; a count of
  // 0 gives an empty range.
  entries.assign(&ChannelMap.Entry(0), &ChannelMap.Entry(0) + ChannelMap.Count());
  // Name is not cleaned here, so the binary records carry it unchanged, whereas Description and
  // Units reach the A/B/C binary with '_' already in them.
  for (ChannelMapEntry& entry : entries) {
    ReplaceCsvDelimiters(entry.FullName, '_', 146);
    ReplaceCsvDelimiters(entry.Description, '_', sizeof entry.Description);
    ReplaceCsvDelimiters(entry.DataType, '_', sizeof entry.DataType);
    ReplaceCsvDelimiters(entry.Units, '_', sizeof entry.Units);
  }
  return entries;
}

// A view need not end in a NUL, so the formatters copy it into a string before passing c_str() to
// %s.
std::string Text(std::string_view field) { return std::string(field); }

bool IsAbcEntry(const ChannelMapEntry& entry) { return SourceRangeOf(entry.SourceKind) == SourceRange::AscbAbc; }

void AppendBytes(std::string& out, const void* data, std::size_t size) {
  out.append(static_cast<const char*>(data), size);
}

// Writes the object's bytes in host order and layout. Use it only for flat types such as integers,
// arrays of them and the packed records; a std::string would put its internal pointer in the file.
template <typename T>
void AppendValue(std::string& out, const T& value) {
  AppendBytes(out, &value, sizeof value);
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  return static_cast<bool>(WriteFileAtomically(path, bytes.data(), bytes.size()));
}

bool AppendToFile(const std::string& path, const std::string& text) {
  // AppendWholeFile reports success as 0, hence the comparison.
  return AppendWholeFile(path, text.data(), text.size()) == 0;
}

struct ListingColumn {
  std::uint32_t bit;
  const char* title;
};

// The array order fixes the column order of both the title and the rows. Each title but the last
// carries its own comma, as its value does, so a mask of name and units gives "Parameter,Units,"
// with a trailing comma.
constexpr ListingColumn kListingColumns[] = {
    {kMapCsvName, "Parameter,"},       {kMapCsvDescription, "Description,"}, {kMapCsvType, "Type,"},
    {kMapCsvUnits, "Units,"},          {kMapCsvMinValue, "Min Value,"},      {kMapCsvMaxValue, "Max Value,"},
    {kMapCsvResolution, "Resolution,"}, {kMapCsvRate, "Rate(ms),"},          {kMapCsvSize, "Size (Words),"},
    {kMapCsvFunctionId, "Function ID,"}, {kMapCsvInstance, "Instance,"},      {kMapCsvChannel, "Channel,"},
    {kMapCsvParameterId, "Parameter ID"},
};

std::string ListingValue(const ChannelMapEntry& e, std::uint32_t bit) {
  switch (bit) {
    case kMapCsvName: return Text(FixedText(e.FullName)) + ",";
    case kMapCsvDescription: return Text(FixedText(e.Description)) + ",";
    case kMapCsvType: return Text(FixedText(e.DataType)) + ",";
    case kMapCsvUnits: return Text(FixedText(e.Units)) + ",";
    case kMapCsvMinValue: return FormatText("%f,", e.Minimum);
    case kMapCsvMaxValue: return FormatText("%f,", e.Maximum);
    case kMapCsvResolution: return FormatText("%f,", e.Resolution);
    case kMapCsvRate: return FormatText("%f,", e.Rate);
    case kMapCsvSize: return FormatText("%d,", e.SizeInWords);
    case kMapCsvFunctionId: return FormatText("%d,", e.Key[0]);
    case kMapCsvInstance: return FormatText("%d,", e.Key[1]);
    case kMapCsvChannel: return FormatText("%d,", e.Key[2]);
    // Stands for kMapCsvParameterId. A column added to kListingColumns needs its own case, or it
    // would show key 3.
    default: return FormatText("%d", e.Key[3]);
  }
}

std::string ListingText(const std::vector<ChannelMapEntry>& entries, std::uint32_t mask) {
  std::string text = FormatText("Frame Number: %d\r\n", static_cast<int>(Frames.CurrentFrameNumber.load()));
  for (const ListingColumn& column : kListingColumns) {
    if (mask & column.bit) text += column.title;
  }
  text += "\r\n";
  for (const ChannelMapEntry& entry : entries) {
    for (const ListingColumn& column : kListingColumns) {
      if (mask & column.bit) text += ListingValue(entry, column.bit);
    }
    text += "\r\n";
  }
  return text + "\r\n\r\n";
}

// The address is the channel number times 8: channel 5 gives 40, and an unassigned 0x1FFFFFFF
// gives 0xFFFFFFF8, stored as -8.
ZebCfgRecord ZebRecordOf(const ChannelMapEntry& entry) {
  ZebCfgRecord record;
  // Clearing the record first keeps stray memory out of the file in any byte that is not set
  // below.
  std::memset(&record, 0, sizeof record);
  record.Func = entry.Key[0];
  record.Inst = entry.Key[1];
  record.Chan = entry.Key[2];
  record.Param = entry.Key[3];
  record.Ptype = ZebPtypeOf(FixedText(entry.DataType));
  record.PRate = TruncSaturated<std::int32_t>(entry.Rate);
  // Unassigned channels (0x1FFFFFFF) wrap, as the 32-bit address field always did.
  record.DPADR = static_cast<std::int32_t>(entry.ChannelNumber * 8u);
  record.DPSIZE = entry.SizeInWords;
  SetFixedText(record.Name, FixedText(entry.Name));
  return record;
}

constexpr const char* kZebTitle =
    "Channel ,Parameter ,Description ,Type ,Units ,Min Value ,Max Value ,Resolution ,Rate(ms) ,Size (Words) "
    ",Function ID ,Instance ,Channel ,Parameter ID\r\n";

// The widths pad short values on the right but never cut long ones, so readers should split at the
// commas rather than at fixed positions. An unassigned channel prints as 536870911.
std::string ZebTextLine(const ChannelMapEntry& e) {
  return FormatText("%-5d,%-150s,%-70s,%-15s,%-15s,", static_cast<int>(e.ChannelNumber),
                    Text(FixedText(e.FullName)).c_str(), Text(FixedText(e.Description)).c_str(),
                    Text(FixedText(e.DataType)).c_str(), Text(FixedText(e.Units)).c_str()) +
         FormatText("%-8.8f,%-8.8f,%-8.8f,%-4.1f,%-4d,", e.Minimum, e.Maximum, e.Resolution, e.Rate, e.SizeInWords) +
         FormatText("%-6d,%-6d,%-6d,%-6d,\r\n", e.Key[0], e.Key[1], e.Key[2], e.Key[3]);
}

// The keys of an A/B/C entry mean something else than in the ZEB record: 0 is the message, 1 the
// start bit, 2 the bus and 3 the offset in the message. The value offset loses its fraction here
// (2.75 becomes 2), while the text twin prints it in full.
AbcVariableDefinition AbcRecordOf(const ChannelMapEntry& entry) {
  AbcVariableDefinition record;
  std::memset(&record, 0, sizeof record);
  record.ChannelNumber = static_cast<std::int32_t>(entry.ChannelNumber);
  record.Bus = entry.Key[2];
  record.MessageId = entry.Key[0];
  SetPaddedText(record.VariableName, FixedText(entry.Name));
  SetPaddedText(record.MessageName, FixedText(entry.Description));
  SetPaddedText(record.Units, FixedText(entry.Units));
  record.MessageOffset = entry.Key[3];
  record.StartBit = entry.Key[1];
  record.BitCount = entry.SourceSize;
  record.TypeCode = entry.TypeCode;
  record.Resolution = static_cast<float>(entry.Resolution);
  record.Offset = TruncSaturated<std::int32_t>(entry.Offset);
  return record;
}

constexpr const char* kAbcTitle =
    "Channel ,Bus, Message ID, Message, Parameter, Units, MSGOffset, Start Bit, Bit Count, Type, Resolution, "
    "Offset\r\n";

// Takes the entry by value so that cleaning Name for the comma-separated line does not alter the
// caller's snapshot.
std::string AbcTextLine(ChannelMapEntry e) {
  ReplaceCsvDelimiters(e.Name, '_', sizeof e.Name);
  return FormatText("%-5d,%-5d,%-5d,%-20s,%-64s,%-64s,", static_cast<int>(e.ChannelNumber), e.Key[2], e.Key[0],
                    Text(FixedText(e.Description)).c_str(), Text(FixedText(e.Name)).c_str(),
                    Text(FixedText(e.Units)).c_str()) +
         FormatText("%-5d,%-5d,%-5d,%-5d,%-8.8f,%-8.8f,\r\n", e.Key[3], e.Key[1], e.SourceSize, e.TypeCode, e.Resolution,
                    e.Offset);
}

// Without a message source the table is 256 zeros, not absent, so the header keeps its size: 4 + 4
// + 256 x 4 = 1032 bytes.
std::array<std::int32_t, 256> AbcMessageLengthTable() {
  if (!ChannelMapPeers.abcMessages) return {};
  return ChannelMapPeers.abcMessages->MessageLengths();
}

// Writes a binary configuration and then its text twin; the twin is left alone when the first fails.
ExportResult WritePair(const std::string& mapPath, const std::string& binaryPath, const std::string& binary,
                       const std::string& textPath, const std::string& text) {
  // Both names are checked before either file is written, so a clash leaves the disk untouched. A
  // map saved as "x.cfg" clashes with its own ZEB configuration.
  if (binaryPath == mapPath || textPath == mapPath) return ExportResult::Failed;
  // If only the text fails, the new binary stays in place and the result is still Failed.
  if (!WriteWhole(binaryPath, binary) || !WriteWhole(textPath, text)) return ExportResult::Failed;
  return ExportResult::Written;
}

}  // namespace

// A dot counts only inside the file name: "/maps/a.b.map" gives the stem "/maps/a.b", but in
// "/maps.v2/flight" the last dot lies before the name, so the whole path is the stem.
MapExportPaths ExportPathsFor(const std::string& mapPath) {
  const std::size_t nameStart = mapPath.find_last_of('/') == std::string::npos ? 0 : mapPath.find_last_of('/') + 1;
  const std::size_t dot = mapPath.find_last_of('.');
  const std::string stem = (dot == std::string::npos || dot < nameStart) ? mapPath : mapPath.substr(0, dot);
  // The values fill MapExportPaths by position, so their order must follow its fields.
  return {stem + ".csv", stem + ".cfg", stem + "_ZEB.csv", stem + "_ABC.cfg", stem + "_ABC.csv"};
}

ExportResult WriteMapCsvListing(const std::string& mapPath) {
  // Read once, so that a settings change midway cannot give the titles and the rows different
  // columns.
  const std::uint32_t mask = LastSettings.MapCsvFieldMask;
  if (mapPath.empty() || mask == 0) return ExportResult::NothingToWrite;
  const std::string path = ExportPathsFor(mapPath).listing;
  const std::optional<std::vector<ChannelMapEntry>> entries = ExportEntries();
  if (path == mapPath || !entries) return ExportResult::Failed;
  return AppendToFile(path, ListingText(*entries, mask)) ? ExportResult::Written : ExportResult::Failed;
}

ExportResult WriteZebConfigFiles(const std::string& mapPath) {
  if (mapPath.empty()) return ExportResult::NothingToWrite;
  const std::optional<std::vector<ChannelMapEntry>> entries = ExportEntries();
  if (!entries) return ExportResult::Failed;
  std::string binary;
  // The count comes from the same snapshot as the records: 3 entries make 4 + 3 x 96 = 292 bytes,
  // and an empty map still gives a file holding a count of 0.
  AppendValue(binary, static_cast<std::uint32_t>(entries->size()));
  std::string text = kZebTitle;
  for (const ChannelMapEntry& entry : *entries) {
    AppendValue(binary, ZebRecordOf(entry));
    text += ZebTextLine(entry);
  }
  const MapExportPaths paths = ExportPathsFor(mapPath);
  return WritePair(mapPath, paths.zebConfig, binary, paths.zebText, text);
}

// NothingToWrite is not reported, but a mutex timeout is, because the writers return Failed for
// it. Each writer may wait 5 seconds for the mutex, so a save can be held up for about 15 seconds.
std::vector<std::string> WriteMapExports(const std::string& mapPath) {
  const MapExportPaths paths = ExportPathsFor(mapPath);
  std::vector<std::string> notWritten;
  if (WriteMapCsvListing(mapPath) == ExportResult::Failed) notWritten.push_back(paths.listing);
  if (WriteZebConfigFiles(mapPath) == ExportResult::Failed) notWritten.insert(notWritten.end(), {paths.zebConfig, paths.zebText});
  if (WriteAbcConfigFiles(mapPath) == ExportResult::Failed) notWritten.insert(notWritten.end(), {paths.abcConfig, paths.abcText});
  return notWritten;
}

// Meant for a list that is not empty; with no files it would still announce a failure.
std::string MapExportsNotWrittenText(const std::vector<std::string>& files) {
  std::string text = "The MAP file was saved, but these files made from it could not be written:";
  for (const std::string& file : files) text += "\n" + file;
  return text;
}

ExportResult WriteAbcConfigFiles(const std::string& mapPath) {
  if (mapPath.empty()) return ExportResult::NothingToWrite;
  const std::optional<std::vector<ChannelMapEntry>> entries = ExportEntries();
  if (!entries) return ExportResult::Failed;
  std::uint32_t count = 0;
  // The count precedes the records in the file, so the entries are gone through twice. Both passes
  // must use the same test on the same snapshot, or the count would not match the records that
  // follow.
  for (const ChannelMapEntry& entry : *entries) count += IsAbcEntry(entry) ? 1 : 0;
  std::string binary;
  AppendValue(binary, kAbcConfigTag);
  AppendValue(binary, count);
  AppendValue(binary, AbcMessageLengthTable());
  std::string text = kAbcTitle;
  for (const ChannelMapEntry& entry : *entries) {
    if (!IsAbcEntry(entry)) continue;
    AppendValue(binary, AbcRecordOf(entry));
    text += AbcTextLine(entry);
  }
  const MapExportPaths paths = ExportPathsFor(mapPath);
  return WritePair(mapPath, paths.abcConfig, binary, paths.abcText, text);
}

}  // namespace cvx
