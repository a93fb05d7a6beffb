#include "ui/MapFileCommands.h"

#include <chrono>
#include <optional>

#include "engine/ChannelGrid.h"
#include "engine/Channelmap.h"
#include "engine/FolderTree.h"
#include "engine/MapEditState.h"
#include "platform/NamedMutex.h"
#include "ui/MainWindowHooks.h"
#include "ui/MapSaving.h"
#include "ui/WaitCursor.h"

namespace cvx {

namespace {

constexpr std::chrono::milliseconds kMapWait{5000};

// False when the operator cancelled or the save they asked for failed, so that no edit is lost.
bool MayReplaceMap(const char* question) {
  return !MapEditing.MapModifiedFlag || AskAboutUnsavedMap(question) != UnsavedMapAnswer::Stop;
}

void ImportQueryResults(QueryResultsImport mode, MapEditView& view) {
  const auto import = MainWindowHooks.importXlsMapFile;
  FileListPrompt* files = MainWindowHooks.selectFile;
  if (import == nullptr || files == nullptr) return;
  if (mode == QueryResultsImport::Load && !MayReplaceMap("Save MAP editor first?")) return;
  files->SetTitle("Select an EXCEL map format file from the list, and click on Select button");
  if (!files->FillFileList(Paths.configFolder, "*.xls*")) {
    AppDialogs().MessageBox("No EXCEL Map Files Found /DIZ_ADAZEZ/CONFIG directory ", "ASCB Diz Adazez",
                            DialogButtons::Ok, DialogIcon::None);
    return;
  }
  const std::optional<std::string> workbook = files->ChooseFile();
  if (!workbook) return;
  const std::string previous = MapEditing.CurrentMapFileName;
  MapEditing.CurrentMapFileName = *workbook;
  if (!import(*workbook, mode)) {
    MapEditing.CurrentMapFileName = previous;
    return;
  }
  view.ShowChannelGrid();
  if (mode == QueryResultsImport::Load) view.SetGridTopRow(1);
}

}  // namespace

void NewMapFileClick(MapEditView& view) {
  if (!MayReplaceMap("Save MAP editor before clearing?")) return;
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
  if (!MayReplaceMap("Save MAP editor first?")) return;
  const std::optional<std::string> path = AppDialogs().OpenFile(MapOpenDialogRequest(MapEditing.CurrentMapFileName));
  if (!path) return;
  const std::string previous = MapEditing.CurrentMapFileName;
  MapEditing.CurrentMapFileName = *path;
  const MapLoadResult result = ReloadMapIntoGrid(view);
  if (!result.Loaded()) MapEditing.CurrentMapFileName = previous;
  ShowMapLoadResult(result);
}

void SaveMapAsClick() { SaveMapAs(MapLayout::Current); }

void SaveMappingOLDFORMATAsandGenerateCFG1Click() { SaveMapAs(MapLayout::Legacy); }

MapLoadResult ReloadMapIntoGrid(MapEditView& view) {
  MapLoadResult result;
  {
    WaitCursor cursor;
    result = LoadMapFileQuietly();
    if (!result.Loaded()) return result;
    MutexLock lock("MappedParametersMutex", kMapWait);
    if (!lock) return {MapLoadStatus::NotInstalled};
    InitializeChannelGrid();
    SortChannelMap();
    BuildChannelGrid();
  }
  view.ShowChannelGrid();
  return result;
}

bool QueryResultsCommandsAvailable() { return MainWindowHooks.importXlsMapFile != nullptr; }

void LoadQueryResultsXLSFormatMAP1Click(MapEditView& view) { ImportQueryResults(QueryResultsImport::Load, view); }

void AppendQueryResultsXLSFormatMAP1Click(MapEditView& view) { ImportQueryResults(QueryResultsImport::Append, view); }

}  // namespace cvx
