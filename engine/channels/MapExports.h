// The exports written beside a MAP file each time it is saved: the configurable CSV listing, the ZEB
// configuration file (what the transmit engine, the parameter transmit window, the verifier and the
// adapter read) with its fixed-width text twin, and the ASCB-A/B/C configuration file with its twin.
//
// Names come from the MAP file's own name (the extension is what follows the last '.' of the file
// name): "name.csv" the listing, "name.cfg" the ZEB configuration, "name_ZEB.csv" its text (the listing
// already has "name.csv"), "name_ABC.cfg" and "name_ABC.csv". An export whose name would be the MAP
// file's own is not written. Text files have CR LF line ends; commas, CR and LF in free texts become '_'
// in what is written, not in the channel map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cvx {

#pragma pack(push, 1)
struct ZebCfgRecord {
  std::int32_t Func;    // key 0
  std::int32_t Inst;    // key 1
  std::int32_t Chan;    // key 2
  std::int32_t Param;   // key 3
  std::int32_t Ptype;   // data-type code of the entry's data-type text, matched exactly
  std::int32_t PRate;   // ms, truncated
  std::int32_t DPADR;   // channel number x 8
  std::int32_t DPSIZE;  // size in 32-bit words
  char Name[64];
};
#pragma pack(pop)

static_assert(sizeof(ZebCfgRecord) == 96);
static_assert(offsetof(ZebCfgRecord, Inst) == 4);
static_assert(offsetof(ZebCfgRecord, Chan) == 8);
static_assert(offsetof(ZebCfgRecord, Param) == 12);
static_assert(offsetof(ZebCfgRecord, Ptype) == 16);
static_assert(offsetof(ZebCfgRecord, PRate) == 20);
static_assert(offsetof(ZebCfgRecord, DPADR) == 24);
static_assert(offsetof(ZebCfgRecord, DPSIZE) == 28);
static_assert(offsetof(ZebCfgRecord, Name) == 32);

inline constexpr std::uint32_t kAbcConfigTag = 0x56455243;  // "CREV"
inline constexpr std::size_t kAbcConfigHeaderBytes = 1032;

struct MapExportPaths {
  std::string listing;
  std::string zebConfig;
  std::string zebText;
  std::string abcConfig;
  std::string abcText;
};
MapExportPaths ExportPathsFor(const std::string& mapPath);

enum class ExportResult {
  Written,
  NothingToWrite,  // an empty MAP path, or a listing with MapCsvFieldMask 0
  Failed,          // a file could not be written, or its name is the MAP file's
};

// Appends "Frame Number: n", a title line, one line per entry and two empty lines to the listing, the
// columns chosen by MapCsvFieldMask.
ExportResult WriteMapCsvListing(const std::string& mapPath);
// The ZEB configuration (u32 entry count, then one ZebCfgRecord per entry) and its text; the text is not
// written when the configuration could not be.
ExportResult WriteZebConfigFiles(const std::string& mapPath);
// The A/B/C configuration ("CREV", the count of A/B/C entries, the 256 message lengths, then one
// AbcVariableDefinition per A/B/C entry with its channel number in the first word) and its text.
ExportResult WriteAbcConfigFiles(const std::string& mapPath);

// The three writers in their order. The files of every writer that failed (both files of a pair, which is
// written together), for the operator to be told; empty when all were written or had nothing to write.
std::vector<std::string> WriteMapExports(const std::string& mapPath);
// The box text that names them.
std::string MapExportsNotWrittenText(const std::vector<std::string>& files);

}  // namespace cvx
