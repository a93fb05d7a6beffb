// The ARINC-717 set-up without its window: registry values, the workbook and its sheets, the tree that
// reads the same sheet, and Start and Stop with the commands the adapters receive.
#include "arinc/ARINC717SetupLogic.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "engine/Arinc717Values.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "platform/RegistryStore.h"
#include "tests/arinc/CommandCapture.h"
#include "tests/arinc/FdrWorkbookFixture.h"
#include "tests/ui/EscapeTreeFixture.h"
#include "ui/tree/Arinc717TreeNodes.h"

namespace cvx::testing {
namespace {

constexpr int kAdapter = 17;
constexpr int kOtherAdapter = 18;
constexpr const char* kInvalidRowsQuestion =
    "40 records were found to be invalid in the specified configuration file.\r\n\nContinue anyways?\r\n";

// Two parameters, one of them in two sub-frames.
constexpr const char* kFdrSheet = R"({"sheets": [{"name": "FDR", "rows": [
  [2, "all", 1, 12, "ALT", 0, "int", 0.5, "AIR", "FDR", "ft"],
  [12, 1, 1, 12, "EGT", 0, "bcd", null, "ENGINE", "FDR"]]}]})";

class RecordingView final : public A717SetupView {
 public:
  void ShowSetupState() override { ++shown; }
  void DeleteA717TreeNodes() override {
    ++treeDeletions;
    cvx::DeleteA717TreeNodes();
  }
  int shown = 0;
  int treeDeletions = 0;
};

class ARINC717SetupLogicTest : public EscapeTreeTest {
 protected:
  ARINC717SetupLogicTest() {
    SetAppRegistry(&registry_);
    AdapterLink.Reset();
    LastSettings = DefaultLastSettings();
    UpdateGridColumnNumbers();
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    Arinc717Values.Close();
  }
  ~ARINC717SetupLogicTest() override {
    SetArinc717SetupSheet(nullptr);
    ChannelMapPeers.arinc717 = nullptr;
    ClearChannelMap();
    MapEditing = MapEditingState{};
    AdapterLink.Reset();
    SetAppRegistry(nullptr);
  }

  std::string Copy(const std::string& fixture, const std::string& name) {
    const std::string path = folder_.Root() + "/" + name;
    std::filesystem::copy_file(SharedFixture("excel/" + fixture), path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }
  std::string FdrWorkbook() {
    const std::string path = folder_.Root() + "/fdr.xlsx";
    EXPECT_TRUE(BuildFdrWorkbook(kFdrSheet, path));
    return path;
  }
  // Live adapters listed as the window's showing lists them, the port one the test may bind.
  void Show(ARINC717SetupLogic& logic) {
    logic.FormShow();
    logic.SetUdpPort(std::to_string(FreeUdpPort()));
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : dialogs_.Messages()) texts.push_back(shown.text);
    return texts;
  }
  std::int32_t ExtraIndexOf(const char* parameter) const {
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
      if (FixedText(ChannelMap.Entry(i).Name) == std::string(" A717: ") + parameter) {
        return ChannelMap.DecodeItem(i).ExtraIndex;
      }
    }
    return -2;
  }

  MemoryRegistryStore registry_;
  RecordingView view_;
};

TEST_F(ARINC717SetupLogicTest, TheFourRegistryValuesComeBackAndUnusableOnesLeaveTheDefaults) {
  {
    registry_.WriteString("", "A717UdpPort", "");
    registry_.WriteString("", "A717WordRate", "abc");
    registry_.WriteString("", "A717TableIndex", "x");
    ARINC717SetupLogic logic(view_);
    logic.LoadSettings();
    EXPECT_EQ(logic.Controls().udpPort, "51016");
    EXPECT_EQ(logic.Controls().wordRate, kA717DefaultWordRate);
    EXPECT_EQ(logic.SheetIndex(), -1);
    registry_.WriteString("", "A717WordRate", "8");
    logic.LoadSettings();
    EXPECT_EQ(logic.Controls().wordRate, kA717DefaultWordRate) << "no ninth choice";
  }
  const std::string workbook = Copy("openpyxl-xlwt/frame-layout.xlsx", "frame-layout.xlsx");
  registry_.WriteString("", "A717UdpPort", "52000");
  registry_.WriteString("", "A717WordRate", "7");
  registry_.WriteString("", "A717TableIndex", "1");
  registry_.WriteString("", "A717ConfigFilePath", workbook);
  ARINC717SetupLogic logic(view_);
  logic.LoadSettings();
  EXPECT_EQ(logic.Controls().udpPort, "52000");
  EXPECT_EQ(logic.Controls().wordRate, 7);
  EXPECT_EQ(logic.Controls().configFile, workbook);
  EXPECT_EQ(logic.Sheets(), (std::vector<std::string>{"Sheet1$", "Second Sheet$"}));
  EXPECT_EQ(logic.ChosenSheet(), "Second Sheet$");

  // Written at every Start, refused or not.
  logic.SetUdpPort("51999");
  logic.SetWordRate(0);
  logic.SheetComboBoxChange(0);
  logic.StartStopButtonClick();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"No Kestrel-10 Present or Selected"}));
  EXPECT_EQ(registry_.ReadString("", "A717UdpPort"), "51999");
  EXPECT_EQ(registry_.ReadString("", "A717WordRate"), "0");
  EXPECT_EQ(registry_.ReadString("", "A717TableIndex"), "0");
  EXPECT_EQ(registry_.ReadString("", "A717ConfigFilePath"), workbook);
  ARINC717SetupLogic again(view_);
  again.LoadSettings();
  EXPECT_EQ(again.Controls().udpPort, "51999");
  EXPECT_EQ(again.Controls().wordRate, 0);
  EXPECT_EQ(again.ChosenSheet(), "Sheet1$");
}

TEST_F(ARINC717SetupLogicTest, EachRefusedStartSaysWhyLeavesReceptionStoppedAndSendsNothing) {
  CommandCapture capture({kAdapter});
  AdapterLink.Reset();
  ARINC717SetupLogic logic(view_);
  const auto start = [&](const std::string& expected) {
    SCOPED_TRACE(expected);
    const std::size_t before = dialogs_.Messages().size();
    logic.StartStopButtonClick();
    ASSERT_EQ(dialogs_.Messages().size(), before + 1);
    EXPECT_EQ(Messages().back(), expected);
    EXPECT_FALSE(logic.Running());
    EXPECT_EQ(logic.StartStopCaption(), "Start");
    EXPECT_EQ(ChannelMapPeers.arinc717, nullptr);
    EXPECT_FALSE(Arinc717Values.ReceiverExists());
    EXPECT_EQ(cursor_.shown, cursor_.restored);
  };
  logic.FormShow();
  start("No Kestrel-10 Present or Selected");

  MakeAdapterLive(kAdapter);
  logic.FormShow();
  ASSERT_EQ(logic.AdapterLines(), (std::vector<std::string>{"017  [127.0.0.17]"}));
  AdapterLink.Reset();
  start("Invalid Kestrel-10 IP Address");
  MakeAdapterLive(kAdapter);

  for (const char* port : {"", "abc", "0", "70000", "-1", "1.5"}) {
    logic.SetUdpPort(port);
    start("Invalid UDP Port");
  }
  logic.SetUdpPort(std::to_string(FreeUdpPort()));
  logic.ConfigEditChange(folder_.Root() + "/missing.xlsx");
  start("Specified file does not exist.");
  logic.ConfigEditChange(Copy("openpyxl-xlwt/frame-layout.xlsx", "FRAME.XLSX"));
  start("File must contain a .xls or .xlsx extension.");
  const std::string damaged = folder_.Root() + "/damaged.xls";
  WriteFileText(damaged, "not a workbook");
  logic.ConfigEditChange(damaged);
  start("Error opening configuration file.");

  EXPECT_TRUE(capture.Commands(1, std::chrono::milliseconds(300)).empty());
}

class SharedFrameLayoutStart : public ARINC717SetupLogicTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SharedFrameLayoutStart, TheSheetsAreListedTheInvalidRowsAskedAndASheetWithoutWordRefused) {
  CommandCapture capture({kAdapter});
  ARINC717SetupLogic logic(view_);
  Show(logic);
  logic.ConfigEditChange(Copy(GetParam(), std::string("layout") + std::strrchr(GetParam(), '.')));
  logic.ConfigEditExit();
  EXPECT_EQ(logic.Sheets(), (std::vector<std::string>{"Sheet1$", "Second Sheet$"}));
  EXPECT_EQ(logic.ChosenSheet(), "Sheet1$");

  dialogs_.AnswerNext(DialogResult::No);
  logic.StartStopButtonClick();
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, kInvalidRowsQuestion);
  EXPECT_EQ(dialogs_.Messages()[0].buttons, DialogButtons::YesNo);
  EXPECT_EQ(dialogs_.Messages()[0].icon, DialogIcon::Error);
  EXPECT_FALSE(logic.Running());
  EXPECT_TRUE(capture.Commands(1, std::chrono::milliseconds(300)).empty()) << "No sends nothing";

  logic.SheetComboBoxChange(1);
  logic.StartStopButtonClick();
  EXPECT_EQ(dialogs_.Messages().back().text, "Error opening configuration file query.");
  EXPECT_FALSE(logic.Running());

  // Yes goes on with none of the rows.
  logic.SheetComboBoxChange(0);
  dialogs_.AnswerNext(DialogResult::Yes);
  logic.StartStopButtonClick();
  ASSERT_TRUE(logic.Running());
  EXPECT_EQ(logic.Receiver()->ParameterCount(), 0);
  logic.StartStopButtonClick();
  const std::vector<CapturedCommand> sent = capture.Commands(2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].words, (std::array<std::uint32_t, 5>{0, kA717RxStart, 512, 0, 0}));
  EXPECT_EQ(sent[1].words, (std::array<std::uint32_t, 5>{0, kA717RxStop, 512, 0, 0}));
  EXPECT_EQ(cursor_.shown, cursor_.restored);
}

INSTANTIATE_TEST_SUITE_P(FourCopies, SharedFrameLayoutStart, ::testing::ValuesIn(kFrameLayoutCopies),
                         FrameLayoutTestName);

TEST_F(ARINC717SetupLogicTest, StartBindsTheChannelsAndStopGoesToTheStartedAdapterWhicheverIsSelected) {
  CommandCapture capture({kAdapter, kOtherAdapter});
  ASSERT_TRUE(AddArinc717ParameterToMap("FDR", "ENGINE", "EGT", nullptr));
  ASSERT_TRUE(AddArinc717ParameterToMap("FDR", "AIR", "MISSING", nullptr));
  ARINC717SetupLogic logic(view_);
  Show(logic);
  ASSERT_EQ(logic.AdapterLines().size(), 2u);
  logic.ConfigEditChange(FdrWorkbook());
  logic.StartStopButtonClick();
  ASSERT_TRUE(logic.Running()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(logic.StartStopCaption(), "Stop");
  EXPECT_EQ(logic.StatusText(), "On");
  EXPECT_FALSE(logic.SettingsEnabled());
  EXPECT_EQ(logic.FrameCountText(), "0");
  EXPECT_EQ(logic.Receiver()->ParameterCount(), 2);
  EXPECT_EQ(ChannelMapPeers.arinc717, logic.Receiver());
  EXPECT_TRUE(Arinc717Values.ReceiverExists());
  EXPECT_EQ(ExtraIndexOf("EGT"), 1);
  EXPECT_EQ(ExtraIndexOf("MISSING"), -1);

  logic.SelectAdapterLine(1);
  logic.StartStopButtonClick();
  EXPECT_FALSE(logic.Running());
  EXPECT_EQ(logic.StatusText(), "Off");
  EXPECT_TRUE(logic.SettingsEnabled());
  EXPECT_EQ(logic.FrameCountText(), std::nullopt);
  EXPECT_EQ(ChannelMapPeers.arinc717, nullptr);
  EXPECT_FALSE(Arinc717Values.ReceiverExists());
  std::vector<CapturedCommand> sent = capture.Commands(2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].adapter, kAdapter);
  EXPECT_EQ(sent[1].adapter, kAdapter) << "the stop goes to the adapter that was started";
  EXPECT_EQ(sent[1].words[1], kA717RxStop);

  // With no sheet the sub-frames are still taken, and every channel is bound again: none keeps an index.
  capture.Clear();
  logic.ConfigEditChange("");
  for (const auto& [rate, words] : {std::pair{7, 8192u}, std::pair{0, 64u}}) {
    logic.SetWordRate(rate);
    logic.StartStopButtonClick();
    ASSERT_TRUE(logic.Running());
    EXPECT_EQ(logic.Receiver()->WordsPerSubFrame(), words);
    EXPECT_EQ(ExtraIndexOf("EGT"), -1);
    logic.StartStopButtonClick();
  }
  sent = capture.Commands(4);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].words, (std::array<std::uint32_t, 5>{0, kA717RxStart, 8192, 0, 0}));
  EXPECT_EQ(sent[1].words, (std::array<std::uint32_t, 5>{0, kA717RxStop, 8192, 0, 0}));
  EXPECT_EQ(sent[2].words, (std::array<std::uint32_t, 5>{0, kA717RxStart, 64, 0, 0}));
  EXPECT_EQ(sent[3].words, (std::array<std::uint32_t, 5>{0, kA717RxStop, 64, 0, 0}));
  for (const CapturedCommand& command : sent) EXPECT_EQ(command.adapter, kOtherAdapter);

  // Program end while receiving: withdrawn and destroyed, and the adapter is sent nothing more.
  capture.Clear();
  {
    ARINC717SetupLogic ending(view_);
    Show(ending);
    ending.StartStopButtonClick();
    ASSERT_TRUE(ending.Running());
  }
  EXPECT_EQ(ChannelMapPeers.arinc717, nullptr);
  EXPECT_FALSE(Arinc717Values.ReceiverExists());
  EXPECT_EQ(capture.Commands(2, std::chrono::milliseconds(300)).size(), 1u);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(ARINC717SetupLogicTest, TheTreeReadsTheChosenSheetAndIsReadAgainOnceTheSheetChanged) {
  ARINC717SetupLogic logic(view_);
  SetArinc717SetupSheet(&logic);
  const NodeHandle root = DataSourceNodes.Root(DataSourceRoot::Arinc717);
  EXPECT_EQ(logic.OpenConnection(), nullptr) << "no file yet";
  EXPECT_FALSE(DataSourceTreeExpanding(root));
  const std::size_t boxes = dialogs_.Messages().size();

  dialogs_.ChooseFileNext(FdrWorkbook());
  logic.BrowseButtonClick();
  ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
  EXPECT_EQ(dialogs_.FileRequests()[0].filter, "Excel Files|*.xls;*.xlsx|All Files|*");
  EXPECT_EQ(logic.Controls().configFile, folder_.Root() + "/fdr.xlsx");
  EXPECT_EQ(logic.Sheets(), (std::vector<std::string>{"FDR$"}));
  EXPECT_EQ(view_.treeDeletions, 1) << "a new file";
  ASSERT_TRUE(DataSourceTreeExpanding(root));
  EXPECT_EQ(Texts(root), (std::vector<std::string>{"FDR"}));
  ASSERT_TRUE(DataSourceTreeExpanding(ChildNamed(root, "FDR")));
  EXPECT_EQ(Texts(ChildNamed(root, "FDR")), (std::vector<std::string>{"AIR", "ENGINE"}));

  // A showing clears the change: reopening the same file leaves the branch.
  logic.SheetComboBoxChange(0);
  logic.FormShow();
  logic.ConfigEditExit();
  EXPECT_EQ(view_.treeDeletions, 1);
  EXPECT_FALSE(DataSourceNodes.HasOnlyTempChild(root));

  // A change that the tree's own expansion meets first: the branch goes back to its placeholder.
  logic.SheetComboBoxChange(0);
  EXPECT_TRUE(DataSourceTreeExpanding(ChildNamed(ChildNamed(root, "FDR"), "AIR")));
  EXPECT_EQ(view_.treeDeletions, 2);
  EXPECT_TRUE(DataSourceNodes.HasOnlyTempChild(root));
  EXPECT_TRUE(DataSourceTreeExpanding(root));
  EXPECT_EQ(Texts(root), (std::vector<std::string>{"FDR"}));
  EXPECT_EQ(dialogs_.Messages().size(), boxes);
}

}  // namespace
}  // namespace cvx::testing
