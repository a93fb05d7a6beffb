#include "ui/admin/AdminFileList.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "engine/RunControl.h"
#include "engine/channels/CsvCapture.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "ui/FileNamePrompts.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx {

namespace {

constexpr const char* kCaption = "ASCB Corvexanth";

// The files the program has open now; nothing when the CSV capture's lock was not had, so that a file
// whose state is not known counts as open.
std::optional<std::vector<std::string>> FilesOpenNow() {
  std::vector<std::string> open;
  if (RunControl.RecordingFileOpen) open.push_back(RunControl.RecordingFileName.Load());
  if (Playback.PlaybackOpen) open.push_back(Playback.PlaybackFileName.Load());
  if (const auto database = EscapeDatabaseConnection()) open.push_back(database->Path());
  // A failed write ends the capture on the formatter's thread, under this lock.
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(1000));
  if (!lock) return std::nullopt;
  if (CsvCapture.Running()) open.push_back(CsvCapture.FileName());
  return open;
}

}  // namespace

bool FileHeldOpenByProgram(const std::string& path) {
  const auto open = FilesOpenNow();
  if (!open) return true;
  for (const std::string& held : *open) {
    std::error_code error;
    // The same file by any name: the program may hold it by a relative or a linked path.
    if (!held.empty() && std::filesystem::equivalent(path, held, error)) return true;
  }
  return false;
}

void AdminFileList::ListFolderFiles(const std::string& folder, const std::string& pattern) {
  folder_ = folder;
  pattern_ = pattern;
  names_ = MatchingFileNames(folder_, pattern_);
}

bool AdminFileList::DeleteFileBtnClick(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= names_.size()) return false;
  const DialogResult answer = AppDialogs().MessageBox("Are you sure you want to delete this file?", kCaption,
                                                      DialogButtons::YesNoCancel, DialogIcon::Warning);
  if (answer != DialogResult::Yes) return false;
  const std::optional<std::string> path = PathInFolder(folder_, names_[static_cast<std::size_t>(index)]);
  // unlink never removes a folder that took a listed file's name meanwhile.
  if (!path || FileHeldOpenByProgram(*path) || ::unlink(path->c_str()) != 0) {
    AppDialogs().MessageBox("Failed to delete the file", kCaption, DialogButtons::Ok, DialogIcon::None);
    return false;
  }
  ListFolderFiles(folder_, pattern_);
  return true;
}

}  // namespace cvx
