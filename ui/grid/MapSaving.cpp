/*
 * Saves the channel map and prepares the requests for the file dialogs. On Yes, the question about
 * unsaved edits runs SaveMapAs, which takes a path from the operator and passes it to
 * SaveMapFileAndExports, directly for the old layout and through the replaceable
 * SaveMapWithExports for the current one. The engine's save functions take no path, so
 * MapEditing.CurrentMapFileName is set before they run.
 */
#include "ui/grid/MapSaving.h"

#include <filesystem>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/channels/MapEditState.h"
#include "engine/channels/MapExports.h"
#include "ui/WaitCursor.h"

namespace cvx {

// The exports follow the MAP file only once it is safely written.
bool SaveMapFileAndExports(const std::string& path, MapLayout layout) {
  MapEditing.CurrentMapFileName = path;
  WaitCursor cursor;
  if (!(layout == MapLayout::Legacy ? SaveMapFileOldFormat() : SaveMapFile())) return false;
  const std::vector<std::string> notWritten = WriteMapExports(path);
  // The hourglass ends before the box, which waits for the operator.
  cursor.Restore();
  if (!notWritten.empty()) {
    AppDialogs().MessageBox(MapExportsNotWrittenText(notWritten), "Corvexanth", DialogButtons::Ok, DialogIcon::Warning);
  }
  return true;
}

// A lambda without captures converts to a plain function pointer, so another function can be put
// in its place.
bool (*SaveMapWithExports)(const std::string& path) = [](const std::string& path) {
  return SaveMapFileAndExports(path, MapLayout::Current);
};

namespace {

FileDialogRequest MapFileDialogRequest(const char* title, const char* filter, const std::filesystem::path& current) {
  FileDialogRequest request;
  request.title = title;
  request.filter = filter;
  request.filterIndex = 1;
  request.defaultExtension = "map";
  // parent_path drops the last slash, so it is put back: "/maps/a.map" opens in "/maps/", a bare
  // "a.map" in the CONFIG folder.
  request.initialFolder = current.has_parent_path() ? current.parent_path().string() + "/" : Paths.configFolder;
  return request;
}

}  // namespace

FileDialogRequest MapSaveDialogRequest(const std::string& currentMapFileName) {
  if (currentMapFileName.empty()) return MapFileDialogRequest("Save MAP File", "MAP Files|*.map|All Files|*", {});
  // "flight.txt" is proposed as "flight.map", and a name without an extension gains one.
  const std::filesystem::path proposed = std::filesystem::path(currentMapFileName).replace_extension(".map");
  FileDialogRequest request = MapFileDialogRequest("Save MAP File", "MAP Files|*.map|All Files|*", proposed);
  request.fileName = proposed.filename().string();
  return request;
}

FileDialogRequest MapOpenDialogRequest(const std::string& currentMapFileName) {
  return MapFileDialogRequest("Load MAP File Open ", "MAPFILES|*.map", currentMapFileName);
}

MapSaveOutcome SaveMapAs(MapLayout layout) {
  const auto path = AppDialogs().SaveFile(MapSaveDialogRequest(MapEditing.CurrentMapFileName));
  if (!path) return MapSaveOutcome::Cancelled;
  MapEditing.CurrentMapFileName = *path;
  // A null SaveMapWithExports counts as a failed save instead of being called.
  const bool saved = layout == MapLayout::Legacy ? SaveMapFileAndExports(*path, MapLayout::Legacy)
                                                 : SaveMapWithExports && SaveMapWithExports(*path);
  return saved ? MapSaveOutcome::Saved : MapSaveOutcome::Failed;
}

UnsavedMapAnswer AskAboutUnsavedMap(const std::string& question) {
  switch (AppDialogs().MessageBox(question, "Corvexanth", DialogButtons::YesNoCancel, DialogIcon::Question)) {
    case DialogResult::No: return UnsavedMapAnswer::Proceed;
    case DialogResult::Yes: break;
    // An answer that is neither Yes nor No stops the caller's action without a save.
    default: return UnsavedMapAnswer::Stop;
  }
  switch (SaveMapAs(MapLayout::Current)) {
    case MapSaveOutcome::Saved: return UnsavedMapAnswer::Proceed;
    case MapSaveOutcome::Cancelled: return UnsavedMapAnswer::SaveCancelled;
    case MapSaveOutcome::Failed: break;
  }
  return UnsavedMapAnswer::Stop;
}

bool OfferToSaveMapChanges(const std::string& question) {
  return AskAboutUnsavedMap(question) == UnsavedMapAnswer::Proceed;
}

}  // namespace cvx
