// The saved hardware sets of "AscbRxTabSettings.log": what one aircraft installation needs (the ESCAPE
// database and configuration, the MAP, the MAU NIC's files and address, the adapter's eight files and
// address), the file's record, its read and its atomic write. Qt-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"

namespace cvx {

#pragma pack(push, 1)
// File header: i32 number of sets, i32 record size; then the records. Little-endian.
struct HardwareSetsFileHeader {
  std::int32_t SetCount;
  std::int32_t RecordSize;
};

// One set. Texts are 8-bit, NUL-terminated and zero-filled.
struct HardwareSetRecord {
  char SetName[256];
  char MauNicAddress[32];
  char AdapterAddress[32];
  char MauEscapeRegistryPath[260];
  char MauNicRegistryPath[260];
  char NicRegistryPath[260];
  char ConsumeEscapeRegistryPath[260];
  char SystemConfigurationPath[260];
  char ConsumeZebConfigurationPath[260];
  char Bus1ProduceZebPath[260];
  char Bus1ProduceEscapePath[260];
  char Bus0ProduceZebPath[260];
  char Bus0ProduceEscapePath[260];
  char MapFilePath[260];
  char DatabasePath[260];
  std::int32_t ConfigurationIndex;
  char ConfigurationName[256];
  std::uint8_t Reserved[1024];
};
#pragma pack(pop)

static_assert(sizeof(HardwareSetsFileHeader) == 8);
static_assert(sizeof(HardwareSetRecord) == 4724);
static_assert(offsetof(HardwareSetRecord, MauNicAddress) == 256);
static_assert(offsetof(HardwareSetRecord, AdapterAddress) == 288);
static_assert(offsetof(HardwareSetRecord, MauEscapeRegistryPath) == 320);
static_assert(offsetof(HardwareSetRecord, MauNicRegistryPath) == 580);
static_assert(offsetof(HardwareSetRecord, NicRegistryPath) == 840);
static_assert(offsetof(HardwareSetRecord, ConsumeEscapeRegistryPath) == 1100);
static_assert(offsetof(HardwareSetRecord, SystemConfigurationPath) == 1360);
static_assert(offsetof(HardwareSetRecord, ConsumeZebConfigurationPath) == 1620);
static_assert(offsetof(HardwareSetRecord, Bus1ProduceZebPath) == 1880);
static_assert(offsetof(HardwareSetRecord, Bus1ProduceEscapePath) == 2140);
static_assert(offsetof(HardwareSetRecord, Bus0ProduceZebPath) == 2400);
static_assert(offsetof(HardwareSetRecord, Bus0ProduceEscapePath) == 2660);
static_assert(offsetof(HardwareSetRecord, MapFilePath) == 2920);
static_assert(offsetof(HardwareSetRecord, DatabasePath) == 3180);
static_assert(offsetof(HardwareSetRecord, ConfigurationIndex) == 3440);
static_assert(offsetof(HardwareSetRecord, ConfigurationName) == 3444);
static_assert(offsetof(HardwareSetRecord, Reserved) == 3700);

// The set's texts that the tool edits and a set tab shows, besides its name and configuration.
enum class SetField {
  MauNicAddress,
  AdapterAddress,
  MauEscapeRegistry,
  MauNicRegistry,
  NicRegistry,
  ConsumeEscapeRegistry,
  SystemConfiguration,
  ConsumeZebConfiguration,
  Bus1ProduceZeb,
  Bus1ProduceEscape,
  Bus0ProduceZeb,
  Bus0ProduceEscape,
  MapFile,
  Database,
};
inline constexpr std::size_t kSetFieldCount = 14;

struct SetFieldInfo {
  SetField field;
  // The tool's edit.
  const char* editName;
  // What a box calls it.
  const char* messageName;
  std::size_t offset;
  std::size_t size;
};
// The fourteen in the order of SetField.
extern const std::array<SetFieldInfo, kSetFieldCount> kSetFields;
const SetFieldInfo& InfoOf(SetField field);

std::string SetText(const HardwareSetRecord& record, SetField field);
// Writes the text with the rest of the field zero; false, nothing written, when it does not fit with
// its terminator.
bool SetSetText(HardwareSetRecord& record, SetField field, std::string_view text);

inline constexpr int kHardwareSetSlots = 16;
// Saving a set is refused once this many are held.
inline constexpr int kMostHardwareSets = 15;

// The tool's copy of the file: the sets read, in file order, in slots 0..count-1.
struct HardwareSetTable {
  std::array<HardwareSetRecord, kHardwareSetSlots> records{};
  int count = 0;
};

// The sets of the file. A count above 16 reads 16; a count below 0, a record size of 0 or less, or a
// header that does not read gives none; a record size below 4,724 leaves the rest of each record zero,
// one above skips the bytes beyond; a record that does not read whole ends the list. Every text of a
// record read ends inside its field.
HardwareSetTable ReadHardwareSets(const std::string& path);
// Replaces the file with the table's sets, atomically.
FileResult WriteHardwareSets(const std::string& path, const HardwareSetTable& table);

// Removes set index, the later ones moving down by one; false when there is no such set.
bool DeleteHardwareSet(HardwareSetTable& table, int index);

}  // namespace cvx
