// ARINC-717 reception end to end through its windows: the program with its real threads on the fixed
// ports, two simulated adapters, and an FDR workbook; Start and Stop pressed in the set-up window, the
// values in the main window's grid and in the display, and Start and Stop pressed again and again while
// the formatter runs.
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "app/StartupWindowTable.h"
#include "arinc/A717DisplayForm1.h"
#include "arinc/ARINC717SetupForm.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/Arinc717Values.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/DisplayTable.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/arinc/FdrWorkbookFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/ui/ProgramFixture.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kAdapter = 17;
constexpr int kOtherAdapter = 18;
constexpr int kSubFrames = 12;


// The simulator's word n of its k-th sub-frame: word 2 from the words file, the others its pattern.
std::uint16_t SimWord(int k, int n) {
  return n == 2 ? 2047 : static_cast<std::uint16_t>((37 * n + 101 * k) % 4096);
}

// "adapter action words" of each A717RxControl the simulated adapters took, in order.
std::vector<std::string> A717Commands(const std::string& log) {
  static const std::regex command(
      R"("adapter": (\d+), .*"name": "A717RxControl", "payload": \{"value": 0, "action": (\d+), "words_per_subframe": (\d+)\})");
  std::vector<std::string> commands;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, command)) commands.push_back(std::string(m[1]) + " " + std::string(m[2]) + " " + std::string(m[3]));
  }
  return commands;
}

std::string Cell(QTableView* grid, int row, int column) {
  return grid->model()->index(row, column).data().toString().toStdString();
}

class Arinc717WindowsE2e : public ProgramFixture {
 protected:
  Arinc717WindowsE2e() {
    BackgroundThreads = BackgroundThreadSet{};
    AdapterLink.Reset();
  }
  ~Arinc717WindowsE2e() override {
    stopFormatter_ = true;
    if (formatter_.joinable()) formatter_.join();
    windows_.reset();
    if (simulator_) simulator_->Stop();
    AdapterLink.Reset();
  }

  // The program with the workbook in its settings, the simulated adapters live, the ARINC-717 channels in
  // the map and the display running; the set-up window shown by the tool button's command.
  void StartProgram(const std::string& extension, std::vector<std::string> simulatorOptions) {
    workbook_ = folder_.Root() + "/fdr" + extension;
    ASSERT_TRUE(BuildFdrWorkbook(kReceptionFdrWorkbook, workbook_));
    WriteFileText(folder_.Root() + "/words.json", R"({"all": {"2": 2047}})");
    simLog_ = folder_.Root() + "/sim.log";
    std::vector<std::string> argv{kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--log", simLog_, "--adapter",
                                  std::to_string(kAdapter), "--adapter", std::to_string(kOtherAdapter), "--a717-words",
                                  folder_.Root() + "/words.json", "--duration", "240"};
    argv.insert(argv.end(), simulatorOptions.begin(), simulatorOptions.end());
    simulator_ = std::make_unique<ChildProcess>(argv);
    ASSERT_TRUE(simulator_->Started());
    registry_.WriteString("", "A717ConfigFilePath", workbook_);
    PrepareProcess();
    windows_ = std::make_unique<ProgramWindows>(application_.Get(), kStartupWindowTable);
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(kAdapter) && AdapterLink.IsLive(kOtherAdapter); }, 30000));
    for (const auto& [application, group, parameter] :
         {std::tuple{"FDR", "AIR", "ALT"}, std::tuple{"FDR", "ENGINE", "EGT"}, std::tuple{"", "", "FLAP"},
          std::tuple{"FDR", "ENGINE", "MISSING"}}) {
      ASSERT_TRUE(AddArinc717ParameterToMap(application, group, parameter, nullptr)) << parameter;
    }
    MainForm->InitializeChannelGridView();
    MainForm->PlayBtn->click();
    ASSERT_NE(WindowCommands.openArinc717SetupModeless, nullptr);
    WindowCommands.openArinc717SetupModeless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ARINC717SetupForm));
    setup_ = ARINC717SetupForm;
  }

  // The main window's grid: the value and status of a channel-map entry's first row.
  std::pair<std::string, std::string> GridRow(const char* parameter) {
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
      if (FixedText(ChannelMap.Entry(i).Name) != std::string(" A717: ") + parameter) continue;
      const int row = ShownDisplayRows(i).first - 1;
      return {Cell(MainForm->ChannelGrid, row, 4), Cell(MainForm->ChannelGrid, row, 5)};
    }
    return {};
  }

  std::string ReceiverText(const char* name, const char* application, const char* group) {
    const ARINC717Class* receiver = ARINC717SetupReceiver();
    char text[kArinc717ValueTextBytes] = {};
    receiver->FormatParameterValue(text, sizeof text, nullptr, receiver->FindParameter(name, application, group));
    return text;
  }

  void SelectAdapterLine(int line) {
    QListWidget* list = setup_->ActiveKestrelListBox;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(line)).center());
  }

  // The formatter in a loop beside the display refresh's, as a second reader of the receiver's values.
  void LoopFormatter() {
    formatter_ = std::thread([this] {
      while (!stopFormatter_) {
        {
          MutexLock lock("MappedParametersMutex", 5000ms);
          if (lock) FormatChannelValues();
        }
        std::this_thread::sleep_for(1ms);
      }
    });
  }

  std::string workbook_;
  std::string simLog_;
  std::unique_ptr<ChildProcess> simulator_;
  TARINC717SetupForm* setup_ = nullptr;
  std::thread formatter_;
  std::atomic<bool> stopFormatter_{false};
};

class Arinc717WindowsWorkbooks : public Arinc717WindowsE2e, public ::testing::WithParamInterface<const char*> {};

TEST_P(Arinc717WindowsWorkbooks, StartFromTheWindowFillsTheGridAndTheDisplayAndStopGoesToTheStartedAdapter) {
  ASSERT_NO_FATAL_FAILURE(StartProgram(GetParam(), {"--a717-rate", "8", "--a717-count", std::to_string(kSubFrames),
                                                    "--a717-lost-sync", "4,9", "--a717-noise", "short,random,foreign",
                                                    "--a717-noise-count", "2"}));
  ASSERT_EQ(setup_->ActiveKestrelListBox->count(), 2);
  EXPECT_EQ(setup_->ActiveKestrelListBox->item(0)->text(), "017  [127.0.0.17]");
  ASSERT_EQ(setup_->SheetComboBox->count(), 1);
  EXPECT_EQ(setup_->SheetComboBox->currentIndex(), -1) << "no sheet stored yet";

  // Start takes the first sheet.
  dialogs_.AnswerNext(DialogResult::Yes);
  setup_->StartStopButton->click();
  EXPECT_EQ(setup_->SheetComboBox->currentText(), "FDR$");
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text.substr(0, 44), "3 records were found to be invalid in the sp");
  ASSERT_EQ(setup_->StartStopButton->text(), "Stop");
  EXPECT_EQ(setup_->StatusPanel->text(), "On");
  setup_->OpenDisplayButton->click();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(A717DisplayForm1));
  EXPECT_EQ(A717DisplayForm1->StatusPanel->text(), "On");

  // The count moves in the set-up through the main window's repaint; lost sync counts, noise does not.
  ASSERT_TRUE(QTest::qWaitFor([&] { return setup_->FrameCntPanel->text().toInt() == kSubFrames; }, 20000))
      << setup_->FrameCntPanel->text().toStdString();
  const ARINC717Class& receiver = *ARINC717SetupReceiver();
  // The last sub-frame is extracted a slice a pass, about a second after it came.
  ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.ParameterAt(0)->receptionCount.load() == kSubFrames - 2; }, 5000));
  // The noise may trail the last sub-frame.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return receiver.ForeignDatagrams() >= 2u * kSubFrames && receiver.ShortDatagrams() >= 4u * kSubFrames;
  }, 5000));
  EXPECT_EQ(receiver.SubFrameCount(), static_cast<std::uint32_t>(kSubFrames));
  EXPECT_EQ(receiver.ForeignDatagrams(), 2u * kSubFrames);
  EXPECT_EQ(receiver.ShortDatagrams(), 4u * kSubFrames);

  // Sub-frames 4 and 9 lost their sync; EGT (sub-frame 1) last came in sub-frame 8, FLAP (2) in 5.
  char egt[8];
  std::snprintf(egt, sizeof egt, "0x%03X", SimWord(8, 12));
  std::string flap;
  for (int bit = 15; bit >= 0; --bit) flap += (SimWord(5, 64) >> bit) & 1 ? '1' : '0';
  EXPECT_EQ(ReceiverText("ALT", "FDR", "AIR"), "1023.500000");
  EXPECT_EQ(ReceiverText("EGT", "FDR", "ENGINE"), egt);
  EXPECT_EQ(ReceiverText("FLAP", "", ""), flap);
  // The main window's grid shows them from its next repaint on.
  const auto altRow = std::make_pair(std::string("1023.500000"), std::string("RxCnt  [10]"));
  const auto egtRow = std::make_pair(std::string(egt), std::string("RxCnt  [2]"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return GridRow("ALT") == altRow && GridRow("EGT") == egtRow; }, 10000));
  EXPECT_EQ(GridRow("ALT"), altRow);
  EXPECT_EQ(GridRow("EGT"), egtRow);
  EXPECT_EQ(GridRow("FLAP").first, flap);
  EXPECT_EQ(GridRow("MISSING"), std::make_pair(std::string("Not Found in Spreadsheet"), std::string("RxCnt  [0]")));

  QTableView* display = A717DisplayForm1->ChannelGrid;
  ASSERT_TRUE(QTest::qWaitFor([&] { return display->model()->rowCount() == 4; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(display, 0, 9) == "10"; }, 2000));
  EXPECT_EQ(Cell(display, 0, 1), "ALT");
  EXPECT_EQ(Cell(display, 0, 6), "1023.500000");
  EXPECT_EQ(Cell(display, 0, 7), "0x7FF");
  EXPECT_EQ(Cell(display, 2, 6), egt);
  EXPECT_EQ(Cell(display, 3, 1), "FLAP");
  EXPECT_EQ(A717DisplayForm1->FrameCntEdit->text().toInt(), kSubFrames);
  EXPECT_EQ(A717DisplayForm1->SynchWordEdit->text(), "6670") << "the last sub-frame, 11, is the fourth";
  const std::string suffix = std::string(GetParam() + 1);
  EXPECT_FALSE(SaveScreenshot(*setup_, "e2e-arinc717-setup-" + suffix).empty());
  EXPECT_FALSE(SaveScreenshot(*A717DisplayForm1, "e2e-arinc717-display-" + suffix).empty());

  // Stop with the other adapter selected: the stop goes to the one started; the display keeps its texts.
  SelectAdapterLine(1);
  setup_->StartStopButton->click();
  EXPECT_EQ(setup_->StartStopButton->text(), "Start");
  EXPECT_EQ(A717DisplayForm1->StatusPanel->text(), "Off");
  ASSERT_TRUE(QTest::qWaitFor([&] { return A717Commands(simLog_).size() == 2; }, 5000));
  EXPECT_EQ(A717Commands(simLog_), (std::vector<std::string>{"17 1 512", "17 2 512"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return GridRow("ALT") == std::make_pair(std::string(), std::string("RxCnt  [0]")); },
                              5000))
      << GridRow("ALT").first << " " << GridRow("ALT").second;
  EXPECT_EQ(Cell(display, 0, 6), "1023.500000");
  EXPECT_EQ(registry_.ReadString("", "A717ConfigFilePath"), workbook_);
  EXPECT_EQ(registry_.ReadString("", "A717UdpPort"), "51016");
  EXPECT_EQ(registry_.ReadString("", "A717TableIndex"), "0");
  EXPECT_EQ(registry_.ReadString("", "A717WordRate"), "3");
  EXPECT_EQ(dialogs_.Messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, Arinc717WindowsWorkbooks, ::testing::Values(".xls", ".xlsx"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });

TEST_F(Arinc717WindowsE2e, StartAndStopPressedAgainAndAgainWhileTheFormatterLoopsSendEveryWordCount) {
  ASSERT_NO_FATAL_FAILURE(StartProgram(".xlsx", {"--a717-rate", "50"}));
  setup_->OpenDisplayButton->click();
  LoopFormatter();
  constexpr int kRounds = 16;
  std::vector<std::string> expected;
  for (int round = 0; round < kRounds; ++round) {
    const int rate = round % kA717WordRates;
    setup_->SpeedGroupRX0Buttons->button(rate)->click();
    // Every round loads the sheet, whose rows past the shorter sub-frames are refused.
    dialogs_.AnswerNext(DialogResult::Yes);
    setup_->StartStopButton->click();
    ASSERT_EQ(setup_->StartStopButton->text(), "Stop") << round;
    QTest::qWait(round * 7 % 60);
    setup_->StartStopButton->click();
    ASSERT_EQ(setup_->StartStopButton->text(), "Start") << round;
    const std::string words = std::to_string(64 << rate);
    expected.push_back("17 1 " + words);
    expected.push_back("17 2 " + words);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return A717Commands(simLog_).size() == expected.size(); }, 10000));
  EXPECT_EQ(A717Commands(simLog_), expected);
  EXPECT_EQ(ARINC717SetupReceiver(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return GridRow("ALT") == std::make_pair(std::string(), std::string("RxCnt  [0]")); },
                              2000));
}

}  // namespace
}  // namespace cvx::testing
