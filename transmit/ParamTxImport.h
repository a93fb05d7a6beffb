// The parameter transmit window's imports: the rows of a ZEB configuration file (u32 count, 96-byte
// records) or of a MAP file, each channel's name, status and type, and the ramp limits a MAP entry gives.
// A file is read and checked whole before anything of it is used.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "transmit/ParamTxGrid.h"

namespace cvx {

// The name of the rows that follow a parameter of more than one word.
inline constexpr std::string_view kContinuationName = "     | multi-channel continuation";

struct ParamTxImportResult {
  bool ok = false;
  // When not ok: "File Not Found", "File Too Large: ...", "Invalid File Format", "Invalid Number of Entries"
  // or "Corrupted File".
  std::string error;
};

// Records whose channel (DPADR >> 3, DPADR unsigned) lies past 8,191 are left out; the type text is the
// Ptype's ("Unknown" for a code outside 1..8).
[[nodiscard]] ParamTxImportResult ImportZebConfig(std::span<const std::uint8_t> bytes, ParamTxGrid& imported);
// Current (at least 8 + 496 n bytes) or legacy (exactly 8 + 488 n) layout; the data type compared
// without regard to case.
[[nodiscard]] ParamTxImportResult ImportMap(std::span<const std::uint8_t> bytes, ParamTxGrid& imported);

// The same for the files at path; "File Not Found" when one is not a regular file that can be read, "File
// Too Large: larger than 6 MiB, ..." (31 MiB for a MAP) for one larger than 65,535 entries take.
[[nodiscard]] ParamTxImportResult ImportZebConfigFile(const std::string& path, ParamTxGrid& imported);
[[nodiscard]] ParamTxImportResult ImportMapFile(const std::string& path, ParamTxGrid& imported);

}  // namespace cvx
