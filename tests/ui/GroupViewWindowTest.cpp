// The group view offscreen: shown by its Tools command, a check stepped by a stand-in for the display
// refresh (one frame a step, one group stale for one frame) with group names from an ESCAPE database,
// "Refresh" disabled meanwhile, and two saves that add two blocks.
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <thread>

#include "engine/FolderTree.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/ui/InspectorFixture.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/MainFormAccess.h"
#include "ui/inspector/GroupViewForm.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TGroupViewForm", CreateGroupViewForm},
};

// The display refresh's side of the handshake: while step mode is on, a pass a step, each moving the
// frame number on by one; group 1 stale in the pass of the 50th frame only.
class SteppedRefresh {
 public:
  SteppedRefresh() : thread_([this] { Run(); }) {}
  ~SteppedRefresh() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    while (!stop_) {
      if (!SingleStep.StepModeActive) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      {
        MutexLock lock("MappedParametersMutex", 5000ms);
        const std::uint32_t frame = ++Frames.DisplayFrameNumber;
        SetReadStatus(1, frame == 50 ? 8 : 0);
      }
      SingleStep.StepDoneEvent.Set();
      SingleStep.StepGoEvent.WaitFor(5000ms);
    }
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class GroupViewWindowTest : public ProgramFixture {
 protected:
  ~GroupViewWindowTest() override {
    windows_.reset();
    CloseEscapeDatabase();
  }

  static QStringList Lines(const QListWidget& list) {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
    return lines;
  }

  InspectedRegistryScope registry_;
};

TEST_F(GroupViewWindowTest, CheckAllDataListsTheGroupStaleForOneFrameAndEachSaveAddsABlock) {
  const std::string description = folder_.Root() + "/names.json";
  WriteFileText(description, R"({"append": {
      "Message": [{"id": 900, "Function_id": 7, "ApplicationInstance_Instance": 1, "Application_Name": "TEST_APP"}],
      "ConfiguredParameterGroup": [
        {"id": 900, "Function_id": 7, "FunctionParameterId": 0, "Group_Parameter_Name": "FAST_BLOCK"},
        {"id": 901, "Function_id": 7, "FunctionParameterId": 1, "Group_Parameter_Name": "SLOW_BLOCK"},
        {"id": 902, "Function_id": 7, "FunctionParameterId": 2, "Group_Parameter_Name": "NAV_BLOCK"}]}})");
  const std::string database = folder_.Root() + "/names.db";
  ASSERT_TRUE(BuildEscapeDatabase(database, description));
  Start(kWindows);
  ASSERT_NE(GroupViewForm, nullptr);
  ASSERT_TRUE(OpenEscapeDatabase(database));
  for (std::uint32_t g = 0; g < kInspectedGroups; ++g) SetReadStatus(g, 0);

  ASSERT_NE(WindowCommands.openGroupView, nullptr);
  WindowCommands.openGroupView();
  ASSERT_TRUE(GroupViewForm->isVisible());
  EXPECT_EQ(GroupViewForm->windowTitle(), "[ASCB-D Diz Adazez]  Check All Data");
  EXPECT_FALSE(GroupViewForm->AutoRefreshGVBtn->isEnabled());

  SteppedRefresh refresh;
  GroupViewForm->RefreshGVBtn->click();
  EXPECT_TRUE(GroupViewForm->Check().Running());
  EXPECT_FALSE(GroupViewForm->RefreshGVBtn->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([] { return !GroupViewForm->Check().Running(); }, 15000));
  EXPECT_EQ(GroupViewForm->Check().LastEnd(), GroupCheckEnd::Frames);
  EXPECT_TRUE(GroupViewForm->RefreshGVBtn->isEnabled());
  EXPECT_FALSE(SingleStep.StepModeActive);
  // The group without a database row has no name there.
  EXPECT_EQ(Lines(*GroupViewForm->FVGVList), (QStringList{"TEST_APP\\FAST_BLOCK", "TEST_APP\\NAV_BLOCK", "TEST_APP\\"}));
  EXPECT_EQ(Lines(*GroupViewForm->SCGVList), QStringList{"TEST_APP\\SLOW_BLOCK [S]"});
  EXPECT_FALSE(SaveScreenshot(*GroupViewForm, "group-view-checked").empty());

  GroupViewForm->SaveGVToFileBtn->click();
  GroupViewForm->SaveGVToFileBtn->click();
  const std::string saved = ReadFileText(Paths.outputFolder + "GroupView_Status.txt");
  std::size_t blocks = 0;
  for (std::size_t at = saved.find("Group View Snap Shot \r\n"); at != std::string::npos;
       at = saved.find("Group View Snap Shot \r\n", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 2u);
  EXPECT_NE(saved.find("\r\nGroups with STALE or CORRUPT status\r\n-----------------------------------\r\n"
                       "TEST_APP\\SLOW_BLOCK [S]\r\n"),
            std::string::npos);

  // Closed mid-check: the refresh runs freely again.
  GroupViewForm->RefreshGVBtn->click();
  ASSERT_TRUE(GroupViewForm->Check().Running());
  GroupViewForm->CloseGVBtn->click();
  EXPECT_FALSE(GroupViewForm->isVisible());
  EXPECT_EQ(GroupViewForm->Check().LastEnd(), GroupCheckEnd::Closed);
  EXPECT_FALSE(SingleStep.StepModeActive);
}

}  // namespace
}  // namespace cvx::testing
