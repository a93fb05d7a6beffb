#include "platform/db/CompoundFile.h"

#include <algorithm>
#include <cstddef>

#include "platform/ByteRecord.h"
#include "platform/db/DbText.h"

namespace cvx {

namespace {

constexpr std::size_t kHeaderBytes = 512;
constexpr std::uint64_t kSignature = 0xE11AB1A1E011CFD0;
constexpr std::size_t kByteOrderOffset = 28;
constexpr std::size_t kSectorShiftOffset = 30;
constexpr std::size_t kMiniSectorShiftOffset = 32;
constexpr std::size_t kDirectorySectorCountOffset = 40;
constexpr std::size_t kFatSectorCountOffset = 44;
constexpr std::size_t kDirectoryStartOffset = 48;
constexpr std::size_t kMiniStreamCutoffOffset = 56;
constexpr std::size_t kMiniFatStartOffset = 60;
constexpr std::size_t kMiniFatSectorCountOffset = 64;
constexpr std::size_t kDifatStartOffset = 68;
constexpr std::size_t kDifatSectorCountOffset = 72;
constexpr std::size_t kHeaderDifatOffset = 76;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::uint16_t kByteOrderMark = 0xFFFE;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Streams smaller than the cutoff lie in the mini stream, in sectors of 64 bytes.
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint16_t kMiniSectorShift = 6;
constexpr std::size_t kMiniSectorBytes = std::size_t{1} << kMiniSectorShift;

constexpr std::size_t kEntryBytes = 128;
constexpr std::size_t kEntryNameLengthOffset = 64;
constexpr std::uint16_t kEntryNameFieldBytes = 64;
constexpr std::size_t kEntryTypeOffset = 66;
constexpr std::size_t kEntryLeftOffset = 68;
constexpr std::size_t kEntryRightOffset = 72;
constexpr std::size_t kEntryChildOffset = 76;
constexpr std::size_t kEntryStartOffset = 116;
constexpr std::size_t kEntrySizeOffset = 120;
constexpr std::uint8_t kStreamEntry = 2;
constexpr std::uint8_t kRootEntry = 5;

DbStatus Damaged(const std::string& part, const std::string& reason) {
  return DbStatus::Failure(part + " is damaged (" + reason + ")");
}

// The units of a chain through table from start: exactly count of them, or up to the chain's end when
// count is nothing. The table holds one entry per unit there is, so a unit number past it is outside.
DbStatus FollowChain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::optional<std::size_t> count,
                     std::vector<std::uint32_t>& chain) {
  chain.clear();
  std::vector<bool> passed(table.size(), false);
  for (std::uint32_t unit = start; count ? chain.size() < *count : unit != kEndOfChain; unit = table[unit]) {
    if (unit == kEndOfChain) return DbStatus::Failure("its sector chain ends before its size");
    if (unit >= table.size()) return DbStatus::Failure("its sector chain leaves the file");
    if (passed[unit]) return DbStatus::Failure("its sector chain loops");
    passed[unit] = true;
    chain.push_back(unit);
  }
  return DbStatus::Success();
}

// The bytes of a chain of units of unitBytes, unit n at base + n * unitBytes of area: size bytes, or
// every unit up to the chain's end when size is nothing.
DbStatus ReadChain(std::span<const std::uint8_t> area, std::size_t base, std::size_t unitBytes,
                   const std::vector<std::uint32_t>& table, std::uint32_t start, std::optional<std::uint64_t> size,
                   std::vector<std::uint8_t>& bytes) {
  std::optional<std::size_t> count;
  if (size) {
    if (*size > table.size() * std::uint64_t{unitBytes}) {
      return DbStatus::Failure("its size of " + std::to_string(*size) + " bytes is more than the file holds");
    }
    count = static_cast<std::size_t>((*size + unitBytes - 1) / unitBytes);
  }
  std::vector<std::uint32_t> chain;
  if (auto status = FollowChain(table, start, count, chain); !status) return status;
  const std::size_t total = size ? static_cast<std::size_t>(*size) : chain.size() * unitBytes;
  const RecordReader reader(area);
  bytes.clear();
  bytes.reserve(total);
  for (const std::uint32_t unit : chain) {
    const std::size_t wanted = std::min(unitBytes, total - bytes.size());
    const std::span<const std::uint8_t> piece = reader.Bytes(base + std::size_t{unit} * unitBytes, wanted);
    if (piece.size() != wanted) return DbStatus::Failure("its sector chain leaves the file");
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  return DbStatus::Success();
}

std::vector<std::uint32_t> Words(std::span<const std::uint8_t> bytes) {
  const RecordReader reader(bytes);
  std::vector<std::uint32_t> words(bytes.size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = reader.Get<std::uint32_t>(4 * i);
  return words;
}

}  // namespace

DbStatus CompoundFile::Open(std::span<const std::uint8_t> file) {
  file_ = file;
  fat_.clear();
  entries_.clear();
  rootChildren_.clear();
  if (auto status = ReadHeader(); !status) return status;
  if (auto status = ReadFat(); !status) return status;
  if (auto status = ReadDirectory(); !status) return status;
  return ListRootChildren();
}

DbStatus CompoundFile::ReadHeader() {
  const RecordReader header(file_);
  if (header.Size() < kHeaderBytes) return DbStatus::Failure("it is too short to be a compound file");
  if (header.Get<std::uint64_t>(0) != kSignature) return DbStatus::Failure("it is not a compound file");
  const std::uint16_t shift = header.Get<std::uint16_t>(kSectorShiftOffset);
  if (header.Get<std::uint16_t>(kByteOrderOffset) != kByteOrderMark || (shift != 9 && shift != 12) ||
      header.Get<std::uint16_t>(kMiniSectorShiftOffset) != kMiniSectorShift ||
      header.Get<std::uint32_t>(kMiniStreamCutoffOffset) != kMiniStreamCutoff) {
    return Damaged("its compound file header", "it states a layout the format does not have");
  }
  sectorBytes_ = std::size_t{1} << shift;
  // No count can be larger.
  const std::size_t sectorCount = file_.size() / sectorBytes_;
  for (const std::size_t count :
       {kDirectorySectorCountOffset, kFatSectorCountOffset, kMiniFatSectorCountOffset, kDifatSectorCountOffset}) {
    if (header.Get<std::uint32_t>(count) > sectorCount) {
      return DbStatus::Failure("its compound file header counts more sectors than the file holds (it is damaged)");
    }
  }
  return DbStatus::Success();
}

// The FAT's sectors are the header's first 109, then those the DIFAT sector chain lists.
DbStatus CompoundFile::ReadFat() {
  const RecordReader file(file_);
  const std::uint32_t fatCount = file.Get<std::uint32_t>(kFatSectorCountOffset);
  std::vector<std::uint32_t> fatSectors;
  for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount; ++i) {
    fatSectors.push_back(file.Get<std::uint32_t>(kHeaderDifatOffset + 4 * i));
  }
  const auto sector = [&](std::uint32_t number) {
    return file.Bytes((std::size_t{number} + 1) * sectorBytes_, sectorBytes_);
  };
  const std::size_t perDifatSector = sectorBytes_ / 4 - 1;
  std::uint32_t difat = file.Get<std::uint32_t>(kDifatStartOffset);
  const std::uint32_t difatCount = file.Get<std::uint32_t>(kDifatSectorCountOffset);
  for (std::uint32_t step = 0; step < difatCount && fatSectors.size() < fatCount; ++step) {
    const std::vector<std::uint32_t> words = Words(sector(difat));
    if (words.empty()) return Damaged("its compound file FAT", "a DIFAT sector lies outside the file");
    for (std::size_t i = 0; i < perDifatSector && fatSectors.size() < fatCount; ++i) fatSectors.push_back(words[i]);
    difat = words[perDifatSector];
  }
  if (fatSectors.size() < fatCount) {
    return Damaged("its compound file FAT", "it lists fewer FAT sectors than its header counts");
  }
  for (const std::uint32_t number : fatSectors) {
    const std::vector<std::uint32_t> words = Words(sector(number));
    if (words.empty()) return Damaged("its compound file FAT", "a FAT sector lies outside the file");
    fat_.insert(fat_.end(), words.begin(), words.end());
  }
  // A last sector the file cuts short is still one it holds.
  const std::size_t sectorsHeld = file_.size() > sectorBytes_ ? (file_.size() - 1) / sectorBytes_ : 0;
  fat_.resize(std::min(fat_.size(), sectorsHeld));
  return DbStatus::Success();
}

DbStatus CompoundFile::ReadDirectory() {
  std::vector<std::uint8_t> directory;
  const std::uint32_t start = RecordReader(file_).Get<std::uint32_t>(kDirectoryStartOffset);
  if (auto status = ReadChain(file_, sectorBytes_, sectorBytes_, fat_, start, std::nullopt, directory); !status) {
    return Damaged("its compound file directory", status.message);
  }
  const RecordReader entries(directory);
  for (std::size_t offset = 0; offset + kEntryBytes <= directory.size(); offset += kEntryBytes) {
    const std::uint16_t nameBytes = entries.Get<std::uint16_t>(offset + kEntryNameLengthOffset);
    if (nameBytes > kEntryNameFieldBytes) {
      return Damaged("its compound file directory", "an entry's name is longer than its field");
    }
    std::u16string name;
    // The stated length counts the name's terminating NUL.
    for (std::size_t i = 0; i + 1 < nameBytes / 2u; ++i)
      name += static_cast<char16_t>(entries.Get<std::uint16_t>(offset + 2 * i));
    Entry entry;
    entry.name = Utf16ToUtf8(name);
    entry.type = entries.Get<std::uint8_t>(offset + kEntryTypeOffset);
    entry.left = entries.Get<std::uint32_t>(offset + kEntryLeftOffset);
    entry.right = entries.Get<std::uint32_t>(offset + kEntryRightOffset);
    entry.child = entries.Get<std::uint32_t>(offset + kEntryChildOffset);
    entry.start = entries.Get<std::uint32_t>(offset + kEntryStartOffset);
    // Files of 512-byte sectors may hold anything in the size's upper half.
    entry.size = sectorBytes_ == kHeaderBytes ? entries.Get<std::uint32_t>(offset + kEntrySizeOffset)
                                              : entries.Get<std::uint64_t>(offset + kEntrySizeOffset);
    entries_.push_back(std::move(entry));
  }
  return DbStatus::Success();
}

// The root storage's children are a tree of left and right links under its child link. A link to an
// entry the directory does not hold, or back to one already reached, leads nowhere and is left aside:
// the streams the other links reach are still read.
DbStatus CompoundFile::ListRootChildren() {
  if (entries_.empty() || entries_[0].type != kRootEntry) {
    return Damaged("its compound file directory", "it has no root entry");
  }
  std::vector<bool> reached(entries_.size(), false);
  reached[0] = true;
  std::vector<std::uint32_t> pending = {entries_[0].child};
  while (!pending.empty()) {
    const std::uint32_t id = pending.back();
    pending.pop_back();
    if (id >= entries_.size() || reached[id]) continue;
    reached[id] = true;
    rootChildren_.push_back(id);
    pending.push_back(entries_[id].right);
    pending.push_back(entries_[id].left);
  }
  return DbStatus::Success();
}

std::optional<std::size_t> CompoundFile::FindStream(std::string_view name) const {
  for (const std::size_t id : rootChildren_) {
    if (entries_[id].type == kStreamEntry && EqualWithoutCase(entries_[id].name, name)) return id;
  }
  return std::nullopt;
}

DbStatus CompoundFile::ReadStream(std::size_t index, std::vector<std::uint8_t>& bytes) const {
  bytes.clear();
  if (index >= entries_.size()) return DbStatus::Failure("it holds no such stream");
  const Entry& entry = entries_[index];
  if (entry.size == 0) return DbStatus::Success();
  if (entry.size < kMiniStreamCutoff) return ReadMiniStream(entry, bytes);
  if (auto status = ReadChain(file_, sectorBytes_, sectorBytes_, fat_, entry.start, entry.size, bytes); !status) {
    return Damaged("its stream \"" + entry.name + "\"", status.message);
  }
  return DbStatus::Success();
}

// A small stream lies in the mini stream (the root entry's stream), its chain in the MiniFAT.
DbStatus CompoundFile::ReadMiniStream(const Entry& entry, std::vector<std::uint8_t>& bytes) const {
  std::vector<std::uint8_t> miniFatBytes;
  const std::uint32_t miniFatStart = RecordReader(file_).Get<std::uint32_t>(kMiniFatStartOffset);
  if (auto status = ReadChain(file_, sectorBytes_, sectorBytes_, fat_, miniFatStart, std::nullopt, miniFatBytes);
      !status) {
    return Damaged("its compound file MiniFAT", status.message);
  }
  std::vector<std::uint8_t> miniStream;
  const Entry& root = entries_[0];
  if (auto status = ReadChain(file_, sectorBytes_, sectorBytes_, fat_, root.start, root.size, miniStream); !status) {
    return Damaged("its compound file mini stream", status.message);
  }
  std::vector<std::uint32_t> miniFat = Words(miniFatBytes);
  miniFat.resize(std::min(miniFat.size(), (miniStream.size() + kMiniSectorBytes - 1) / kMiniSectorBytes));
  if (auto status = ReadChain(miniStream, 0, kMiniSectorBytes, miniFat, entry.start, entry.size, bytes); !status) {
    return Damaged("its stream \"" + entry.name + "\"", status.message);
  }
  return DbStatus::Success();
}

}  // namespace cvx
