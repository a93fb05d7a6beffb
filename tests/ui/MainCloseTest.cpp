#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "tests/ui/MapSaveRecorder.h"
#include "tests/ui/ProgramFixture.h"

namespace cvx::testing {
namespace {

class MainCloseTest : public ProgramFixture {
 protected:
  MainCloseTest() {
    MapSaveRecorder::Reset();
    SaveMapWithExports = MapSaveRecorder::Save;
  }
};

TEST_F(MainCloseTest, AnEditedMapIsAskedAboutAndOnlyASavedOrDroppedMapLetsTheWindowClose) {
  const struct {
    const char* name;
    DialogResult answer;
    std::optional<std::string> chosenPath;
    bool saveSucceeds;
    bool closes;
    std::size_t saves;
  } cases[] = {
      {"Cancel", DialogResult::Cancel, std::nullopt, true, false, 0},
      {"Yes, save dialog cancelled", DialogResult::Yes, std::nullopt, true, false, 0},
      {"Yes, save failed", DialogResult::Yes, "/tmp/flight.map", false, false, 1},
      {"Yes, saved", DialogResult::Yes, "/tmp/flight.map", true, true, 1},
      {"No", DialogResult::No, std::nullopt, true, true, 0},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MapEditing.MapModifiedFlag = true;
    MapEditing.CurrentMapFileName = folder_.Root() + "/maps/flight.cfg";
    MapSaveRecorder::savedTo.clear();
    MapSaveRecorder::succeeds = c.saveSucceeds;
    dialogs_.AnswerNext(c.answer);
    if (c.answer == DialogResult::Yes) dialogs_.ChooseFileNext(c.chosenPath);
    const std::size_t shownBefore = dialogs_.Messages().size();
    if (!MainForm->isVisible()) MainForm->show();

    EXPECT_EQ(MainForm->close(), c.closes);
    EXPECT_EQ(MainForm->isVisible(), !c.closes);
    EXPECT_EQ(MapSaveRecorder::savedTo.size(), c.saves);
    const auto shown = dialogs_.Messages();
    ASSERT_EQ(shown.size(), shownBefore + 1);
    EXPECT_EQ(shown.back().text, "Save MAP editor changes before closing?");
    EXPECT_EQ(shown.back().caption, "Corvexanth");
    EXPECT_EQ(shown.back().buttons, DialogButtons::YesNoCancel);
    EXPECT_EQ(MapEditing.MapModifiedFlag, c.saves == 0 || !c.saveSucceeds);
  }
}

TEST_F(MainCloseTest, TheSaveDialogProposesTheMapBesideTheCurrentOneAndSavesWhereChosen) {
  Start();
  MapEditing.MapModifiedFlag = true;
  MapEditing.CurrentMapFileName = folder_.Root() + "/maps/flight.v2.cfg";
  dialogs_.AnswerNext(DialogResult::Yes);
  dialogs_.ChooseFileNext(folder_.Root() + "/other.map");
  EXPECT_TRUE(MainForm->close());

  const auto requests = dialogs_.FileRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Save MAP File");
  EXPECT_EQ(requests[0].initialFolder, folder_.Root() + "/maps/");
  EXPECT_EQ(requests[0].fileName, "flight.v2.map");
  EXPECT_EQ(requests[0].filter, "MAP Files|*.map|All Files|*");
  EXPECT_EQ(requests[0].filterIndex, 1);
  EXPECT_EQ(requests[0].defaultExtension, "map");
  EXPECT_EQ(MapSaveRecorder::savedTo, std::vector<std::string>{folder_.Root() + "/other.map"});
  EXPECT_EQ(MapEditing.CurrentMapFileName, folder_.Root() + "/other.map");
}

TEST_F(MainCloseTest, WithoutAMapFileNameTheSaveDialogOpensInTheConfigFolder) {
  Start();
  MapEditing.MapModifiedFlag = true;
  dialogs_.AnswerNext(DialogResult::Yes);
  EXPECT_FALSE(MainForm->close());
  const auto requests = dialogs_.FileRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].initialFolder, Paths.configFolder);
  EXPECT_EQ(requests[0].fileName, "");
}

TEST_F(MainCloseTest, ThreadsStartInOrderAndAllAreStoppedAndFreedAtClose) {
  BackgroundThreads.entries = EveryFakeThread();
  Journal().Clear();
  Start();
  EXPECT_EQ(Journal().Lines(), (std::vector<std::string>{"make status receiver", "make command sender",
                                                         "make ARINC-429 receiver", "make liveness timer",
                                                         "make command port", "make status sender",
                                                         "make display refresh"}));
  EXPECT_EQ(liveFakeThreads.load(), 7);
  Journal().Clear();

  EXPECT_TRUE(MainForm->close());
  EXPECT_EQ(Journal().Lines(), (std::vector<std::string>{"end display refresh", "end status receiver",
                                                         "end command sender", "end ARINC-429 receiver",
                                                         "end command port", "end liveness timer",
                                                         "end status sender"}));
  EXPECT_EQ(liveFakeThreads.load(), 0);
}

// Made after the main window, so destroyed before it, as the shared-memory block's window is.
class ProbeWindow final : public QWidget {
 public:
  ~ProbeWindow() override {
    Journal().Add("probe window destroyed, " + std::to_string(liveFakeThreads.load()) + " threads running");
  }
};
QWidget* CreateProbeWindow() { return new ProbeWindow(); }

TEST_F(MainCloseTest, WithoutACloseEveryThreadStopsBeforeAnyWindowIsDestroyed) {
  BackgroundThreads.entries = EveryFakeThread();
  const StartupWindow table[] = {
      {"TMainForm", CreateMainForm}, {"TAboutBox", CreateAboutBox}, {"TProbe", CreateProbeWindow}};
  Start(table);
  Journal().Clear();
  // As when an exception leaves the message loop: the windows go without the main window's close.
  windows_.reset();
  const std::vector<std::string> lines = Journal().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "probe window destroyed, 0 threads running");
  EXPECT_EQ(lines.size(), 8u);
}

TEST_F(MainCloseTest, ARestartReplacesTheThreadOfItsRole) {
  BackgroundThreads.entries = EveryFakeThread();
  Start();
  Journal().Clear();
  RestartBackgroundThread(BackgroundThreadRole::CommandPort);
  EXPECT_EQ(Journal().Lines(), (std::vector<std::string>{"end command port", "make command port"}));
  EXPECT_EQ(liveFakeThreads.load(), 7);
}

}  // namespace
}  // namespace cvx::testing
