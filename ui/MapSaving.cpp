#include "ui/MapSaving.h"

#include <filesystem>

#include "engine/FolderTree.h"
#include "engine/MapEditState.h"

namespace cvx {

bool (*SaveMapWithExports)(const std::string& path) = nullptr;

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

bool OfferToSaveMapChanges(const std::string& question) {
  switch (AppDialogs().MessageBox(question, "Corvexanth", DialogButtons::YesNoCancel, DialogIcon::Question)) {
    case DialogResult::No: return true;
    case DialogResult::Yes: break;
    default: return false;
  }
  const auto path = AppDialogs().SaveFile(MapSaveDialogRequest(MapEditing.CurrentMapFileName));
  if (!path) return false;
  MapEditing.CurrentMapFileName = *path;
  return SaveMapWithExports && SaveMapWithExports(*path);
}

}  // namespace cvx
