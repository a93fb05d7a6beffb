// The workbook imports' way into the channel map, and the query-results MAP import itself: a workbook
// saved from a query over the configuration database, one ASCB-D parameter per row, read whole before
// anything changes and put into the map under "MappedParametersMutex". Qt-free; user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/channels/Channelmap.h"
#include "platform/db/Workbook.h"

namespace cvx {

enum class MapImportMode {
  Load,    // the rows replace the map
  Append,  // the rows go after the map's entries
};

enum class MapImportResult {
  Imported,
  Cancelled,  // the question about unsaved edits was not answered to go on
  Refused,    // a workbook or a cell that cannot be read, or the map busy; the map as it was, a box shown
};

// Where the query-results import shows how far it got; TXLSProgressForm installs itself.
class XlsImportProgress {
 public:
  // Shown, the counter at 0.
  virtual void Start() = 0;
  virtual void Count(long count) = 0;
  // Hidden 3 s later.
  virtual void Finish() = 0;

 protected:
  ~XlsImportProgress() = default;
};
void SetXlsImportProgress(XlsImportProgress* progress);

// True when the map may be replaced: no unsaved edits, or the operator's answer to "Save MAP editor
// first?" (Yes saves first) lets the command go on. Append always may.
bool MayReplaceMap(MapImportMode mode);

// Numbers the entries' channels after the last entry with an assigned channel (from 0 for Load or an
// empty map; each entry takes its words, 1 for less than 2), and puts them in under the mutex (5,000 ms):
// Load clears the map and its grid first; then the decode items, the grid and MapModifiedFlag. An entry
// that would reach channel 16,385, or the table's 16,385th entry, is dropped with every one after it,
// and "Parameter display is full" follows once the mutex is free. The main window's grid is repainted.
MapImportResult InstallImportedEntries(std::vector<ChannelMapEntry> entries, MapImportMode mode);

// The rows of a query-results sheet, rows 2 to the first row whose column A is empty, each as an entry
// without its channel; progress(n) after each row with n = its row - 2. On a number cell (H to M) that
// holds no number the error names the workbook, the cell and its text, and no entry is kept.
struct QueryResultsRows {
  std::vector<ChannelMapEntry> entries;
  std::string error;
};
QueryResultsRows ReadQueryResultsSheet(const WorkbookSheet& sheet, const std::string& path,
                                       const std::function<void(long)>& progress = {});

// The File menu's "Load Query Results (XLS Format) MAP" (Load) and "Load and Append Query Results (XLS
// Format) MAP" (Append) once a workbook is picked: with unsaved edits Load first asks "Save MAP editor
// first?"; the first worksheet read whole with the progress window up, then InstallImportedEntries.
MapImportResult ImportXlsMapFile(const std::string& path, MapImportMode mode);

}  // namespace cvx
