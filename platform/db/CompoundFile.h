// The streams of a compound file (the container of an .xls workbook), read with bounded reads: every
// count, sector number, chain, directory link and size the file states is checked against the file
// before it is followed, and a file that breaks one of them is refused with the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbValue.h"

namespace cvx {

class CompoundFile {
 public:
  // Reads the header, the FAT and the directory of file, whose bytes must outlive this object. Fails for
  // a header that the format does not allow or that counts more sectors than the file holds, for a FAT
  // or directory that does not lie in the file, and for a directory without its root entry or with an
  // entry whose name is longer than its field.
  DbStatus Open(std::span<const std::uint8_t> file);

  // The directory entry of the stream of that name (without regard to case) among the root storage's
  // children, or nothing.
  std::optional<std::size_t> FindStream(std::string_view name) const;
  // The bytes of the stream of an entry FindStream gave. Fails for a stream larger than the file or
  // whose chain (or that of the MiniFAT and mini stream it lies in) leaves the file, ends early or loops.
  DbStatus ReadStream(std::size_t entry, std::vector<std::uint8_t>& bytes) const;

 private:
  struct Entry {
    std::string name;  // UTF-8
    std::uint8_t type = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  DbStatus ReadHeader();
  DbStatus ReadFat();
  DbStatus ReadDirectory();
  DbStatus ListRootChildren();
  DbStatus ReadMiniStream(const Entry& entry, std::vector<std::uint8_t>& bytes) const;

  std::span<const std::uint8_t> file_;
  std::size_t sectorBytes_ = 0;
  std::vector<std::uint32_t> fat_;  // one entry per sector the file holds
  std::vector<Entry> entries_;
  std::vector<std::size_t> rootChildren_;
};

}  // namespace cvx
