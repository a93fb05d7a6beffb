// The A/B/C definition loader without its window: a chosen file fills the grid, shows the bar while it is
// parsed and is stored as the definition path; a refused file and a cancelled dialog leave the definition,
// the grid, the path and the settings file as they were.
#include "ui/tree/AscbAbcCsvLoaderLogic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "platform/ByteRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the record's raw memory, so a comparison with the settings file covers all its fields at
// once, including those no test names.
Bytes SettingsRecordBytes() {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&LastSettings);
  return Bytes(bytes, bytes + sizeof LastSettings);
}

// AbcDefinitions and LastSettings outlive a single test, so the fixture resets the first and
// reloads the second for each test. Load drives the loader through a scripted dialog, and
// progress_ collects what the loader reported on the way.
class AscbAbcCsvLoaderLogicTest : public ::testing::Test {
 protected:
  AscbAbcCsvLoaderLogicTest() {
    AbcDefinitions.Clear();
    // Runs in the constructor's body, when folder_ already exists, so the settings are read with
    // the temporary base folder in place.
    LoadLastSettings();
    // Each change appends a copy of the progress, which lets a test compare the whole sequence
    // after the load, when the bar is already hidden again.
    loader_.SetChangedHook([this] { progress_.push_back(loader_.Progress()); });
  }
  ~AscbAbcCsvLoaderLogicTest() override { AbcDefinitions.Clear(); }

  // The answer is queued before the click because the click asks for the file at once. An empty
  // optional plays a cancelled dialog; an empty string plays one that returns no name.
  void Load(std::optional<std::string> choice) {
    dialogs_.ChooseFileNext(std::move(choice));
    loader_.LoadCSVButtonClick();
  }
  std::vector<std::string> Row(int row) const {
    std::vector<std::string> cells;
    for (int column = 0; column < kAbcGridColumns; ++column) cells.push_back(loader_.CellText(row, column));
    return cells;
  }

  // Declared first so that it is built before the dialogs and the loader and destroyed after them.
  TempBaseFolder folder_;
  ScriptedDialogs dialogs_;
  AscbAbcCsvLoaderLogic loader_;
  std::vector<AbcLoaderProgress> progress_;
  const std::string fixture_ = SourcePath("tests/e2e/abc_live/definition.csv");
};

TEST_F(AscbAbcCsvLoaderLogicTest, AChosenFileFillsTheGridUnderTheBarAndBecomesTheStoredPath) {
  Load(fixture_);

  ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
  EXPECT_EQ(dialogs_.FileRequests()[0].title, "Load ASCB ABC Definition File");
  EXPECT_EQ(dialogs_.FileRequests()[0].initialFolder, Paths.configFolder);
  EXPECT_TRUE(dialogs_.Messages().empty());
  ASSERT_NE(AbcDefinitions.Current(), nullptr);
  // The grid shows the same definition object that the rest of the program sees, not merely an
  // equal one.
  EXPECT_EQ(loader_.Shown(), AbcDefinitions.Current());
  // The bar and the box show while the file is parsed, the bar full once its 21 lines are in.
  EXPECT_EQ(progress_, (std::vector<AbcLoaderProgress>{{true, 0, 0}, {true, 21, 21}, {}}));

  EXPECT_EQ(Row(0), (std::vector<std::string>{"CHAN", "Keywword", "Param1", "Param2", "Param3", "Param4", "Param5",
                                              "Param6", "Param7", "Param8", "Param9", "Param10", "Param11",
                                              "Param12", "Param13"}));
  // Comments and blank lines take no row; a line's empty fields stay empty, cells past them hold a blank.
  EXPECT_EQ(Row(3), (std::vector<std::string>{"3", "MESSAGE", "SYNC_L", "", "", "10", "", "", "", "", "8", " ", " ",
                                              " ", " "}));
  EXPECT_EQ(loader_.CellText(1, 1), "FRAME");
  // Row 15 is the last with data and row 16 is blank, so 6 of the file's 21 lines are comments or
  // blank lines that take no row.
  EXPECT_EQ(loader_.CellText(15, 2), "MODE");
  EXPECT_EQ(loader_.CellText(16, 1), " ");
  // The far corner of the grid must answer with a blank like other unused cells, though the
  // definition ends long before it.
  EXPECT_EQ(loader_.CellText(kAbcGridRows - 1, kAbcGridColumns - 1), " ");

  EXPECT_EQ(FixedText(LastSettings.AbcDefinitionPath), fixture_);
  // The file matches the record in memory right after the load, so loading itself saves the
  // settings.
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), SettingsRecordBytes());
}

TEST_F(AscbAbcCsvLoaderLogicTest, ARefusedFileOrACancelKeepsTheDefinitionTheGridAndThePath) {
  // A good load comes first, so that there is a definition, a grid and a path that the failed
  // attempts could damage.
  Load(fixture_);
  const auto before = AbcDefinitions.Current();
  const Bytes settings = ReadFileBytes(Paths.settingsFile);
  const std::string refused = folder_.Root() + "/bad.csv";
  // The second line has x in Param4, where the fixture's SYNC_L line has 10. The fault comes after
  // a line of the usual form, so a loader that kept the part already read would be caught.
  WriteFileText(refused, "BUS,LEFT SIDE,0\nMESSAGE,X,,,x\n");

  // boxes is the number of message boxes the attempt adds, and progress is the full list of states
  // it reports.
  struct Case {
    const char* name;
    std::optional<std::string> choice;
    std::size_t boxes;
    std::vector<AbcLoaderProgress> progress;
  };
  // A refused or missing file shows the bar at zero and then hides it, without the full state a
  // good load reports. With no file chosen nothing starts, so there is no progress and no box.
  const Case cases[] = {
      {"refused", refused, 1, {{true, 0, 0}, {}}},
      {"missing", folder_.Root() + "/none.csv", 1, {{true, 0, 0}, {}}},
      {"cancelled", std::nullopt, 0, {}},
      {"nothing chosen", std::string(), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The messages pile up over the cases, so each case is measured from the count before it: 0,
    // 1, 2 and 2.
    const std::size_t boxes = dialogs_.Messages().size();
    progress_.clear();
    Load(c.choice);
    EXPECT_EQ(dialogs_.Messages().size(), boxes + c.boxes);
    EXPECT_EQ(progress_, c.progress);
    EXPECT_EQ(AbcDefinitions.Current(), before);
    EXPECT_EQ(loader_.Shown(), before);
    EXPECT_EQ(loader_.CellText(3, 2), "SYNC_L");
    EXPECT_EQ(FixedText(LastSettings.AbcDefinitionPath), fixture_);
    EXPECT_EQ(ReadFileBytes(Paths.settingsFile), settings);
  }
  // The last box belongs to the "missing" case, as the two cases after it add none.
  EXPECT_EQ(dialogs_.Messages().back().caption, "Corvexanth");
}

TEST_F(AscbAbcCsvLoaderLogicTest, WithNoDefinitionTheGridShowsItsTitlesAndBlanks) {
  // A cancel with nothing loaded must not create a definition; the grid is then asked to show the
  // current one, which is null.
  Load(std::nullopt);
  loader_.ShowCurrentDefinition();
  EXPECT_EQ(loader_.Shown(), nullptr);
  EXPECT_EQ(loader_.CellText(0, 1), "Keywword");
  // The row number in column 0 comes with a definition's line, so without a definition even this
  // column is blank.
  EXPECT_EQ(loader_.CellText(1, 0), " ");
  EXPECT_EQ(loader_.CellText(1, 1), " ");
  EXPECT_TRUE(FixedText(LastSettings.AbcDefinitionPath).empty());
}

}  // namespace
}  // namespace cvx::testing
