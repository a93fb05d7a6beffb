// The inspector and the group status view end to end: the program with its real threads on the demo
// workspace, live reception from the adapter simulator streaming frames whose values move and in which
// one group's sequence stands still for most of each 96 frames. The inspector's raw word, frame count
// and IRIG time follow the stream; "Check All Data", stepping the real display refresh, lists that group
// stale by its database name, ends after its 160 frames and lets the refresh run on; with the stream over
// it ends at 10 s while the window stays responsive; two saves add two blocks.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/RegistryLoad.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "engine/channels/MapEditState.h"
#include "engine/channels/MapFile.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtUiDispatcher.h"
#include "tests/platform/qt/OffscreenProgramTest.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/ui/RunControlFakes.h"
#include "ui/MainFormAccess.h"
#include "ui/inspector/GroupViewForm.h"
#include "ui/inspector/Inspector.h"
#include "ui/main/Main.h"
#include "ui/main/ProgramStart.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kAdapter17 = 0x7F000011;
constexpr int kFirstFrame = 1000;
// 15 s of frames at 80 a second: the stream ends by itself well after the first check.
constexpr int kFrames = 1200;
constexpr const char* kInspected = "ENG_FUEL_FLOW";

const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TInspector", CreateInspector},
    {"TGroupViewForm", CreateGroupViewForm},
};

bool RunTool(const std::vector<std::string>& argv) {
  ChildProcess tool(argv);
  int status = -1;
  return tool.WaitExit(60s, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The receive set-up's OK for live reception of adapter 17: the workspace's registry and MAP.
void ConfigOkLive() {
  LastSettings.AcquisitionMode = kModeAscbDLive;
  AdapterLink.SelectedAdapterId = 17;
  RunControl.SelectedAdapterAddress = kAdapter17;
  ASSERT_TRUE(LoadEscapeRegistry());
  MapEditing.CurrentMapFileName = std::string(FixedText(LastSettings.MapFilePath));
  ASSERT_TRUE(LoadMapFile());
  {
    MutexLock lock("MappedParametersMutex", 5000ms);
    ASSERT_TRUE(lock);
    SortChannelMap();
    BuildChannelGrid();
    ResolveChannelDecodeItems(ChannelMap.Count());
  }
  MainForm->ShowChannelGrid();
  MainForm->StartPlayBtnClick();
}

int GridRowOf(std::string_view name) {
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    if (FixedText(ChannelMap.Entry(i).Name).ends_with(name)) return ChannelGrid.FirstRowOfEntry(i);
  }
  return 0;
}

std::string Shown(InspectorLiveField field) { return Inspector->LiveEdit(field)->text().toStdString(); }

// The raw field the stream carried in the frame, from the builder's table.
std::uint32_t CarriedRaw(const std::string& values, std::uint32_t frame) {
  const std::regex entry("\"" + std::to_string(frame) + "\": (\\d+)");
  std::smatch match;
  return std::regex_search(values, match, entry) ? static_cast<std::uint32_t>(std::stoul(match[1])) : ~0u;
}

QStringList Lines(const QListWidget& list) {
  QStringList lines;
  for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
  return lines;
}

class InspectorGroupViewE2e : public OffscreenProgramTest {};

TEST_F(InspectorGroupViewE2e, TheInspectorFollowsTheStreamAndCheckAllDataListsTheGroupThatWentStale) {
  ASSERT_TRUE(RunTool({kPython, SourcePath("tools/fixtures/demo.py"), folder_.Base(), "--settings-tool",
                       CORVEXANTH_SETTINGS_TOOL, "--recording-seconds", "1"}));
  const std::string frames = folder_.Root() + "/frames.bin";
  const std::string values = folder_.Root() + "/values.json";
  ASSERT_TRUE(RunTool({kPython, SourcePath("tests/e2e/inspector_group_view/stale_frames.py"),
                       folder_.Base() + "/CONFIG/Demo_Baseline.json", frames, values, std::to_string(kFirstFrame),
                       std::to_string(kFrames), "EMS_ENGINE_DATA.1", "96", "88",
                       std::string("EMS_ENGINE_DATA.1.") + kInspected}));
  const std::string carried = ReadFileText(values);
  ChildProcess simulator({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--config",
                          SourcePath("tools/kestrel-sim/demo.json"), "--frames", frames, "--frames-from", "17",
                          "--log", folder_.Root() + "/sim.log"});
  ASSERT_TRUE(simulator.Started());

  PrepareProcess();
  auto windows = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm && MainForm->FirstActivationDone(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(17); }, 30000));
  FakeReceiveSetup setup;
  setup.onOk = [] { ConfigOkLive(); };
  MainForm->BitBtn1->click();
  ASSERT_TRUE(OpenEscapeDatabase(Paths.configFolder + "escape_demo.db"));
  // Every block has been received a few times over once a second of frames has come.
  ASSERT_TRUE(QTest::qWaitFor([] { return RunControl.AscbdDatagramCount > 80; }, 10000));

  // Inspect: the raw word the stream carried a few frames before the frame count shown.
  MapEditing.SelectedGridRow = GridRowOf(kInspected);
  ASSERT_GT(MapEditing.SelectedGridRow, 0);
  ASSERT_NE(WindowCommands.inspectorGadget, nullptr);
  WindowCommands.inspectorGadget();
  ASSERT_TRUE(Inspector->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([] { return Inspector->FieldEdit(InspectorField::Name)->text().endsWith(kInspected); },
                              2000));
  const std::regex irig(R"( Day \d{3} \d\d:\d\d:\d{1,2}\.\d{6} )");
  std::string firstIrig;
  std::uint32_t firstFrame = 0;
  const auto inspectedFrame = [] {
    return static_cast<std::uint32_t>(std::stoul(Shown(InspectorLiveField::FrameCount), nullptr, 16));
  };
  for (int sample = 0; sample < 3; ++sample) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspectedFrame() > firstFrame; }, 5000)) << "the inspector follows the stream";
    const std::uint32_t frame = inspectedFrame();
    const std::uint32_t raw = static_cast<std::uint32_t>(std::stoul(Shown(InspectorLiveField::RawHex), nullptr, 16));
    bool carriedLately = false;
    for (std::uint32_t back = 0; back <= 12 && !carriedLately; ++back) carriedLately = CarriedRaw(carried, frame - back) == raw;
    EXPECT_TRUE(carriedLately) << "frame " << frame << " raw " << raw;
    EXPECT_GT(frame, firstFrame);
    EXPECT_TRUE(std::regex_match(Shown(InspectorLiveField::IrigTime), irig)) << Shown(InspectorLiveField::IrigTime);
    if (sample == 0) firstIrig = Shown(InspectorLiveField::IrigTime);
    firstFrame = frame;
  }
  // The adapter's IRIG time moves with its status datagrams, once a second.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(InspectorLiveField::IrigTime) != firstIrig; }, 5000))
      << "the IRIG time stays " << firstIrig;
  EXPECT_TRUE(std::regex_match(Shown(InspectorLiveField::IrigTime), irig)) << Shown(InspectorLiveField::IrigTime);
  EXPECT_FALSE(SaveScreenshot(*Inspector, "inspector-live").empty());

  // Check All Data with the real display refresh.
  ASSERT_NE(WindowCommands.openGroupView, nullptr);
  WindowCommands.openGroupView();
  ASSERT_TRUE(GroupViewForm->isVisible());
  const std::uint32_t before = Frames.DisplayFrameNumber;
  GroupViewForm->RefreshGVBtn->click();
  ASSERT_TRUE(GroupViewForm->Check().Running());
  ASSERT_TRUE(QTest::qWaitFor([] { return !GroupViewForm->Check().Running(); }, 15000));
  EXPECT_EQ(GroupViewForm->Check().LastEnd(), GroupCheckEnd::Frames);
  EXPECT_GE(Frames.DisplayFrameNumber - before, 160u);
  EXPECT_EQ(Lines(*GroupViewForm->SCGVList), QStringList{"ENGINE_MON\\EMS_ENGINE_DATA [S]"});
  EXPECT_EQ(Lines(*GroupViewForm->FVGVList), (QStringList{"AIR_DATA_1\\ADS_PRIMARY", "AIR_DATA_2\\ADS_PRIMARY"}));
  EXPECT_FALSE(SaveScreenshot(*GroupViewForm, "group-view-live").empty());
  // The display refresh runs freely again: its repaints move the frame number on.
  EXPECT_FALSE(SingleStep.StepModeActive);
  const QString shownFrame = MainForm->FrameNumberLabel->text();
  EXPECT_TRUE(QTest::qWaitFor([&] { return MainForm->FrameNumberLabel->text() != shownFrame; }, 2000));
  GroupViewForm->SaveGVToFileBtn->click();

  // The stream over: the check ends at 10 s, and the event loop runs meanwhile.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ReadFileText(folder_.Root() + "/sim.log").find("\"frames-done\"") != std::string::npos; }, 30000));
  GroupViewForm->RefreshGVBtn->click();
  ASSERT_TRUE(GroupViewForm->Check().Running());
  bool ranMidCheck = false;
  QTimer::singleShot(1000, [&] { ranMidCheck = GroupViewForm->Check().Running(); });
  ASSERT_TRUE(QTest::qWaitFor([] { return !GroupViewForm->Check().Running(); }, 20000));
  EXPECT_EQ(GroupViewForm->Check().LastEnd(), GroupCheckEnd::TimeLimit);
  EXPECT_TRUE(ranMidCheck);
  EXPECT_FALSE(SingleStep.StepModeActive);
  GroupViewForm->SaveGVToFileBtn->click();

  const std::string saved = ReadFileText(Paths.outputFolder + "GroupView_Status.txt");
  std::size_t blocks = 0;
  for (std::size_t at = saved.find("Group View Snap Shot"); at != std::string::npos;
       at = saved.find("Group View Snap Shot", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 2u);
  EXPECT_NE(saved.find("ENGINE_MON\\EMS_ENGINE_DATA [S]\r\n"), std::string::npos);

  GroupViewForm->close();
  Inspector->close();
  EXPECT_TRUE(MainForm->close());
  windows.reset();
}

}  // namespace
}  // namespace cvx::testing
