// The File menu's MAP commands without Qt: clear the map, load a MAP file, save as in the current or the
// old layout with the exports, load or append a query-results workbook, and the reload of the MAP file
// that the receive set-up uses too. Questions, file dialogs and boxes come first, through the Dialogs
// service; the map changes afterwards under "MappedParametersMutex" (5,000 ms). User-interface thread.
#pragma once

#include <string>

#include "engine/channels/MapFile.h"
#include "ui/tree/MapEditView.h"

namespace cvx {

// "&Clear Map": after "Save MAP editor before clearing?" while edited, an empty map and grid at its top.
void NewMapFileClick(MapEditView& view);
// "Load Map": after "Save MAP editor first?" while edited, the MAP file chosen replaces the map; a file
// refused, or a map that stayed in use for the whole wait, leaves the map and CurrentMapFileName as they
// were and says why.
void LoadMapFile1Click(MapEditView& view);
// "Save Mapping &As And Generate CFG" and "Save Mapping As and Generate CFG (Old MAP Format)".
void SaveMapAsClick();
void SaveMappingOLDFORMATAsandGenerateCFG1Click();

// CurrentMapFileName loaded into the map, then the grid rebuilt in the settings' columns, both in one hold
// of "MappedParametersMutex" (NotInstalled when it was not had in time, nothing changed). A refusal
// leaves the map as it was; it and a transmit channel out of slots are returned, not shown: the caller
// may hold "MappedParametersMutex" and shows them by ShowMapLoadResult once it holds none.
[[nodiscard]] MapLoadResult ReloadMapIntoGrid(MapEditView& view);

// "Load Query Results (XLS Format) MAP" and "Load and Append Query Results (XLS Format) MAP": a workbook
// of CONFIG chosen from TSelectFileForm, then the import's command (WindowCommands.importQueryResults),
// which asks about unsaved edits before Load; the workbook becomes CurrentMapFileName once the map took
// its rows. Available while that command is installed.
bool QueryResultsCommandsAvailable();
void LoadQueryResultsXLSFormatMAP1Click(MapEditView& view);
void AppendQueryResultsXLSFormatMAP1Click(MapEditView& view);

}  // namespace cvx
