// The settings record kept raw in "LastSettings.log" and in ".set" snapshots, with its load and save.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace cvx {

#pragma pack(push, 1)
// A field of the record that the reader, playback, display and recording threads read without a lock
// while the user-interface thread may write it: the bytes of a T, each read and each write of a T a
// relaxed atomic access, so a thread sees the old value or the new one. Copying a whole field or record
// is a plain copy: ReplaceLastSettings replaces the live record.
template <typename T>
struct SharedSetting {
  // Read through atomic_ref, which needs a non-const object.
  mutable T bits;

  operator T() const { return std::atomic_ref<T>(bits).load(std::memory_order_relaxed); }
  SharedSetting& operator=(T value) {
    std::atomic_ref<T>(bits).store(value, std::memory_order_relaxed);
    return *this;
  }
  // The user-interface thread is the only writer, so a read and a write make a whole update.
  SharedSetting& operator|=(T mask) { return *this = static_cast<T>(*this | mask); }
  SharedSetting& operator&=(T mask) { return *this = static_cast<T>(*this & mask); }
  // The value as a T, where no conversion is made for it (variadic arguments, deduced templates).
  T Load() const { return *this; }
};

struct DatabaseConfigurationEntry {
  std::int32_t ConfigurationId;
  char Name[256];
};

// Aligned so that every field a thread reads lies on its own type's alignment.
struct alignas(4) LastSettingsRecord {
  char DatabasePath[256];
  std::int32_t ConfigurationCount;
  std::int32_t ConfigurationIndex;
  DatabaseConfigurationEntry Configurations[30];
  char MapFilePath[256];
  char PlaybackFilePath[256];
  char RecordingBasePath[256];
  SharedSetting<std::int32_t> AcquisitionMode;
  std::int32_t FontSizeIndex;
  std::uint32_t MapCsvFieldMask;
  std::uint32_t CsvFieldMask;
  std::int32_t NameDisplayFormat;
  SharedSetting<std::int32_t> StatusDisplayFormat;
  std::uint32_t DisplayColumnFlags;
  std::int32_t GridColumnCount;
  char NicRegistryPath[256];
  char EscapeRegistryPath[256];
  char UdpBaseAddress[64];
  std::uint8_t Reserved9440;
  std::uint8_t AutoFtpNicRegistry;
  std::uint8_t AutoFtpEscapeRegistry;
  std::uint8_t AutoFtpZebConfig;
  SharedSetting<std::uint8_t> UseRecordedRegistry;
  std::uint8_t Unused9445;
  SharedSetting<std::uint8_t> ContinuousPlayback;
  std::uint8_t Unused9447;
  SharedSetting<std::uint32_t> FileLimitMinutes;
  SharedSetting<std::uint8_t> LegacyZebExtensionMode;
  char CsvFilePath[256];
  std::uint8_t Unused9709[3];
  std::uint32_t CommandPort;
  std::uint32_t StatusPeriodMs;
  char StatusAddress[16];
  std::uint32_t StatusPort;
  SharedSetting<std::uint8_t> CircularRecording;
  std::uint8_t StrictParse;
  std::uint8_t Unused9742[2];
  std::int32_t IntegerDisplayFormat;
  std::uint8_t Unused9748;
  std::uint8_t CsvAddTimestamp;
  SharedSetting<std::uint8_t> CsvAtAscbRate;
  std::uint8_t Unused9751;
  SharedSetting<std::uint32_t> MiscFlags;
  char AbcDefinitionPath[256];
};
#pragma pack(pop)

static_assert(sizeof(SharedSetting<std::int32_t>) == 4 && sizeof(SharedSetting<std::uint8_t>) == 1);
static_assert(std::is_trivially_copyable_v<LastSettingsRecord> && std::is_standard_layout_v<LastSettingsRecord>);
static_assert(alignof(LastSettingsRecord) >= alignof(std::uint32_t));
static_assert(sizeof(DatabaseConfigurationEntry) == 260);
static_assert(sizeof(LastSettingsRecord) == 10012);
static_assert(offsetof(LastSettingsRecord, ConfigurationCount) == 256);
static_assert(offsetof(LastSettingsRecord, Configurations) == 264);
static_assert(offsetof(LastSettingsRecord, MapFilePath) == 8064);
static_assert(offsetof(LastSettingsRecord, PlaybackFilePath) == 8320);
static_assert(offsetof(LastSettingsRecord, RecordingBasePath) == 8576);
static_assert(offsetof(LastSettingsRecord, AcquisitionMode) == 8832);
static_assert(offsetof(LastSettingsRecord, MapCsvFieldMask) == 8840);
static_assert(offsetof(LastSettingsRecord, DisplayColumnFlags) == 8856);
static_assert(offsetof(LastSettingsRecord, GridColumnCount) == 8860);
static_assert(offsetof(LastSettingsRecord, NicRegistryPath) == 8864);
static_assert(offsetof(LastSettingsRecord, EscapeRegistryPath) == 9120);
static_assert(offsetof(LastSettingsRecord, UdpBaseAddress) == 9376);
static_assert(offsetof(LastSettingsRecord, AutoFtpNicRegistry) == 9441);
static_assert(offsetof(LastSettingsRecord, UseRecordedRegistry) == 9444);
static_assert(offsetof(LastSettingsRecord, ContinuousPlayback) == 9446);
static_assert(offsetof(LastSettingsRecord, FileLimitMinutes) == 9448);
static_assert(offsetof(LastSettingsRecord, LegacyZebExtensionMode) == 9452);
static_assert(offsetof(LastSettingsRecord, CsvFilePath) == 9453);
static_assert(offsetof(LastSettingsRecord, CommandPort) == 9712);
static_assert(offsetof(LastSettingsRecord, StatusPeriodMs) == 9716);
static_assert(offsetof(LastSettingsRecord, StatusAddress) == 9720);
static_assert(offsetof(LastSettingsRecord, StatusPort) == 9736);
static_assert(offsetof(LastSettingsRecord, CircularRecording) == 9740);
static_assert(offsetof(LastSettingsRecord, StrictParse) == 9741);
static_assert(offsetof(LastSettingsRecord, IntegerDisplayFormat) == 9744);
static_assert(offsetof(LastSettingsRecord, CsvAddTimestamp) == 9749);
static_assert(offsetof(LastSettingsRecord, CsvAtAscbRate) == 9750);
static_assert(offsetof(LastSettingsRecord, MiscFlags) == 9752);
static_assert(offsetof(LastSettingsRecord, AbcDefinitionPath) == 9756);

// CsvFieldMask bits.
inline constexpr std::uint32_t kCsvIrigMicroseconds = 0x001;
inline constexpr std::uint32_t kCsvIrigTime = 0x002;
inline constexpr std::uint32_t kCsvParameterValue = 0x004;
inline constexpr std::uint32_t kCsvParameterStatus = 0x008;
inline constexpr std::uint32_t kCsvGroupStatus = 0x010;
inline constexpr std::uint32_t kCsvFrameNumber = 0x020;
inline constexpr std::uint32_t kCsvHeaderRow = 0x040;
inline constexpr std::uint32_t kCsvUnits = 0x080;
inline constexpr std::uint32_t kCsvDataType = 0x100;
inline constexpr std::uint32_t kCsvParameterName = 0x200;

// MapCsvFieldMask bits.
inline constexpr std::uint32_t kMapCsvName = 0x0001;
inline constexpr std::uint32_t kMapCsvDescription = 0x0002;
inline constexpr std::uint32_t kMapCsvType = 0x0004;
inline constexpr std::uint32_t kMapCsvUnits = 0x0008;
inline constexpr std::uint32_t kMapCsvMinValue = 0x0010;
inline constexpr std::uint32_t kMapCsvMaxValue = 0x0020;
inline constexpr std::uint32_t kMapCsvResolution = 0x0040;
inline constexpr std::uint32_t kMapCsvRate = 0x0080;
inline constexpr std::uint32_t kMapCsvSize = 0x0100;
inline constexpr std::uint32_t kMapCsvFunctionId = 0x0200;
inline constexpr std::uint32_t kMapCsvInstance = 0x0400;
inline constexpr std::uint32_t kMapCsvChannel = 0x0800;
inline constexpr std::uint32_t kMapCsvParameterId = 0x1000;

// DisplayColumnFlags bits, in the order of the grid's optional columns.
inline constexpr std::uint32_t kColumnParameterName = 0x01;
inline constexpr std::uint32_t kColumnDataType = 0x02;
inline constexpr std::uint32_t kColumnUnits = 0x04;
inline constexpr std::uint32_t kColumnValue = 0x08;
inline constexpr std::uint32_t kColumnParameterStatus = 0x10;
inline constexpr std::uint32_t kColumnGroupStatus = 0x20;

// MiscFlags bits.
inline constexpr std::uint32_t kMiscOwnTaskbarParamTx = 0x001;
inline constexpr std::uint32_t kMiscOwnTaskbarPerfMonitor = 0x002;
inline constexpr std::uint32_t kMiscOwnTaskbarKestrel = 0x004;
inline constexpr std::uint32_t kMiscSuppressCommandPortWarning = 0x100;
inline constexpr std::uint32_t kMiscFastPlayback = 0x200;
inline constexpr std::uint32_t kMiscInsertBlankRows = 0x400;

// Acquisition modes.
inline constexpr std::int32_t kModeAscbDLive = 0;
inline constexpr std::int32_t kModeAscbDPlayback = 1;
inline constexpr std::int32_t kModeAbcLive = 2;
inline constexpr std::int32_t kModeAbcPlayback = 3;

inline constexpr int kMaxDatabaseConfigurations = 30;

// The one settings record of the process. Its writers run on the user-interface thread; every thread
// reads it, the other threads only its SharedSetting fields.
extern LastSettingsRecord LastSettings;

// Replaces the live record with another (a snapshot, a record read back), the fields that threads read
// each by its atomic write; a plain copy over the live record would race with them.
void ReplaceLastSettings(const LastSettingsRecord& record);

// The grid column of the name, data-type, units, value, parameter-status and group-status columns in
// that order; 0 for a column not shown. Column 0 is always the channel number.
extern std::array<std::int32_t, 6> ChannelGridColumnNumbers;

// The record with every default, the default paths inside the base folder chosen by CreateFolderTree.
LastSettingsRecord DefaultLastSettings();

// Fills the record with its defaults and then with the settings file; a missing file gets the defaults
// written. A stored acquisition mode outside 0..3 becomes 0 and is saved at once, after the damaged
// file's bytes are kept as "LastSettings.log.damaged" beside it (replacing an earlier copy), with a
// run-log line. Temporary files that a save killed half-way left beside the file are removed first.
void LoadLastSettings();

// Replaces the settings file with the record and reads it back. A settings file that is a symbolic link
// is written through it, to the file it names. On failure the old file and the record in memory stay as
// they were, a run-log line is written and the user is told; the result says which. A settings file that
// is (or whose link names) a FIFO, a device or a folder is never written: the first save that meets one
// says so, and the record then lives in memory only until the next LoadLastSettings, every save until
// then doing nothing and succeeding.
bool SaveLastSettings();

// Recomputes ChannelGridColumnNumbers and GridColumnCount from DisplayColumnFlags.
void UpdateGridColumnNumbers();

// Empties DatabasePath when it names a file that is not there.
void ClearMissingDatabasePath();

// Makes a record read from a file safe to use: every text ends inside its field and the configuration
// count and index lie inside the list. Used for the settings file and for snapshots.
void SanitizeLastSettings(LastSettingsRecord& record);

}  // namespace cvx
