// Gen Consume All of the receive set-up without its window, on the demo workspace: when the button acts,
// its save dialog, the run of the selected configuration with the bus offsets of the eASCB-MAX box on a
// worker thread, what the dialog shows while it goes and after, its boxes in order, and a close mid-run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/ConsumeAllGenerator.h"
#include "rxsetup/ConfigBusReaderCore.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/rxsetup/ReceiveSetupFixture.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

// What the window is told to show at each change of a run.
struct RunView {
  bool running;
  bool barVisible;
  int barPosition;
  bool buttonEnabled;
  std::size_t boxesShown;
  bool operator==(const RunView&) const = default;
};

class ConsumeAllButtonTest : public ReceiveSetupFixture {
 protected:
  ConsumeAllButtonTest() {
    core_.ShowConsumeAllRun = [this] {
      const ReceiveSetupControls& c = core_.Controls();
      views_.push_back({c.consumeAllRunning, c.ProgressBar1Visible, c.ProgressBar1Position,
                        core_.GenConsAllButtonEnabled(), dialogs_.Messages().size()});
    };
  }

  // Gen Consume All into the file, served until the run has ended.
  void Generate(const std::string& registry) {
    dialogs_.ChooseFileNext(registry);
    core_.GenConsAllButtonClick();
    ASSERT_TRUE(ui_.RunUntil([this] { return !core_.Controls().consumeAllRunning; }, 60s));
  }

  // The registry the generator itself makes of the demo's database.
  std::vector<std::uint8_t> Direct(std::int32_t configurationId, std::uint16_t bus2Base, std::uint16_t displacement) {
    TGenConsumeAllForm1 generator;
    const std::string path = Demo("direct.le_reg");
    EXPECT_EQ(generator.GenerateConsumeAllRegistry(Demo("escape_demo.db"), configurationId, nullptr, path, bus2Base,
                                                   displacement),
              0);
    return ReadFileBytes(path);
  }

  // An ESCAPE database of the builder, edited by the description, chosen in the dialog.
  void ChooseDatabase(ConfigBusReaderCore& core, const char* name, const std::string& description) {
    WriteFileText(Demo("edit.json"), description);
    ASSERT_TRUE(BuildEscapeDatabase(Demo(name), Demo("edit.json")));
    dialogs_.ChooseFileNext(Demo(name));
    core.ConfigDBSelectBtnClick();
  }

  TestUiDispatcher ui_;
  std::vector<RunView> views_;
};

TEST_F(ConsumeAllButtonTest, TheButtonActsOnlyWhileTheShownDatabasesListHasASelectedEntry) {
  Open();
  EXPECT_FALSE(core_.GenConsAllButtonEnabled()) << "the list of the settings' database was not read";
  core_.GenConsAllButtonClick();
  EXPECT_TRUE(dialogs_.FileRequests().empty());

  core_.LoadFormFromSettings(true);
  EXPECT_TRUE(core_.GenConsAllButtonEnabled());
  core_.ConfigDBConfigComboBoxChange(-1);
  EXPECT_FALSE(core_.GenConsAllButtonEnabled());
  core_.ConfigDBConfigComboBoxChange(1);
  EXPECT_TRUE(core_.GenConsAllButtonEnabled());

  // A database that does not open leaves the older list beside its own name.
  WriteFileText(Demo("notes.db"), "not a database");
  dialogs_.ChooseFileNext(Demo("notes.db"));
  core_.ConfigDBSelectBtnClick();
  ASSERT_EQ(core_.Controls().ConfigDBFile, Demo("notes.db"));
  EXPECT_FALSE(core_.Controls().ConfigDBConfigComboBox.empty());
  EXPECT_FALSE(core_.GenConsAllButtonEnabled());

  ChooseDatabase(core_, "none.db", R"({"tables": {"Configuration": []}})");
  EXPECT_TRUE(core_.Controls().ConfigDBConfigComboBox.empty());
  EXPECT_FALSE(core_.GenConsAllButtonEnabled());
  EXPECT_TRUE(views_.empty());
}

TEST_F(ConsumeAllButtonTest, ARunWritesTheSelectedConfigurationWithTheOffsetsOfTheMaxBoxThenSaysItIsComplete) {
  core_.LoadFormFromSettings(true);
  const struct {
    int index;
    bool max;
    std::uint16_t bus2Base, displacement;
  } cases[] = {{0, false, 0x3000, 0x3000}, {1, true, 0x1800, 0x3C00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    views_.clear();
    const std::size_t boxesBefore = dialogs_.Messages().size();
    core_.ConfigDBConfigComboBoxChange(c.index);
    core_.Controls().eASCBMAXCheckBox = c.max;
    Generate(Demo("consume all.le_reg"));

    const FileDialogRequest asked = dialogs_.FileRequests().back();
    EXPECT_EQ(asked.title, "Select Consume All ESCAPE Registry Filename to Save As");
    EXPECT_EQ(asked.filter, "ESCAPE Registry Files|*.le_reg|All Files|*");
    EXPECT_EQ(asked.defaultExtension, ".le_reg");
    EXPECT_EQ(asked.initialFolder, "");

    std::vector<RunView> expected = {{true, true, 0, false, boxesBefore}};
    for (int step = 0; step <= kConsumeAllSteps; ++step) expected.push_back({true, true, step, false, boxesBefore});
    expected.push_back({false, true, kConsumeAllSteps, true, boxesBefore});
    expected.push_back({false, false, 0, true, boxesBefore + 1});
    EXPECT_EQ(views_, expected);
    const ShownMessage complete = dialogs_.Messages().back();
    EXPECT_EQ(complete.text, "Consume All Registry Generation Complete.");
    EXPECT_EQ(complete.caption, "");
    EXPECT_EQ(complete.icon, DialogIcon::Information);

    const std::int32_t id = LastSettings.Configurations[c.index].ConfigurationId;
    const std::vector<std::uint8_t> written = ReadFileBytes(Demo("consume all.le_reg"));
    EXPECT_EQ(written, Direct(id, c.bus2Base, c.displacement));
    EXPECT_NE(written, Direct(id, c.max ? 0x3000 : 0x1800, c.max ? 0x3000 : 0x3C00)) << "the offsets show";
  }
}

TEST_F(ConsumeAllButtonTest, AFailedRunShowsTheGeneratorsBoxesInOrderAndKeepsTheOlderFile) {
  ChooseDatabase(core_, "unversioned.db", R"({"drop": ["dbProperty"]})");
  ASSERT_TRUE(core_.GenConsAllButtonEnabled());
  WriteFileText(Demo("kept.le_reg"), "an older registry");
  const std::size_t boxesBefore = dialogs_.Messages().size();
  Generate(Demo("kept.le_reg"));
  std::vector<ShownMessage> shown = dialogs_.Messages();
  shown.erase(shown.begin(), shown.begin() + static_cast<long>(boxesBefore));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Error running dbProperties query.");
  EXPECT_EQ(shown[1].text, "Error creating Registry Header");
  for (const ShownMessage& box : shown) EXPECT_EQ(box.icon, DialogIcon::Error);
  EXPECT_EQ(views_.back(), (RunView{false, false, 0, true, boxesBefore + 2}));
  EXPECT_EQ(ReadFileText(Demo("kept.le_reg")), "an older registry");

  // No name chosen: no run.
  views_.clear();
  dialogs_.ChooseFileNext(std::nullopt);
  core_.GenConsAllButtonClick();
  EXPECT_TRUE(views_.empty());
  EXPECT_FALSE(core_.Controls().consumeAllRunning);
}

// The program's close takes the dialog's core with it: the run, of a configuration large enough to be
// still going, stops before its next step, and nothing of it reaches a window or a box afterwards.
TEST_F(ConsumeAllButtonTest, ACloseMidRunStopsTheRunAndShowsNothing) {
  auto closing = std::make_unique<ConfigBusReaderCore>(main_);
  ChooseDatabase(*closing, "large.db", R"({"base": "generated", "generate": {"parameters": 4000}})");
  ASSERT_TRUE(closing->GenConsAllButtonEnabled());
  int shown = 0;
  closing->ShowConsumeAllRun = [&shown] { ++shown; };
  const std::size_t boxesBefore = dialogs_.Messages().size();
  dialogs_.ChooseFileNext(Demo("closed.le_reg"));
  closing->GenConsAllButtonClick();
  ASSERT_TRUE(closing->Controls().consumeAllRunning);
  const int shownAtClose = shown;
  closing.reset();
  ui_.RunFor(50ms);
  EXPECT_EQ(shown, shownAtClose);
  EXPECT_EQ(dialogs_.Messages().size(), boxesBefore);
  EXPECT_FALSE(std::filesystem::exists(Demo("closed.le_reg")));
}

}  // namespace
}  // namespace cvx::testing
