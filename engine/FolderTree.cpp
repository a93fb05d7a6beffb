/*
 * Settles where the program keeps its files, creates the folders and fills the shared Paths. The
 * base folder is chosen and created first, because the other paths are built from it and its
 * sub-folders need an existing parent.
 */
#include "engine/FolderTree.h"

#include <filesystem>
#include <system_error>

#include "platform/BaseFolder.h"
#include "platform/Dialogs.h"

namespace cvx {

StandardPaths Paths;

namespace {

// True when the folder is already there or was just created. Only the last level of the path is
// created.
bool EnsureFolder(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return true;
  return std::filesystem::create_directory(path, error) && !error;
}

std::string ChooseBaseFolder(bool& fromCurrentDirectory) {
  const std::string current = CurrentDirectory();
  std::error_code error;
  // Without the check for an empty text, the test would look for the file in the root folder.
  fromCurrentDirectory = !current.empty() && std::filesystem::exists(current + "/LastSettings.log", error);
  return fromCurrentDirectory ? current : DefaultBaseFolder();
}

void BuildPaths(const std::string& base) {
  Paths.baseFolder = base;
  Paths.configFolder = base + "/CONFIG/";
  Paths.outputFolder = base + "/OUTPUT/";
  Paths.installFolder = base + "/INSTALL/";
  Paths.settingsFile = base + "/LastSettings.log";
  Paths.a429SettingsFile = base + "/Last429Settings.log";
  Paths.hardwareSetFile = base + "/AscbRxTabSettings.log";
  Paths.runLogFolder = base + "/RUNLOGS/";
  Paths.runLogFile = base + "/RUNLOGS/runlog.log";
  Paths.recordingsFolder = base + "/RECORDINGS/";
}

}  // namespace

void CreateFolderTree() {
  bool fromCurrentDirectory = false;
  const std::string base = ChooseBaseFolder(fromCurrentDirectory);
  if (!fromCurrentDirectory && !EnsureFolder(base)) {
    ShowError("Cannot Create " + base + " Directory or sub directories", "Corvexanth ASCB-D Software");
  }
  // Paths is filled even when the base could not be created, so the loop below still tries, and
  // reports, each sub-folder.
  BuildPaths(base);
  for (const std::string* folder :
       {&Paths.configFolder, &Paths.installFolder, &Paths.outputFolder, &Paths.recordingsFolder,
        &Paths.runLogFolder}) {
    if (!EnsureFolder(*folder)) ShowError("Cannot Create " + *folder, "Corvexanth ASCB Software");
  }
}

}  // namespace cvx
