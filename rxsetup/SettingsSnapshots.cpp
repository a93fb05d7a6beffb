#include "rxsetup/SettingsSnapshots.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/TimeStamps.h"
#include "platform/AtomicFile.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/RegularFile.h"
#include "platform/db/DbText.h"
#include "ui/main/BackgroundThreads.h"

namespace cvx {

namespace {

constexpr const char* kCaption = "Corvexanth";

struct ThreadSettings {
  std::uint32_t commandPort;
  std::string statusAddress;
  std::uint32_t statusPort;
  std::uint32_t statusPeriodMs;
};

ThreadSettings ThreadSettingsOf(const LastSettingsRecord& record) {
  return {record.CommandPort, std::string(FixedText(record.StatusAddress)), record.StatusPort, record.StatusPeriodMs};
}

// The threads run on the values they were made with; a snapshot that changes them makes them anew.
void RestartChangedThreads(const ThreadSettings& before, const ThreadSettings& after) {
  if (!BackgroundThreads.started) return;
  if (before.commandPort != after.commandPort) RestartBackgroundThread(BackgroundThreadRole::CommandPort);
  if (before.statusAddress != after.statusAddress || before.statusPort != after.statusPort ||
      before.statusPeriodMs != after.statusPeriodMs) {
    RestartBackgroundThread(BackgroundThreadRole::StatusSender);
  }
}

// "Load Saved Settings" lists the names ending in "set", so a name typed without it gets ".set".
std::string SnapshotPath(const std::string& typed) {
  const std::string_view ending = std::string_view(typed).substr(typed.size() - std::min<std::size_t>(typed.size(), 3));
  return EqualWithoutCase(ending, "set") ? typed : typed + ".set";
}

}  // namespace

void SaveSettingsClick(ConfigBusReaderCore& core, const SnapshotPathPrompt& askPath) {
  const std::optional<std::string> typed = askPath("Save settings as", "config_setting_" + MakeTimeStampName() + ".set");
  if (!typed) return;
  const std::string path = SnapshotPath(*typed);
  LastSettingsRecord snapshot = LastSettings;
  if (!core.StoreFormToSettings(snapshot)) return;
  const FileResult written = WriteFileAtomically(path, &snapshot, sizeof snapshot);
  if (!written) ShowError("The settings could not be saved to " + path + ": " + OpenErrorText(written.error), kCaption);
}

bool ReadSettingsSnapshot(const std::string& path, LastSettingsRecord& record, std::string& why) {
  int error = 0;
  const FileHandle file(OpenRegularFileStream(path, error));
  if (!file) {
    why = OpenErrorText(error);
    return false;
  }
  LastSettingsRecord read{};
  const std::size_t count = std::fread(&read, 1, sizeof read, file.get());
  if (count != sizeof read || std::fgetc(file.get()) != EOF) {
    why = FormatText("it is not a settings record of %zu bytes", sizeof read);
    return false;
  }
  SanitizeLastSettings(read);
  if (read.AcquisitionMode < kModeAscbDLive || read.AcquisitionMode > kModeAbcPlayback) {
    read.AcquisitionMode = kModeAscbDLive;
  }
  record = read;
  return true;
}

void LoadSavedSettingsClick(ConfigBusReaderCore& core, MainFormAccess& main, FileListPrompt& files) {
  main.StopAcquisitionThreads();
  files.SetTitle("Select a configuration setting, and click on Select button");
  if (!files.FillFileList(Paths.configFolder, "*set")) {
    ShowError("No configuration setting files found", kCaption);
    return;
  }
  const std::optional<std::string> path = files.ChooseFile();
  if (!path) return;
  if (std::filesystem::path(*path).filename().empty()) {
    ShowError("Error. Need to select a valid settings file", kCaption);
    return;
  }
  LastSettingsRecord snapshot{};
  std::string why;
  if (!ReadSettingsSnapshot(*path, snapshot, why)) {
    ShowError("The settings file " + *path + " was not loaded: " + why, kCaption);
    return;
  }
  const ThreadSettings before = ThreadSettingsOf(LastSettings);
  ReplaceLastSettings(snapshot);
  ClearMissingDatabasePath();
  UpdateGridColumnNumbers();
  RestartChangedThreads(before, ThreadSettingsOf(LastSettings));
  core.LoadFormFromSettings(true);
}

}  // namespace cvx
