// The base folder, its sub-folders and the standard paths built from them once at start.
#pragma once

#include <string>

namespace cvx {

// Every folder path ends with '/', as callers append file names to it directly.
struct StandardPaths {
  std::string baseFolder;        // without a trailing '/'
  std::string configFolder;      // MAP files, settings snapshots, databases
  std::string outputFolder;      // group-view snapshots, converted recordings, media back-ups
  std::string installFolder;     // created only
  std::string settingsFile;      // "LastSettings.log"
  std::string a429SettingsFile;  // "Last429Settings.log"
  std::string hardwareSetFile;   // "AscbRxTabSettings.log"
  std::string runLogFolder;
  std::string runLogFile;        // "RUNLOGS/runlog.log"
  std::string recordingsFolder;  // recordings and CSV captures
};

// Filled by CreateFolderTree and not changed afterwards.
extern StandardPaths Paths;

// Chooses the base folder (the current directory when it holds "LastSettings.log", else the default base
// folder), creates it and its sub-folders, and fills Paths. Each folder that cannot be created is reported
// once in a message box; start-up goes on.
void CreateFolderTree();

}  // namespace cvx
