// The directory of a compound file (the container of an .xls workbook), checked before libfreexl reads
// it: libfreexl converts each directory entry's name by the length the entry states, without holding
// that length to the entry's 64-byte name field, and so reads past its own buffer on a damaged file.
#pragma once

#include <cstdint>
#include <span>

#include "platform/db/DbValue.h"

namespace cvx {

// Walks the directory's sector chain and fails for an entry whose name length exceeds its name field.
// A file whose directory cannot be walked (too short, a chain that leaves the file) passes: such a file
// is refused by the readers themselves, which never get as far as its names.
DbStatus CheckCompoundDirectory(std::span<const std::uint8_t> file);

}  // namespace cvx
