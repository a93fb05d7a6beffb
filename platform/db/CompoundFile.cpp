#include "platform/db/CompoundFile.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ByteRecord.h"

namespace cvx {

namespace {

constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kSectorShiftOffset = 30;
constexpr std::size_t kDirectorySectorCountOffset = 40;
constexpr std::size_t kFatSectorCountOffset = 44;
constexpr std::size_t kDirectoryStartOffset = 48;
constexpr std::size_t kMiniFatSectorCountOffset = 64;
constexpr std::size_t kDifatStartOffset = 68;
constexpr std::size_t kDifatSectorCountOffset = 72;
constexpr std::size_t kHeaderDifatOffset = 76;
constexpr std::size_t kHeaderDifatEntries = 109;
// Sector numbers from this one up end a chain or mark free and special sectors.
constexpr std::uint32_t kLastSectorNumber = 0xFFFFFFF9;
constexpr std::size_t kEntryBytes = 128;
constexpr std::size_t kEntryNameLengthOffset = 64;
constexpr std::uint16_t kEntryNameFieldBytes = 64;

class CompoundFile {
 public:
  explicit CompoundFile(std::span<const std::uint8_t> file) : file_(file) {}

  // False when the header names a sector size the format does not have.
  bool ReadHeader() {
    const std::uint16_t shift = file_.Get<std::uint16_t>(kSectorShiftOffset);
    if (file_.Size() < kHeaderBytes || (shift != 9 && shift != 12)) return false;
    sectorBytes_ = std::size_t{1} << shift;
    // No count can be larger, and a chain walk longer than this is a loop.
    sectorCount_ = file_.Size() / sectorBytes_;
    return true;
  }

  bool CountsFitTheFile() const {
    for (const std::size_t count : {kDirectorySectorCountOffset, kFatSectorCountOffset, kMiniFatSectorCountOffset,
                                    kDifatSectorCountOffset}) {
      if (file_.Get<std::uint32_t>(count) > sectorCount_) return false;
    }
    return true;
  }

  // The FAT as far as its sectors can be read.
  std::vector<std::uint32_t> ReadFat() const {
    std::vector<std::uint32_t> fat;
    for (const std::uint32_t sector : FatSectors()) {
      const std::span<const std::uint8_t> bytes = Sector(sector);
      if (bytes.empty()) break;
      const RecordReader words(bytes);
      for (std::size_t at = 0; at < bytes.size(); at += 4) fat.push_back(words.Get<std::uint32_t>(at));
    }
    return fat;
  }

  // Whether a directory entry of the chain from the header's directory start states a name longer
  // than its field.
  bool DirectoryHasLongName(const std::vector<std::uint32_t>& fat) const {
    std::uint32_t sector = file_.Get<std::uint32_t>(kDirectoryStartOffset);
    for (std::size_t step = 0; step < sectorCount_ && sector <= kLastSectorNumber; ++step) {
      const std::span<const std::uint8_t> bytes = Sector(sector);
      if (bytes.empty()) return false;
      const RecordReader entries(bytes);
      for (std::size_t entry = 0; entry + kEntryBytes <= bytes.size(); entry += kEntryBytes) {
        if (entries.Get<std::uint16_t>(entry + kEntryNameLengthOffset) > kEntryNameFieldBytes) return true;
      }
      if (sector >= fat.size()) return false;
      sector = fat[sector];
    }
    return false;
  }

 private:
  std::span<const std::uint8_t> Sector(std::uint32_t sector) const {
    return file_.Bytes((std::size_t{sector} + 1) * sectorBytes_, sectorBytes_);
  }

  // The FAT's sectors: the header's first 109, then those of the DIFAT sector chain.
  std::vector<std::uint32_t> FatSectors() const {
    const std::uint32_t count = file_.Get<std::uint32_t>(kFatSectorCountOffset);
    std::vector<std::uint32_t> sectors;
    for (std::size_t i = 0; i < kHeaderDifatEntries && sectors.size() < count; ++i) {
      sectors.push_back(file_.Get<std::uint32_t>(kHeaderDifatOffset + 4 * i));
    }
    std::uint32_t difat = file_.Get<std::uint32_t>(kDifatStartOffset);
    for (std::size_t step = 0; step < sectorCount_ && difat <= kLastSectorNumber && sectors.size() < count; ++step) {
      const RecordReader words(Sector(difat));
      if (words.Size() == 0) break;
      const std::size_t perSector = sectorBytes_ / 4 - 1;
      for (std::size_t i = 0; i < perSector && sectors.size() < count; ++i) sectors.push_back(words.Get<std::uint32_t>(4 * i));
      difat = words.Get<std::uint32_t>(4 * perSector);
    }
    return sectors;
  }

  RecordReader file_;
  std::size_t sectorBytes_ = 0;
  std::size_t sectorCount_ = 0;
};

}  // namespace

DbStatus CheckCompoundFile(std::span<const std::uint8_t> file) {
  CompoundFile compound(file);
  if (!compound.ReadHeader()) return DbStatus::Success();
  if (!compound.CountsFitTheFile()) {
    return DbStatus::Failure("its compound file header counts more sectors than the file holds (it is damaged)");
  }
  if (compound.DirectoryHasLongName(compound.ReadFat())) {
    return DbStatus::Failure("its compound file directory is damaged (an entry's name is longer than its field)");
  }
  return DbStatus::Success();
}

}  // namespace cvx
