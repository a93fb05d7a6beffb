#include "engine/channels/MapFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "engine/FormatText.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/MapEditState.h"
#include "platform/AtomicFile.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

constexpr std::chrono::milliseconds kMapWait{5000};
constexpr std::size_t kMaxMapFileBytes = kMapHeaderBytes + kChannelMapCapacity * kMapRecordBytes;

// One field of a record: where it lies in the file and in ChannelMapEntry, and how wide it is.
struct FieldCopy {
  std::size_t fileOffset;
  std::size_t entryOffset;
  std::size_t width;
  bool text;
};

#define CVX_FIELD(file, member, text) {file, offsetof(ChannelMapEntry, member), sizeof(ChannelMapEntry::member), text}

// Every field but the padding and the enumeration reference, which means nothing in a file.
constexpr FieldCopy kCurrentFields[] = {
    CVX_FIELD(0, WordTemplate, false),  CVX_FIELD(4, SourceSize, false),   CVX_FIELD(8, Name, true),
    CVX_FIELD(58, Description, true),   CVX_FIELD(160, Offset, false),     CVX_FIELD(168, Scale, false),
    CVX_FIELD(176, DataType, true),     CVX_FIELD(226, Units, true),       CVX_FIELD(242, Group, true),
    CVX_FIELD(272, SourceKind, false),  CVX_FIELD(276, Reserved, false),   CVX_FIELD(280, Minimum, false),
    CVX_FIELD(288, Maximum, false),     CVX_FIELD(296, Resolution, false), CVX_FIELD(304, Rate, false),
    CVX_FIELD(312, Key, false),         CVX_FIELD(328, SizeInWords, false), CVX_FIELD(332, ChannelNumber, false),
    CVX_FIELD(336, FullName, true),     CVX_FIELD(484, TypeCode, false),
};

// Bytes 242..279 are zero (no group, no source kind); the full name has 152 bytes in the file, of which
// the 148 of the entry's field are used.
constexpr FieldCopy kLegacyFields[] = {
    CVX_FIELD(0, WordTemplate, false), CVX_FIELD(4, SourceSize, false),   CVX_FIELD(8, Name, true),
    CVX_FIELD(58, Description, true),  CVX_FIELD(160, Offset, false),     CVX_FIELD(168, Scale, false),
    CVX_FIELD(176, DataType, true),    CVX_FIELD(226, Units, true),       CVX_FIELD(280, Minimum, false),
    CVX_FIELD(288, Maximum, false),    CVX_FIELD(296, Resolution, false), CVX_FIELD(304, Rate, false),
    CVX_FIELD(312, Key, false),        CVX_FIELD(328, SizeInWords, false), CVX_FIELD(332, ChannelNumber, false),
    CVX_FIELD(336, FullName, true),
};

#undef CVX_FIELD

std::span<const FieldCopy> FieldsOf(MapLayout layout) {
  if (layout == MapLayout::Legacy) return kLegacyFields;
  return kCurrentFields;
}

std::size_t RecordBytes(MapLayout layout) {
  return layout == MapLayout::Legacy ? kLegacyMapRecordBytes : kMapRecordBytes;
}

// A legacy record is built from zeros with each text copied up to its NUL; a current record carries the
// fields as they stand.
void WriteRecord(const ChannelMapEntry& entry, MapLayout layout, std::uint8_t* record) {
  const auto* from = reinterpret_cast<const std::uint8_t*>(&entry);
  for (const FieldCopy& field : FieldsOf(layout)) {
    std::size_t width = field.width;
    if (layout == MapLayout::Legacy && field.text) {
      width = strnlen(reinterpret_cast<const char*>(from + field.entryOffset), field.width);
    }
    std::memcpy(record + field.fileOffset, from + field.entryOffset, width);
  }
}

// Texts from a file may run to the end of their field; every one but the description (which may fill its
// 100 bytes) is made to end inside it.
void TerminateTexts(ChannelMapEntry& entry) {
  TerminateFixedText(entry.Name);
  TerminateFixedText(entry.DataType);
  TerminateFixedText(entry.Units);
  TerminateFixedText(entry.Group);
  TerminateFixedText(entry.FullName);
}

std::uint64_t FileBytesFor(std::uint64_t count, MapLayout layout) { return count * RecordBytes(layout) + kMapHeaderBytes; }

// At most one byte more than the largest MAP file, which is enough to tell that a file is too large.
bool ReadMapFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
  int error = 0;
  std::FILE* file = OpenRegularFileStream(path, error);
  if (!file) return false;
  struct stat info {};
  const bool sized = ::fstat(::fileno(file), &info) == 0;
  bytes.resize(std::min<std::size_t>(sized ? static_cast<std::size_t>(info.st_size) : 0, kMaxMapFileBytes) + 1);
  const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
  const bool failed = !sized || std::ferror(file) != 0;
  std::fclose(file);
  bytes.resize(n);
  return !failed;
}

void ShowMapMessage(const char* text) {
  AppDialogs().MessageBox(text, "Corvexanth", DialogButtons::Ok, DialogIcon::None);
}

bool IsTransmitEntry(const ChannelMapEntry& entry) {
  return SourceRangeOf(entry.SourceKind) == SourceRange::Arinc429 && (entry.Key[2] == 4 || entry.Key[2] == 5) &&
         entry.Key[1] >= 1 && entry.Key[1] <= 254 && entry.Key[3] >= 0 && entry.Key[3] <= 255;
}

// The adapters transmit the loaded words again, each transmit channel from slot 0, so that a reload
// replaces the words it defined before; each entry takes its slot as key 0. Run under the lock that
// installs the map: a word is defined only for an entry that is in the map, and a map not installed
// defines none. The first refusal, for one box once the lock is released.
std::optional<TxSlotRefusal> DefineLoadedTransmitWords() {
  Arinc429TxWords* tx = ChannelMapPeers.arinc429;
  if (!tx) return std::nullopt;
  std::bitset<256 * 2> restarted;
  std::optional<TxSlotRefusal> refused;
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    ChannelMapEntry& entry = ChannelMap.EditEntry(i);
    if (!IsTransmitEntry(entry)) continue;
    const auto adapter = static_cast<std::uint32_t>(entry.Key[1]);
    const auto txChannel = static_cast<std::uint32_t>(entry.Key[2] - 4);
    const double masterRate = tx->TxMasterRate(adapter, txChannel);
    if (!(masterRate > 0.0)) continue;
    if (!restarted.test(adapter * 2 + txChannel)) {
      restarted.set(adapter * 2 + txChannel);
      tx->RestartTxSlots(static_cast<std::uint8_t>(adapter), txChannel);
    }
    const double wholeMs = std::trunc(entry.Rate);
    const std::uint32_t multiple = TruncSaturated<std::uint32_t>(wholeMs / masterRate);
    const std::optional<std::uint32_t> slot =
        tx->DefineArinc429TxWord(kNewArinc429TxSlot, txChannel, multiple, static_cast<std::uint32_t>(entry.WordTemplate),
                                 static_cast<std::uint8_t>(adapter));
    if (slot) {
      entry.Key[0] = static_cast<std::int32_t>(*slot);
    } else if (!refused) {
      refused = TxSlotRefusal{adapter, txChannel};
    }
  }
  return refused;
}

bool SaveMap(MapLayout layout) {
  std::vector<std::uint8_t> image;
  {
    MutexLock lock("MappedParametersMutex", kMapWait);
    if (!lock) {
      ShowError(kMapSaveLockTimeoutText, "Corvexanth");
      return false;
    }
    image = MapFileImage(ChannelMap, layout, static_cast<std::uint32_t>(std::time(nullptr)));
  }
  const std::string& path = MapEditing.CurrentMapFileName;
  if (const FileResult written = WriteFileAtomically(path, image.data(), image.size()); !written) {
    ShowError(SaveFailureText("Failed to open Map file for writing", path, written), "Corvexanth");
    return false;
  }
  MapEditing.MapModifiedFlag = false;
  return true;
}

}  // namespace

std::vector<std::uint8_t> MapFileImage(const ChannelMapTable& map, MapLayout layout, std::uint32_t timeStamp) {
  const std::int32_t count = map.Count();
  const std::size_t recordBytes = RecordBytes(layout);
  std::vector<std::uint8_t> image(kMapHeaderBytes + static_cast<std::size_t>(count) * recordBytes, 0);
  std::memcpy(image.data(), &timeStamp, 4);
  std::memcpy(image.data() + 4, &count, 4);
  for (std::int32_t i = 0; i < count; ++i) {
    WriteRecord(map.Entry(i), layout, image.data() + kMapHeaderBytes + static_cast<std::size_t>(i) * recordBytes);
  }
  return image;
}

MapFileShape InspectMapFile(std::span<const std::uint8_t> bytes) {
  MapFileShape shape;
  std::int32_t count = 0;
  if (!RecordReader(bytes).Read(4, count) || count < 0 || count > kChannelMapCapacity) return shape;
  // An empty map fits both layouts; the legacy test comes first, with the same result.
  if (bytes.size() == FileBytesFor(static_cast<std::uint64_t>(count), MapLayout::Legacy)) {
    shape.layout = MapLayout::Legacy;
  } else if (bytes.size() != FileBytesFor(static_cast<std::uint64_t>(count), MapLayout::Current)) {
    return shape;
  }
  shape.recognised = true;
  shape.count = count;
  return shape;
}

ChannelMapEntry ReadMapRecord(std::span<const std::uint8_t> bytes, MapLayout layout, std::int32_t index) {
  const RecordReader reader(bytes);
  const std::size_t offset = kMapHeaderBytes + static_cast<std::size_t>(index) * RecordBytes(layout);
  ChannelMapEntry entry = DefaultChannelMapEntry();
  auto* to = reinterpret_cast<std::uint8_t*>(&entry);
  for (const FieldCopy& field : FieldsOf(layout)) {
    const std::span<const std::uint8_t> source = reader.Bytes(offset + field.fileOffset, field.width);
    if (source.size() == field.width) std::memcpy(to + field.entryOffset, source.data(), field.width);
  }
  if (layout == MapLayout::Legacy) {
    SetFixedText(entry.Group, " ");
    entry.SourceKind = 2;
  }
  TerminateTexts(entry);
  return entry;
}

bool SaveMapFile() { return SaveMap(MapLayout::Current); }

bool SaveMapFileOldFormat() { return SaveMap(MapLayout::Legacy); }

namespace {

MapLoadResult InstallMapImage(std::span<const std::uint8_t> bytes) {
  const MapFileShape shape = InspectMapFile(bytes);
  if (!shape.recognised) return {MapLoadStatus::UnknownFormat};
  MapLoadResult result{MapLoadStatus::Loaded};
  MutexLock lock("MappedParametersMutex", kMapWait);
  if (!lock) return {MapLoadStatus::NotInstalled};
  ChannelMap.Clear();
  for (std::int32_t i = 0; i < shape.count; ++i) ChannelMap.Append(ReadMapRecord(bytes, shape.layout, i), 0);
  ResolveChannelDecodeItems(ChannelMap.Count());
  MapEditing.MapModifiedFlag = false;
  if (shape.layout == MapLayout::Current) result.noFreeTxSlot = DefineLoadedTransmitWords();
  return result;
}

}  // namespace

bool ShowMapLoadResult(const MapLoadResult& result) {
  switch (result.status) {
    case MapLoadStatus::CannotOpen: ShowMapMessage("Failed to open Mapping file"); break;
    case MapLoadStatus::UnknownFormat: ShowMapMessage("Unable to Determine MAP File Format"); break;
    default: break;
  }
  // One box for the load: past the first refusal the channel has no slot left for the rest either.
  if (result.noFreeTxSlot) {
    ShowNoFreeTxSlot(static_cast<std::int32_t>(result.noFreeTxSlot->adapter), result.noFreeTxSlot->txChannel);
  }
  return result.Loaded();
}

MapLoadResult LoadMapFileQuietly() {
  DefaultCurrentMapFileName();
  std::vector<std::uint8_t> bytes;
  if (!ReadMapFileBytes(MapEditing.CurrentMapFileName, bytes)) return {MapLoadStatus::CannotOpen};
  return InstallMapImage(bytes);
}

bool LoadMapFile() { return ShowMapLoadResult(LoadMapFileQuietly()); }

bool LoadMapImage(std::span<const std::uint8_t> bytes) { return ShowMapLoadResult(InstallMapImage(bytes)); }

}  // namespace cvx
