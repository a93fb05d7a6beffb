#include "ui/MapSaving.h"

#include <filesystem>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/MapEditState.h"
#include "engine/MapExports.h"
#include "engine/MapFile.h"

namespace cvx {

bool SaveMapFileAndExports(const std::string& path) {
  MapEditing.CurrentMapFileName = path;
  if (!SaveMapFile()) return false;
  const std::vector<std::string> notWritten = WriteMapExports(path);
  if (!notWritten.empty()) {
    AppDialogs().MessageBox(MapExportsNotWrittenText(notWritten), "Corvexanth", DialogButtons::Ok, DialogIcon::Warning);
  }
  return true;
}

bool (*SaveMapWithExports)(const std::string& path) = SaveMapFileAndExports;

FileDialogRequest MapSaveDialogRequest(const std::string& currentMapFileName) {
  FileDialogRequest request;
  request.title = "Save MAP File";
  request.filter = "MAP Files|*.map|All Files|*";
  request.filterIndex = 1;
  request.defaultExtension = "map";
  request.initialFolder = Paths.configFolder;
  if (currentMapFileName.empty()) return request;
  const std::filesystem::path proposed = std::filesystem::path(currentMapFileName).replace_extension(".map");
  if (proposed.has_parent_path()) request.initialFolder = proposed.parent_path().string() + "/";
  request.fileName = proposed.filename().string();
  return request;
}

UnsavedMapAnswer AskAboutUnsavedMap(const std::string& question) {
  switch (AppDialogs().MessageBox(question, "Corvexanth", DialogButtons::YesNoCancel, DialogIcon::Question)) {
    case DialogResult::No: return UnsavedMapAnswer::Proceed;
    case DialogResult::Yes: break;
    default: return UnsavedMapAnswer::Stop;
  }
  const auto path = AppDialogs().SaveFile(MapSaveDialogRequest(MapEditing.CurrentMapFileName));
  if (!path) return UnsavedMapAnswer::SaveCancelled;
  MapEditing.CurrentMapFileName = *path;
  const bool saved = SaveMapWithExports && SaveMapWithExports(*path);
  return saved ? UnsavedMapAnswer::Proceed : UnsavedMapAnswer::Stop;
}

bool OfferToSaveMapChanges(const std::string& question) {
  return AskAboutUnsavedMap(question) == UnsavedMapAnswer::Proceed;
}

}  // namespace cvx
