// The File menu's MAP commands: the question about unsaved edits before Clear and Load with every
// answer, Load Map's dialog and refusals, the reload the receive set-up uses while it holds the mutex,
// Save As in both layouts with its exports, and the query-results commands on their import hook.

#include "ui/grid/MapFileCommands.h"

#include <filesystem>

#include "engine/FolderTree.h"
#include "engine/channels/MapExports.h"
#include "platform/NamedMutex.h"
#include "tests/support/MutexHeldElsewhere.h"
#include "tests/ui/BoxProbeDialogs.h"
#include "tests/ui/MapEditFixture.h"
#include "tests/ui/MapSaveRecorder.h"
#include "ui/MainFormAccess.h"
#include "ui/grid/MapSaving.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

class MapFileCommandsTest : public MapEditTest {
 protected:
  MapFileCommandsTest() : realSave_(SaveMapWithExports) { MapSaveRecorder::Reset(); }
  ~MapFileCommandsTest() override { SaveMapWithExports = realSave_; }

  // A MAP file of entries "E0" at 3 and "E1" at 4, saved by the engine; the map is empty afterwards.
  std::string SavedMap(const std::string& name) {
    const std::string path = Paths.configFolder + name;
    MapOf({{3, 1}, {4, 1}});
    MapEditing.CurrentMapFileName = path;
    EXPECT_TRUE(SaveMapFile());
    ClearChannelMap();
    BuildChannelGrid();
    MapEditing = MapEditingState{};
    return path;
  }

  bool (*const realSave_)(const std::string&);
};

struct QuestionCase {
  const char* what;
  bool edited;
  std::optional<DialogResult> answer;
  std::optional<std::string> savePath;
  bool saveSucceeds;
  bool goesOn;
  std::size_t saves;
};

const QuestionCase kQuestionCases[] = {
    {"not edited", false, std::nullopt, std::nullopt, true, true, 0},
    {"Cancel", true, DialogResult::Cancel, std::nullopt, true, false, 0},
    {"No", true, DialogResult::No, std::nullopt, true, true, 0},
    {"Yes, save dialog cancelled", true, DialogResult::Yes, std::nullopt, true, true, 0},
    {"Yes, saved", true, DialogResult::Yes, "/tmp/kept.map", true, true, 1},
    {"Yes, save failed", true, DialogResult::Yes, "/tmp/kept.map", false, false, 1},
};

void Script(ScriptedDialogs& dialogs, const QuestionCase& c) {
  if (c.answer) dialogs.AnswerNext(*c.answer);
  if (c.answer == DialogResult::Yes) dialogs.ChooseFileNext(c.savePath);
}

TEST_F(MapFileCommandsTest, ClearAsksAboutEditsAndGoesOnUnlessCancelledOrTheSaveFailed) {
  SaveMapWithExports = MapSaveRecorder::Save;
  for (const QuestionCase& c : kQuestionCases) {
    SCOPED_TRACE(c.what);
    MapOf({{0, 1}, {1, 2}});
    MapEditing.MapModifiedFlag = c.edited;
    MapSaveRecorder::savedTo.clear();
    MapSaveRecorder::succeeds = c.saveSucceeds;
    view_.topRows.clear();
    const std::size_t before = dialogs_.Messages().size();
    Script(dialogs_, c);
    NewMapFileClick(view_);
    const auto messages = dialogs_.Messages();
    ASSERT_EQ(messages.size(), before + (c.edited ? 1 : 0));
    if (c.edited) {
      EXPECT_EQ(messages.back().text, "Save MAP editor before clearing?");
      EXPECT_EQ(messages.back().caption, "Corvexanth");
      EXPECT_EQ(messages.back().buttons, DialogButtons::YesNoCancel);
    }
    EXPECT_EQ(MapSaveRecorder::savedTo.size(), c.saves);
    EXPECT_EQ(ChannelMap.Count(), c.goesOn ? 0 : 2);
    EXPECT_EQ(ChannelGrid.EntryOfRow(1), c.goesOn ? -1 : 0);
    EXPECT_EQ(view_.topRows, c.goesOn ? std::vector<int>{1} : std::vector<int>{});
    if (c.goesOn) {
      EXPECT_FALSE(MapEditing.MapModifiedFlag) << "an empty map has nothing to lose";
    }
  }
}

TEST_F(MapFileCommandsTest, LoadMapAsksAboutEditsThenReplacesTheMapWithTheFileChosen) {
  SaveMapWithExports = MapSaveRecorder::Save;
  const std::string path = SavedMap("other.map");
  for (const QuestionCase& c : kQuestionCases) {
    SCOPED_TRACE(c.what);
    MapOf({{0, 1}, {1, 2}, {3, 1}});
    MapEditing.MapModifiedFlag = c.edited;
    MapEditing.CurrentMapFileName = folder_.Root() + "/maps/flight.map";
    MapSaveRecorder::savedTo.clear();
    MapSaveRecorder::succeeds = c.saveSucceeds;
    Script(dialogs_, c);
    if (c.goesOn) dialogs_.ChooseFileNext(path);
    const std::size_t requests = dialogs_.FileRequests().size();
    LoadMapFile1Click(view_);
    EXPECT_EQ(MapSaveRecorder::savedTo.size(), c.saves);
    const std::vector<std::string> loaded = {"E0@3", "E1@4"};
    const std::vector<std::string> kept = {"E0@0", "E1@1", "E2@3"};
    EXPECT_EQ(Channels(), c.goesOn ? loaded : kept);
    const std::size_t saveDialogs = c.answer == DialogResult::Yes ? 1 : 0;
    ASSERT_EQ(dialogs_.FileRequests().size(), requests + saveDialogs + (c.goesOn ? 1 : 0));
    if (!c.goesOn) continue;
    EXPECT_EQ(MapEditing.CurrentMapFileName, path);
    EXPECT_FALSE(MapEditing.MapModifiedFlag);
    EXPECT_EQ(ChannelGrid.ChannelOfRow(2), 4u);
    const auto request = dialogs_.FileRequests().back();
    EXPECT_EQ(request.title, "Load MAP File Open ");
    EXPECT_EQ(request.filter, "MAPFILES|*.map");
    EXPECT_EQ(request.defaultExtension, "map");
    // The saved file's folder when the question saved, else the folder of the map in use.
    EXPECT_EQ(request.initialFolder, c.saves == 1 ? "/tmp/" : folder_.Root() + "/maps/");
  }
}

TEST_F(MapFileCommandsTest, ARefusedMapFileLeavesMapAndNameAsTheyWereAndIsShownWithNoMutexHeld) {
  // Whether "MappedParametersMutex" was held (by any thread) as each box came.
  std::vector<bool> heldAtBox;
  BoxProbeDialogs probe(dialogs_, [&heldAtBox] {
    heldAtBox.push_back(!MutexFreeForOthers("MappedParametersMutex"));
  });
  const std::string bad = Paths.configFolder + "notes.map";
  WriteFileText(bad, "not a map");
  MapOf({{0, 1}, {1, 2}});
  MapEditing.MapModifiedFlag = true;
  MapEditing.CurrentMapFileName = Paths.configFolder + "flight.map";
  dialogs_.AnswerNext(DialogResult::No);
  dialogs_.ChooseFileNext(bad);
  LoadMapFile1Click(view_);
  dialogs_.AnswerNext(DialogResult::No);
  dialogs_.ChooseFileNext(Paths.configFolder + "missing.map");
  LoadMapFile1Click(view_);

  EXPECT_EQ(Channels(), (std::vector<std::string>{"E0@0", "E1@1"}));
  EXPECT_EQ(MapEditing.CurrentMapFileName, Paths.configFolder + "flight.map");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  const auto messages = dialogs_.Messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[1].text, "Unable to Determine MAP File Format");
  EXPECT_EQ(messages[3].text, "Failed to open Mapping file");
  EXPECT_EQ(heldAtBox, (std::vector<bool>{false, false, false, false}));
}

// The transmit-word peer of the channel map, which a load asks while it installs the map's entries: there
// it tells whether another thread, a display pass, could take "MappedParametersMutex" once the install's
// own hold of it ends. Transmits nothing.
class HoldProbe final : public Arinc429TxWords {
 public:
  double TxMasterRate(std::uint32_t, std::uint32_t) const override {
    NamedMutex& mutex = NamedMutex::Get("MappedParametersMutex");
    mutex.Unlock();
    freeAfterInstall.push_back(MutexFreeForOthers("MappedParametersMutex"));
    EXPECT_TRUE(mutex.TryLockFor(0ms));
    return 0.0;
  }
  std::optional<std::uint32_t> DefineArinc429TxWord(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                                    std::uint8_t) override {
    return std::nullopt;
  }
  void RestartTxSlots(std::uint8_t, std::uint32_t) override {}

  mutable std::vector<bool> freeAfterInstall;
};

TEST_F(MapFileCommandsTest, LoadMapInstallsTheEntriesAndRebuildsTheGridInOneHoldOfTheMutex) {
  ClearChannelMap();
  ChannelMapEntry transmit = DefaultChannelMapEntry();
  SetFixedText(transmit.Name, "TX");
  transmit.SourceKind = 100;
  transmit.Key[1] = 17;
  transmit.Key[2] = 4;
  transmit.Key[3] = 0301;
  transmit.ChannelNumber = 2;
  transmit.SizeInWords = 1;
  ChannelMap.Append(transmit, 0);
  const std::string path = Paths.configFolder + "transmit.map";
  MapEditing.CurrentMapFileName = path;
  ASSERT_TRUE(SaveMapFile());
  MapOf({{0, 1}, {1, 1}});
  MapEditing = MapEditingState{};
  HoldProbe probe;
  ChannelMapPeers.arinc429 = &probe;
  dialogs_.ChooseFileNext(path);
  LoadMapFile1Click(view_);
  EXPECT_EQ(Channels(), std::vector<std::string>{"TX@2"});
  EXPECT_EQ(ChannelGrid.ChannelOfRow(1), 2u);
  EXPECT_EQ(probe.freeAfterInstall, std::vector<bool>{false}) << "no display pass between the entries and the grid";

  // A map that stays busy: nothing changes, and the operator is told.
  MapOf({{0, 1}, {1, 1}});
  MapEditing = MapEditingState{};
  MapEditing.CurrentMapFileName = Paths.configFolder + "flight.map";
  MutexHeldElsewhere busy;
  busy.Hold("MappedParametersMutex");
  dialogs_.ChooseFileNext(path);
  LoadMapFile1Click(view_);
  busy.Release();
  EXPECT_EQ(Channels(), (std::vector<std::string>{"E0@0", "E1@1"}));
  EXPECT_EQ(MapEditing.CurrentMapFileName, Paths.configFolder + "flight.map");
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "The channel map is in use; the MAP file was not loaded.");
}

TEST_F(MapFileCommandsTest, TheReloadUnderTheCallersMutexReturnsItsRefusalAndRebuildsTheGridWhenItLoads) {
  const std::string good = SavedMap("good.map");
  MapOf({{0, 1}});
  MutexLock held("MappedParametersMutex", 0ms);
  ASSERT_TRUE(held);
  MapEditing.CurrentMapFileName = Paths.configFolder + "missing.map";
  EXPECT_EQ(ReloadMapIntoGrid(view_).status, MapLoadStatus::CannotOpen);
  EXPECT_EQ(Channels(), std::vector<std::string>{"E0@0"});
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_EQ(view_.shown, 0);

  MapEditing.CurrentMapFileName = good;
  EXPECT_TRUE(ReloadMapIntoGrid(view_).Loaded());
  EXPECT_EQ(Channels(), (std::vector<std::string>{"E0@3", "E1@4"}));
  EXPECT_EQ(ChannelGrid.EntryOfRow(2), 1);
  EXPECT_EQ(ChannelGrid.ChannelOfRow(3), 5u);
  EXPECT_EQ(view_.shown, 1);
}

TEST_F(MapFileCommandsTest, SaveAsWritesEitherLayoutWithItsExportsAndLoadsBack) {
  const struct {
    const char* name;
    void (*command)();
    std::size_t recordBytes;
  } layouts[] = {
      {"current.map", SaveMapAsClick, 496},
      {"legacy.map", SaveMappingOLDFORMATAsandGenerateCFG1Click, 488},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    MapOf({{3, 1}, {4, 2}});
    MapEditing.MapModifiedFlag = true;
    MapEditing.CurrentMapFileName = Paths.configFolder + "query.xlsx";
    const std::string path = Paths.configFolder + layout.name;
    dialogs_.ChooseFileNext(path);
    layout.command();

    const auto request = dialogs_.FileRequests().back();
    EXPECT_EQ(request.title, "Save MAP File");
    EXPECT_EQ(request.fileName, "query.map");
    EXPECT_EQ(request.filter, "MAP Files|*.map|All Files|*");
    EXPECT_EQ(MapEditing.CurrentMapFileName, path);
    EXPECT_FALSE(MapEditing.MapModifiedFlag);
    EXPECT_EQ(ReadFileBytes(path).size(), 8 + 2 * layout.recordBytes);
    const MapExportPaths exports = ExportPathsFor(path);
    for (const std::string& file : {exports.listing, exports.zebConfig, exports.zebText, exports.abcConfig, exports.abcText}) {
      EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    ClearChannelMap();
    ASSERT_TRUE(ReloadMapIntoGrid(view_).Loaded());
    EXPECT_EQ(Channels(), (std::vector<std::string>{"E0@3", "E1@4"}));
  }
  EXPECT_TRUE(dialogs_.Messages().empty());

  // A cancelled dialog changes nothing, the name included.
  MapEditing.MapModifiedFlag = true;
  const std::string current = MapEditing.CurrentMapFileName;
  SaveMapAsClick();
  EXPECT_EQ(MapEditing.CurrentMapFileName, current);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
}

TEST_F(MapFileCommandsTest, AMapSavedAsCsvIsNotOverwrittenByItsListingWhichIsNamedAsNotWritten) {
  MapOf({{3, 1}, {4, 2}});
  const std::string path = Paths.configFolder + "x.csv";
  dialogs_.ChooseFileNext(path);
  SaveMapAsClick();
  const auto messages = dialogs_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "The MAP file was saved, but these files made from it could not be written:\n" + path);
  EXPECT_EQ(messages[0].icon, DialogIcon::Warning);
  EXPECT_TRUE(std::filesystem::exists(Paths.configFolder + "x.cfg"));
  ClearChannelMap();
  ASSERT_TRUE(ReloadMapIntoGrid(view_).Loaded());
  EXPECT_EQ(Channels(), (std::vector<std::string>{"E0@3", "E1@4"}));
}

class ScriptedFileList final : public FileListPrompt {
 public:
  void SetTitle(const std::string& text) override { title = text; }
  bool FillFileList(const std::string& in, const std::string& with) override {
    folder = in;
    pattern = with;
    return !files.empty();
  }
  std::optional<std::string> ChooseFile() override {
    ++shown;
    return choice;
  }
  std::string title, folder, pattern;
  std::vector<std::string> files;
  std::optional<std::string> choice;
  int shown = 0;
};

struct ImportCall {
  std::string path;
  bool append;
};
std::vector<ImportCall> imports;
bool importSucceeds = true;

bool RecordingImport(const std::string& path, bool append) {
  imports.push_back({path, append});
  return importSucceeds;
}

TEST_F(MapFileCommandsTest, TheQueryResultsCommandsListTheConfigWorkbooksAndHandTheChoiceToTheImport) {
  ScriptedFileList list;
  WindowCommands.selectFile = &list;
  imports.clear();
  importSucceeds = true;
  EXPECT_FALSE(QueryResultsCommandsAvailable());
  LoadQueryResultsXLSFormatMAP1Click(view_);
  EXPECT_EQ(list.shown, 0);
  WindowCommands.importQueryResults = RecordingImport;
  ASSERT_TRUE(QueryResultsCommandsAvailable());

  LoadQueryResultsXLSFormatMAP1Click(view_);
  EXPECT_EQ(list.title, "Select an EXCEL map format file from the list, and click on Select button");
  EXPECT_EQ(list.folder, Paths.configFolder);
  EXPECT_EQ(list.pattern, "*.xls*");
  const auto messages = dialogs_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "No EXCEL Map Files Found /DIZ_ADAZEZ/CONFIG directory ");
  EXPECT_EQ(messages[0].caption, "ASCB Diz Adazez");
  EXPECT_EQ(messages[0].icon, DialogIcon::None);
  EXPECT_TRUE(imports.empty());

  list.files = {"query.xlsx"};
  list.choice = Paths.configFolder + "query.xlsx";
  MapEditing.CurrentMapFileName = Paths.configFolder + "flight.map";
  LoadQueryResultsXLSFormatMAP1Click(view_);
  AppendQueryResultsXLSFormatMAP1Click(view_);
  ASSERT_EQ(imports.size(), 2u);
  EXPECT_EQ(imports[0].path, Paths.configFolder + "query.xlsx");
  EXPECT_FALSE(imports[0].append);
  EXPECT_TRUE(imports[1].append);
  EXPECT_EQ(MapEditing.CurrentMapFileName, Paths.configFolder + "query.xlsx");
  EXPECT_EQ(view_.topRows, std::vector<int>{1}) << "only Load shows the grid from its top";
  EXPECT_EQ(view_.shown, 2);

  // A workbook refused (or an edited map kept) leaves the MAP file in use.
  importSucceeds = false;
  MapEditing.CurrentMapFileName = Paths.configFolder + "flight.map";
  LoadQueryResultsXLSFormatMAP1Click(view_);
  EXPECT_EQ(MapEditing.CurrentMapFileName, Paths.configFolder + "flight.map");
  list.choice.reset();
  AppendQueryResultsXLSFormatMAP1Click(view_);
  EXPECT_EQ(imports.size(), 3u) << "no workbook chosen";
  EXPECT_EQ(dialogs_.Messages().size(), 1u);
  WindowCommands.importQueryResults = nullptr;
}

}  // namespace
}  // namespace cvx::testing
