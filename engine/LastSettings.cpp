#include "engine/LastSettings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/RunLog.h"
#include "engine/TextUtil.h"
#include "platform/AtomicFile.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/RegularFile.h"

namespace cvx {

LastSettingsRecord LastSettings{};
std::array<std::int32_t, 6> ChannelGridColumnNumbers{};

LastSettingsRecord DefaultLastSettings() {
  LastSettingsRecord record{};
  SetFixedText(record.RecordingBasePath, Paths.recordingsFolder + "Recording.01");
  SetFixedText(record.CsvFilePath, Paths.recordingsFolder + "Data.csv");
  record.MapCsvFieldMask = 0xFFFF;
  record.CsvFieldMask = 0x3F;
  record.DisplayColumnFlags = 0xFF;
  record.GridColumnCount = 7;
  record.UseRecordedRegistry = 1;
  record.IntegerDisplayFormat = 1;
  SetFixedText(record.StatusAddress, "127.0.0.1");
  record.StatusPort = 51300;
  record.StatusPeriodMs = 1000;
  record.CommandPort = 51301;
  return record;
}

void SanitizeLastSettings(LastSettingsRecord& record) {
  for (auto& entry : record.Configurations) TerminateFixedText(entry.Name);
  TerminateFixedText(record.DatabasePath);
  TerminateFixedText(record.MapFilePath);
  TerminateFixedText(record.PlaybackFilePath);
  TerminateFixedText(record.RecordingBasePath);
  TerminateFixedText(record.NicRegistryPath);
  TerminateFixedText(record.EscapeRegistryPath);
  TerminateFixedText(record.UdpBaseAddress);
  TerminateFixedText(record.CsvFilePath);
  TerminateFixedText(record.StatusAddress);
  TerminateFixedText(record.AbcDefinitionPath);
  if (record.ConfigurationCount < 0 || record.ConfigurationCount > kMaxDatabaseConfigurations) {
    record.ConfigurationCount = 0;
  }
  if (record.ConfigurationIndex < 0 || record.ConfigurationIndex >= record.ConfigurationCount) {
    record.ConfigurationIndex = 0;
  }
}

void UpdateGridColumnNumbers() {
  std::int32_t next = 1;
  for (std::size_t i = 0; i < ChannelGridColumnNumbers.size(); ++i) {
    const bool shown = (LastSettings.DisplayColumnFlags >> i) & 1u;
    ChannelGridColumnNumbers[i] = shown ? next++ : 0;
  }
  LastSettings.GridColumnCount = next;
}

void ClearMissingDatabasePath() {
  if (LastSettings.DatabasePath[0] == '\0') return;
  const std::string path(FixedText(LastSettings.DatabasePath));
  // A FIFO or a device would block the database open for ever, or feed it without end.
  struct stat info {};
  const bool special = ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
  if (special) {
    RunLogWrite("\n%-25s Stored DatabasePath \"%s\" is not a regular file; no database is opened", LogTimeNow().text,
                path.c_str());
  }
  if (special || !FileExistsOrLocked(path)) std::memset(LastSettings.DatabasePath, 0, sizeof LastSettings.DatabasePath);
}

namespace {

// More than any settings file holds; a damaged one is kept up to this size.
constexpr std::size_t kMostDamagedBytes = 1 << 20;

// Copies every byte of one record over another, the shared fields (given in the order they lie) each by
// its atomic write and the bytes around them plainly.
template <typename... Fields>
void CopyRecord(LastSettingsRecord& to, const LastSettingsRecord& from, Fields... fields) {
  auto* target = reinterpret_cast<unsigned char*>(&to);
  const auto* source = reinterpret_cast<const unsigned char*>(&from);
  std::size_t at = 0;
  const auto copyBytesUpTo = [&](const auto& field) {
    const auto offset = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&field) - target);
    std::memcpy(target + at, source + at, offset - at);
    at = offset + sizeof field;
  };
  ((copyBytesUpTo(to.*fields), to.*fields = (from.*fields).Load()), ...);
  std::memcpy(target + at, source + at, sizeof to - at);
}

// Reads up to a whole record over the given one; false, with errno set, when the file cannot be opened.
bool ReadSettingsFile(const std::string& path, LastSettingsRecord& record, std::size_t& bytesRead) {
  int error = 0;
  std::FILE* file = OpenRegularFileStream(path, error);
  if (!file) {
    errno = error > 0 ? error : EINVAL;
    return false;
  }
  bytesRead = std::fread(&record, 1, sizeof record, file);
  std::fclose(file);
  return true;
}

// Set once a save met a settings file that is not a regular file: the record then lives in memory for
// the rest of the run, and no later save tries again.
bool settingsInMemoryOnly = false;

// Where the settings file's bytes are: the target of a symbolic link (of a chain of them) rather than the
// link, so that a save replaces the file the link names and the link stays. The settings file's own
// path where the links cannot be followed; the save says why.
std::string SettingsFileTarget() {
  std::string target;
  return SaveTarget(Paths.settingsFile, target) == 0 ? target : Paths.settingsFile;
}

// A save killed between writing its temporary file and renaming it leaves that file behind.
void RemoveUnfinishedSettingsSaves(const std::string& target) {
  for (const std::string& removed : RemoveUnfinishedSaves(target)) {
    RunLogWrite("\n%-25s Settings: removed %s, left by a save that did not end", LogTimeNow().text, removed.c_str());
  }
}

// Keeps the bytes of a settings file that is about to be written anew, replacing an earlier copy.
void KeepDamagedSettingsFile(const std::string& target, std::int32_t mode) {
  const std::string copy = target + ".damaged";
  int error = 0;
  std::FILE* file = OpenRegularFileStream(target, error);
  if (!file) return;
  std::vector<char> bytes;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() < kMostDamagedBytes;) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(file);
  if (WriteFileAtomically(copy, bytes.data(), bytes.size())) {
    RunLogWrite("\n%-25s Settings file %s is damaged (AcquisitionMode %d); its bytes are kept in %s and it is "
                "written anew",
                LogTimeNow().text, target.c_str(), mode, copy.c_str());
  }
}

}  // namespace

void ReplaceLastSettings(const LastSettingsRecord& record) {
  using R = LastSettingsRecord;
  CopyRecord(LastSettings, record, &R::AcquisitionMode, &R::StatusDisplayFormat, &R::UseRecordedRegistry,
             &R::ContinuousPlayback, &R::FileLimitMinutes, &R::LegacyZebExtensionMode, &R::CircularRecording,
             &R::CsvAtAscbRate, &R::MiscFlags);
}

void LoadLastSettings() {
  settingsInMemoryOnly = false;
  const std::string target = SettingsFileTarget();
  RemoveUnfinishedSettingsSaves(target);
  LastSettingsRecord record = DefaultLastSettings();
  std::size_t bytesRead = 0;
  if (!ReadSettingsFile(target, record, bytesRead)) {
    ReplaceLastSettings(record);
    UpdateGridColumnNumbers();
    SaveLastSettings();
    return;
  }
  SanitizeLastSettings(record);
  ReplaceLastSettings(record);
  ClearMissingDatabasePath();
  UpdateGridColumnNumbers();
  if (LastSettings.AcquisitionMode < kModeAscbDLive || LastSettings.AcquisitionMode > kModeAbcPlayback) {
    KeepDamagedSettingsFile(target, LastSettings.AcquisitionMode);
    LastSettings.AcquisitionMode = kModeAscbDLive;
    SaveLastSettings();
  }
}

bool SaveLastSettings() {
  if (settingsInMemoryOnly) return true;
  const std::string target = SettingsFileTarget();
  const FileResult written = WriteFileAtomically(Paths.settingsFile, &LastSettings, sizeof LastSettings);
  // The read-back goes into a record of its own, so that readers of the live record never see it zeroed.
  LastSettingsRecord readBack = DefaultLastSettings();
  std::size_t bytesRead = 0;
  int error = written.error;
  if (written) {
    if (!ReadSettingsFile(target, readBack, bytesRead)) {
      error = errno;
    } else if (bytesRead != sizeof readBack) {
      error = EIO;
    }
  }
  if (written.error == kNotRegularFile) {
    settingsInMemoryOnly = true;
    RunLogWrite("\n%-25s Settings file %s is not a regular file: nothing is written to it, and the settings "
                "are kept in memory for this run",
                LogTimeNow().text, Paths.settingsFile.c_str());
    ShowError("The settings could not be saved to " + Paths.settingsFile +
                  ": not a regular file. They are kept for this run only.",
              "Corvexanth");
    return false;
  }
  if (error != 0) {
    RunLogWrite("\n%-25s Cannot save settings file %s: %s", LogTimeNow().text, Paths.settingsFile.c_str(),
                OpenErrorText(error).c_str());
    ShowError("The settings could not be saved to " + Paths.settingsFile + ": " + OpenErrorText(error),
              "Corvexanth");
    return false;
  }
  if (std::memcmp(&readBack, &LastSettings, sizeof readBack) != 0) ReplaceLastSettings(readBack);
  return true;
}

}  // namespace cvx
