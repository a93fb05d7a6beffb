#include "ui/grid/MapFileCommands.h"

#include <chrono>
#include <optional>

#include "engine/FolderTree.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "ui/MainFormAccess.h"
#include "ui/WaitCursor.h"
#include "ui/grid/MapSaving.h"

namespace cvx {

namespace {

constexpr std::chrono::milliseconds kMapWait{5000};
constexpr const char* kMapInUseText = "The channel map is in use; the MAP file was not loaded.";

// False when the operator cancelled or the save they asked for failed, so that no edit is lost.
bool MayDropEdits(const char* question) {
  return !MapEditing.MapModifiedFlag || AskAboutUnsavedMap(question) != UnsavedMapAnswer::Stop;
}

// The import asks about unsaved edits itself before Load replaces the map.
void ImportQueryResults(bool append, MapEditView& view) {
  const auto import = WindowCommands.importQueryResults;
  FileListPrompt* files = WindowCommands.selectFile;
  if (import == nullptr || files == nullptr) return;
  files->SetTitle("Select an EXCEL map format file from the list, and click on Select button");
  if (!files->FillFileList(Paths.configFolder, "*.xls*")) {
    AppDialogs().MessageBox("No EXCEL Map Files Found /DIZ_ADAZEZ/CONFIG directory ", "ASCB Diz Adazez",
                            DialogButtons::Ok, DialogIcon::None);
    return;
  }
  const std::optional<std::string> workbook = files->ChooseFile();
  // A workbook refused, or an edited map kept, leaves the map file in use as it was.
  if (!workbook || !import(*workbook, append)) return;
  MapEditing.CurrentMapFileName = *workbook;
  view.ShowChannelGrid();
  if (!append) view.SetGridTopRow(1);
}

}  // namespace

void NewMapFileClick(MapEditView& view) {
  if (!MayDropEdits("Save MAP editor before clearing?")) return;
  {
    MutexLock lock("MappedParametersMutex", kMapWait);
    if (!lock) return;
    InitializeChannelGrid();
    ClearChannelMap();
    BuildChannelGrid();
    // An empty map holds nothing to lose.
    MapEditing.MapModifiedFlag = false;
  }
  view.ShowChannelGrid();
  view.SetGridTopRow(1);
}

void LoadMapFile1Click(MapEditView& view) {
  if (!MayDropEdits("Save MAP editor first?")) return;
  const std::optional<std::string> path = AppDialogs().OpenFile(MapOpenDialogRequest(MapEditing.CurrentMapFileName));
  if (!path) return;
  const std::string previous = MapEditing.CurrentMapFileName;
  MapEditing.CurrentMapFileName = *path;
  const MapLoadResult result = ReloadMapIntoGrid(view);
  if (!result.Loaded()) MapEditing.CurrentMapFileName = previous;
  if (result.status == MapLoadStatus::NotInstalled) ShowError(kMapInUseText, "Corvexanth");
  ShowMapLoadResult(result);
}

void SaveMapAsClick() { SaveMapAs(MapLayout::Current); }

void SaveMappingOLDFORMATAsandGenerateCFG1Click() { SaveMapAs(MapLayout::Legacy); }

MapLoadResult ReloadMapIntoGrid(MapEditView& view) {
  MapLoadResult result;
  {
    WaitCursor cursor;
    // One hold for the entries and the grid: a display pass between them would write the rows of the
    // old grid from the new entries.
    MutexLock lock("MappedParametersMutex", kMapWait);
    if (!lock) return {MapLoadStatus::NotInstalled};
    result = LoadMapFileQuietly();
    if (!result.Loaded()) return result;
    InitializeChannelGrid();
    SortChannelMap();
    BuildChannelGrid();
  }
  view.ShowChannelGrid();
  return result;
}

bool QueryResultsCommandsAvailable() { return WindowCommands.importQueryResults != nullptr; }

void LoadQueryResultsXLSFormatMAP1Click(MapEditView& view) { ImportQueryResults(false, view); }

void AppendQueryResultsXLSFormatMAP1Click(MapEditView& view) { ImportQueryResults(true, view); }

}  // namespace cvx
