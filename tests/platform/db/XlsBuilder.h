// .xls parts no writer here makes, built field by field: BIFF8 workbook streams record by record, and
// compound files (the .xls container) holding given streams, the small ones in the mini stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvx::testing {

// Little-endian fields of a record, a header or a directory entry.
class Fields {
 public:
  Fields& U8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  Fields& U16(std::uint16_t value) { return Put(value); }
  Fields& U32(std::uint32_t value) { return Put(value); }
  Fields& F64(double value) { return Put(value); }
  Fields& Raw(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Fields& Utf16(std::u16string_view text) {
    for (const char16_t c : text) U16(c);
    return *this;
  }
  // An XLUnicodeString: its length, its flag byte and its characters, 8-bit or UTF-16.
  Fields& Text8(std::string_view text) { return U16(static_cast<std::uint16_t>(text.size())).U8(0).Raw(text); }
  Fields& Text16(std::u16string_view text) { return U16(static_cast<std::uint16_t>(text.size())).U8(1).Utf16(text); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  operator std::vector<std::uint8_t>() const { return bytes_; }  // NOLINT: a record's data

 private:
  template <typename T>
  Fields& Put(T value) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

class BiffStream {
 public:
  BiffStream& Record(std::uint16_t type, const std::vector<std::uint8_t>& data) {
    const std::vector<std::uint8_t> header = Fields().U16(type).U16(static_cast<std::uint16_t>(data.size()));
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  std::size_t Size() const { return bytes_.size(); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The data of a BOF record: BIFF version and substream kind (0x0005 workbook globals, 0x0010 worksheet).
inline std::vector<std::uint8_t> BiffBof(std::uint16_t version = 0x0600, std::uint16_t kind = 0x0010) {
  return Fields().U16(version).U16(kind).U32(0).U32(0).U32(0);
}

using BiffRecords = std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>>;

struct BiffSheet {
  std::string name;
  BiffRecords records;
  std::optional<std::uint32_t> offset = std::nullopt;  // where the sheet list says it starts, if not where it does
};

inline std::size_t BiffRecordsSize(const BiffRecords& records) {
  std::size_t size = 0;
  for (const auto& record : records) size += 4 + record.second.size();
  return size;
}

// A workbook stream: the globals (BOF, the records given, one BOUNDSHEET per sheet, EOF), then each
// sheet's records between its BOF and EOF.
inline BiffStream BiffWorkbookStream(const BiffRecords& globals, const std::vector<BiffSheet>& sheets) {
  constexpr std::size_t kBofBytes = 4 + 16;
  constexpr std::size_t kEofBytes = 4;
  std::size_t at = kBofBytes + BiffRecordsSize(globals) + kEofBytes;
  for (const BiffSheet& sheet : sheets) at += 4 + 8 + sheet.name.size();
  BiffStream stream;
  stream.Record(0x0809, BiffBof(0x0600, 0x0005));
  for (const auto& [type, data] : globals) stream.Record(type, data);
  for (const BiffSheet& sheet : sheets) {
    const auto offset = sheet.offset.value_or(static_cast<std::uint32_t>(at));
    stream.Record(
        0x0085,
        Fields().U32(offset).U8(0).U8(0).U8(static_cast<std::uint8_t>(sheet.name.size())).U8(0).Raw(sheet.name));
    at += kBofBytes + BiffRecordsSize(sheet.records) + kEofBytes;
  }
  stream.Record(0x000A, {});
  for (const BiffSheet& sheet : sheets) {
    stream.Record(0x0809, BiffBof());
    for (const auto& [type, data] : sheet.records) stream.Record(type, data);
    stream.Record(0x000A, {});
  }
  return stream;
}

struct CompoundStream {
  std::u16string name;
  std::vector<std::uint8_t> bytes;
};

// A compound file of 512-byte sectors: sector 0 the FAT, 1 the directory (the root entry and up to three
// streams, each the right sibling of the one before), 2 the MiniFAT, then the mini stream, then the
// streams of 4,096 bytes and more; every chain runs through consecutive sectors.
class CompoundFileImage {
 public:
  static constexpr std::size_t kSectorBytes = 512;
  static constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
  static constexpr std::uint32_t kFree = 0xFFFFFFFF;
  static constexpr std::size_t kFatOffset = kSectorBytes;  // FAT entry n at kFatOffset + 4 n
  static constexpr std::size_t kMiniFatOffset = 3 * kSectorBytes;

  explicit CompoundFileImage(const std::vector<CompoundStream>& streams) {
    std::vector<std::uint32_t> miniStarts;
    std::vector<std::uint8_t> miniStream;
    std::vector<std::uint32_t> miniFat;
    for (const CompoundStream& stream : streams) {
      if (stream.bytes.size() >= 4096) continue;
      miniStarts.push_back(static_cast<std::uint32_t>(miniFat.size()));
      AppendChain(miniFat, (stream.bytes.size() + 63) / 64);
      miniStream.insert(miniStream.end(), stream.bytes.begin(), stream.bytes.end());
      miniStream.resize(miniFat.size() * 64, 0);
    }
    std::vector<std::uint32_t> fat = {0xFFFFFFFD, kEndOfChain, kEndOfChain};
    const std::uint32_t miniStreamStart = miniStream.empty() ? kEndOfChain : static_cast<std::uint32_t>(fat.size());
    AppendChain(fat, (miniStream.size() + kSectorBytes - 1) / kSectorBytes);
    std::vector<std::uint8_t> sectors(miniStream);
    sectors.resize((fat.size() - 3) * kSectorBytes, 0);
    Fields directory;
    directory.Raw(Entry(u"Root Entry", 5, streams.empty() ? kFree : 1, kFree, miniStreamStart, miniStream.size()));
    std::size_t mini = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      const std::vector<std::uint8_t>& bytes = streams[i].bytes;
      std::uint32_t start = 0;
      if (bytes.size() < 4096) {
        start = miniStarts[mini++];
      } else {
        start = static_cast<std::uint32_t>(fat.size());
        AppendChain(fat, (bytes.size() + kSectorBytes - 1) / kSectorBytes);
        sectors.insert(sectors.end(), bytes.begin(), bytes.end());
        sectors.resize((fat.size() - 3) * kSectorBytes, 0);
      }
      const std::uint32_t right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : kFree;
      directory.Raw(Entry(streams[i].name, 2, kFree, right, start, bytes.size()));
    }
    while (directory.Bytes().size() < kSectorBytes) directory.Raw(Entry(u"", 0, kFree, kFree, 0, 0));
    Fields file = Header();
    file.Raw(Sector(Words(fat, kFree))).Raw(Text(directory.Bytes())).Raw(Sector(Words(miniFat, kFree)));
    bytes_ = file;
    bytes_.insert(bytes_.end(), sectors.begin(), sectors.end());
  }

  std::vector<std::uint8_t>& Bytes() { return bytes_; }
  static std::size_t EntryOffset(int entry) { return 2 * kSectorBytes + 128 * static_cast<std::size_t>(entry); }
  void Put32(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
  }

 private:
  static void AppendChain(std::vector<std::uint32_t>& table, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      table.push_back(i + 1 < count ? static_cast<std::uint32_t>(table.size() + 1) : kEndOfChain);
    }
  }
  static std::string_view Text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  static std::string Sector(const Fields& fields) {
    std::string sector(Text(fields.Bytes()));
    sector.resize(kSectorBytes, '\0');
    return sector;
  }
  static Fields Words(const std::vector<std::uint32_t>& words, std::uint32_t fill) {
    Fields fields;
    for (std::size_t i = 0; i < kSectorBytes / 4; ++i) fields.U32(i < words.size() ? words[i] : fill);
    return fields;
  }
  static std::string Entry(std::u16string_view name, std::uint8_t type, std::uint32_t child, std::uint32_t right,
                           std::uint32_t start, std::size_t size) {
    Fields entry;
    entry.Utf16(name);
    entry.Raw(std::string(64 - 2 * name.size(), '\0'));
    entry.U16(name.empty() ? 0 : static_cast<std::uint16_t>(2 * name.size() + 2)).U8(type).U8(1);
    entry.U32(kFree).U32(right).U32(child).Raw(std::string(36, '\0'));
    entry.U32(start).U32(static_cast<std::uint32_t>(size)).U32(0);
    return std::string(Text(entry.Bytes()));
  }
  static Fields Header() {
    Fields header;
    header.Raw("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1").Raw(std::string(16, '\0'));
    header.U16(0x3E).U16(3).U16(0xFFFE).U16(9).U16(6).Raw(std::string(6, '\0'));
    header.U32(0).U32(1).U32(1).U32(0).U32(4096).U32(2).U32(1).U32(kEndOfChain).U32(0);
    header.U32(0);
    for (int i = 1; i < 109; ++i) header.U32(kFree);
    return header;
  }

  std::vector<std::uint8_t> bytes_;
};

}  // namespace cvx::testing
