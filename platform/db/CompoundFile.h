// The header and directory of a compound file (the container of an .xls workbook), checked before
// libfreexl reads it. libfreexl trusts what a damaged file states: it reads as many FAT and DIFAT sectors
// as the header counts, listing every entry of each, whatever the file holds (a count near 2^32 fills
// memory), and it converts each directory entry's name by the length the entry states, without holding
// that length to the entry's 64-byte name field (it reads past its own buffer).
#pragma once

#include <cstdint>
#include <span>

#include "platform/db/DbValue.h"

namespace cvx {

// Fails for a header that counts more directory, FAT, MiniFAT or DIFAT sectors than the file holds, and
// for a directory entry (on the directory's sector chain) whose name length exceeds its name field. A
// file whose header or directory cannot be read at all (too short, a sector size the format does not
// have, a chain that leaves the file) passes: the readers refuse it themselves.
DbStatus CheckCompoundFile(std::span<const std::uint8_t> file);

}  // namespace cvx
