// What the workbook-import tests share: a fresh base folder, settings and an empty channel map and grid,
// scripted boxes that note whether "MappedParametersMutex" was free while each was up, a recording
// progress display, and workbooks from the builders (tests/fixtures/escape_workbooks.py from an ESCAPE
// database, tools/fixtures/fdr_workbook.py for a sheet written out row by row).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "dbtools/XlsMapImport.h"
#include "engine/LastSettings.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "tests/arinc/FdrWorkbookFixture.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/MutexHeldElsewhere.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

// The scripted boxes, each noting whether the map's mutex was free while it was up.
class MutexWatchingDialogs final : public Dialogs {
 public:
  MutexWatchingDialogs() { SetAppDialogs(this); }
  ~MutexWatchingDialogs() override { SetAppDialogs(nullptr); }

  DialogResult MessageBox(const std::string& text, const std::string& caption, DialogButtons buttons,
                          DialogIcon icon) override {
    mutexFreeAtEveryBox = mutexFreeAtEveryBox && MutexFreeForOthers("MappedParametersMutex");
    return script.MessageBox(text, caption, buttons, icon);
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    return script.InputQuery(caption, prompt, value);
  }
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override { return script.OpenFile(request); }
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override { return script.SaveFile(request); }

  std::vector<ShownMessage> Messages() const { return script.Messages(); }

  bool mutexFreeAtEveryBox = true;
  // Made before this one installs itself, so this one answers and passes each call on.
  ScriptedDialogs script;
};

class RecordingImportProgress final : public XlsImportProgress {
 public:
  RecordingImportProgress() { SetXlsImportProgress(this); }
  ~RecordingImportProgress() { SetXlsImportProgress(nullptr); }
  void Start() override { events.push_back("start"); }
  void Count(long count) override {
    counts.push_back(count);
    mutexFreeWhileCounting = mutexFreeWhileCounting && MutexFreeForOthers("MappedParametersMutex");
  }
  void Finish() override { events.push_back("finish"); }

  std::vector<std::string> events;
  std::vector<long> counts;
  bool mutexFreeWhileCounting = true;
};

// Settings at their defaults, no unsaved edits, an empty map and grid.
inline void FreshChannelMap() {
  LastSettings = DefaultLastSettings();
  UpdateGridColumnNumbers();
  MapEditing = MapEditingState{};
  ClearChannelMap();
  ChannelGrid.Reset(ChannelMap);
}

// A workbook of one configuration of an ESCAPE database in SQLite: kind "query-results" or "ehm".
inline bool BuildEscapeWorkbook(const std::string& kind, const std::string& database, int configuration,
                                const std::string& path) {
  ChildProcess builder({kPython, SourcePath("tests/fixtures/escape_workbooks.py"), kind, database,
                        std::to_string(configuration), path});
  int status = -1;
  return builder.Started() && builder.WaitExit(std::chrono::seconds(60), &status) && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class MapImportTest : public ::testing::Test {
 protected:
  MapImportTest() : savedSettings_(LastSettings) { FreshChannelMap(); }
  ~MapImportTest() override {
    FreshChannelMap();
    LastSettings = savedSettings_;
  }

  // A workbook from an ESCAPE database: "query-results" or "ehm".
  std::string EscapeWorkbook(const std::string& kind, const std::string& database, int configuration,
                             const std::string& name) {
    const std::string path = folder_.Root() + "/" + name;
    EXPECT_TRUE(BuildEscapeWorkbook(kind, database, configuration, path)) << kind << " " << database;
    return path;
  }
  // A query-results workbook of the rows given as JSON objects of column letters ({"A": 34, "R": "ALT"}).
  std::string QueryResultsWorkbook(const std::string& rowsJson, const std::string& name) {
    const std::string path = folder_.Root() + "/" + name;
    std::string columns;
    for (char c = 'A'; c <= 'Y'; ++c) columns += std::string(columns.empty() ? "" : ", ") + "\"" + c + "\"";
    EXPECT_TRUE(BuildFdrWorkbook(R"({"sheets": [{"name": "Query1", "columns": [)" + columns + R"(], "rows": [)" +
                                     rowsJson + "]}]}",
                                 path))
        << name;
    return path;
  }
  static std::vector<ChannelMapEntry> MapEntries() {
    return std::vector<ChannelMapEntry>(&ChannelMap.Entry(0), &ChannelMap.Entry(0) + ChannelMap.Count());
  }
  static bool SameEntries(const std::vector<ChannelMapEntry>& a, const std::vector<ChannelMapEntry>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ChannelMapEntry)) == 0;
  }

  TempBaseFolder folder_;
  MutexWatchingDialogs dialogs_;
  RecordingImportProgress progress_;

 private:
  LastSettingsRecord savedSettings_;
};

}  // namespace cvx::testing
