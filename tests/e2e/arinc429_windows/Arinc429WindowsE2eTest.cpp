// The ARINC-429 entry windows end to end: the program with its real threads on the fixed ports and a
// simulated adapter 17 (254 beside it) whose receive channels report labels once applied active and whose
// transmit channel 0 comes back on receive channel 3. The add window lists what the adapter reports and
// adds a picked label; a label that falls silent leaves the list; the interactive window sends an edited
// transmit word, which the adapter transmits and the receive entry of its loop shows.
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <fstream>
#include <regex>

#include "app/StartupWindowTable.h"
#include "arinc/A429TransmitWords.h"
#include "arinc/ARINC429InteractiveForm.h"
#include "arinc/ARINC429RXReadThread.h"
#include "arinc/ARINC429SetupLogic.h"
#include "arinc/AddARINC429Parameter.h"
#include "engine/A429LabelTable.h"
#include "engine/Arinc429Word.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "platform/ByteRecord.h"
#include "tests/arinc/A429EntryWindowDriver.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimulatorLog.h"
#include "tests/ui/ProgramFixture.h"

namespace cvx::testing {
namespace {

constexpr int kAdapter = 17;

// Label 132 on RX2 all along, label 012 for the first six seconds after RX2 is applied active; TX0
// comes back on RX3.
constexpr const char* kSimulatorConfig = R"({
  "period_ms": 100,
  "adapters": [
    {"id": 17, "a429": {"rx": {"2": {"labels": [{"label": "132", "data": 3, "ssm": 3, "period_ms": 50},
                                                {"label": "012", "data": 9, "period_ms": 50, "stop_after": 6.0}]}},
                        "loop": {"0": 3}}},
    {"id": 254}
  ]
})";

struct TxDataCommand {
  std::uint32_t channel, slot, multiple, word;
};

// The A429TxData commands the simulated adapter took, in order.
std::vector<TxDataCommand> TxDataCommands(const std::string& log) {
  static const std::regex command(R"x("name": "A429TxData", "payload": \{"channel": (\d+), "slot": (\d+), )x"
                                  R"x("rate_multiple": (\d+), "word": (\d+)\})x");
  std::vector<TxDataCommand> commands;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, command)) continue;
    const auto field = [&](int k) { return static_cast<std::uint32_t>(std::stoul(m[k])); };
    commands.push_back({field(1), field(2), field(3), field(4)});
  }
  return commands;
}

QStringList Lines(const QListWidget& list) {
  QStringList lines;
  for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
  return lines;
}

class Arinc429WindowsE2e : public ProgramFixture {
 protected:
  Arinc429WindowsE2e() {
    BackgroundThreads = BackgroundThreadSet{};
    BackgroundThreads.entries.push_back(
        {BackgroundThreadRole::Arinc429Receiver, StartArinc429Receiver, StopArinc429Receiver});
    ChannelMapPeers.arinc429 = &Arinc429Transmit;
    AdapterLink.Reset();
  }
  ~Arinc429WindowsE2e() override {
    windows_.reset();
    if (simulator_) simulator_->Stop();
    ChannelMapPeers = ChannelMapPeerSet{};
    AdapterLink.Reset();
  }

  // The program with both adapters live, RX2 and RX3 of adapter 17 applied active and its TX0 at a
  // master rate of 10 ms.
  void StartProgram() {
    simLog_ = folder_.Root() + "/sim.log";
    WriteFileText(folder_.Root() + "/sim.json", kSimulatorConfig);
    simulator_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--config",
                                 folder_.Root() + "/sim.json", "--log", simLog_});
    ASSERT_TRUE(simulator_->Started());
    PrepareProcess();
    windows_ = std::make_unique<ProgramWindows>(application_.Get(), kStartupWindowTable);
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(kAdapter) && AdapterLink.IsLive(254); }, 30000));
    ARINC429SetupLogic setup;
    setup.OnFormShow();
    A429SetupControls typed = setup.Controls();
    typed.rx[2].active = true;
    typed.rx[3].active = true;
    typed.tx[0] = {true, 0, 0, "10", "4"};
    ASSERT_TRUE(setup.ApplyRxButtonClick(typed));
    ASSERT_TRUE(setup.ApplyTxButtonClick(typed));
    MainForm->PlayBtn->click();
  }

  // The grid's value cell of the entry's row.
  static std::string GridValue(std::int32_t entry) {
    return MainForm->ChannelGrid->model()
        ->index(ChannelGrid.FirstRowOfEntry(entry) - 1, 4)
        .data()
        .toString()
        .toStdString();
  }

  std::string simLog_;
  std::unique_ptr<ChildProcess> simulator_;
};

TEST_F(Arinc429WindowsE2e, TheAddWindowListsTheReportedLabelsAddsThePickedOneAndDropsASilentOne) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_TRUE(QTest::qWaitFor([] { return A429LabelTable.Read(kAdapter, 2, 012).Count > 2; }, 5000));
  ASSERT_TRUE(WithAddArinc429Window([](TAddARINC429Parameter& add) {
    QListWidget& rx2 = *add.RXListBoxes[2];
    EXPECT_EQ(Lines(*add.ActiveKestrelListBox), (QStringList{"KestrelID: 017", "KestrelID: 254"}));
    ASSERT_EQ(Lines(rx2), (QStringList{"012  50.0 MS", "132  50.0 MS"}));
    const QPoint at = rx2.visualItemRect(rx2.item(0)).center();
    QTest::mouseClick(rx2.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(rx2.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(add.ARINClabel->text(), " 012");
    EXPECT_EQ(add.ChannelGroup->checkedId(), 2);
    EXPECT_EQ(add.RateEdit->text(), "50.0");
    EXPECT_FALSE(SaveScreenshot(add, "e2e-arinc429-add").empty());
    // Label 012 stops six seconds after RX2 was applied; it leaves the list at the first refresh after
    // its freshness ran out (5,000 passes of its adapter), while 132 stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lines(rx2) == QStringList{"132  50.0 MS"}; }, 25000))
        << Lines(rx2).join(", ").toStdString();
    EXPECT_EQ(A429LabelTable.Read(kAdapter, 2, 012).Freshness, 0u);
    add.DescriptionEdit->setText("Heard on RX2");
    add.OK->click();
  }));
  EXPECT_FALSE(AddARINC429Parameter->Refreshing());
  ExpectAdded(kAdapter, 2, 012, 50.0, "Heard on RX2");
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(Arinc429WindowsE2e, SetTxSendsOneEditedWordThatTheAdapterTransmitsAndItsLoopShows) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_TRUE(AddArinc429ParameterToMap(kAdapter, 0301, "Transmitted", 1, 0, 4, 20.0));
  ASSERT_TRUE(AddArinc429ParameterToMap(kAdapter, 0301, "Looped back", 1, 0, 3, 20.0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return TxDataCommands(simLog_).size() == 1; }, 5000));
  TARINC429InteractiveForm& window = *ARINC429InteractiveForm;

  InspectEntry(A429EntryOf(4, 0301));
  ASSERT_TRUE(window.isVisible());
  ASSERT_EQ(window.RXPANEL->text(), "TX");
  window.SDILS->click();
  window.SSMMS->click();
  window.A429DataEdit->setText("1A5");
  window.RateEdit->setText("40");
  window.SetTXButton->click();
  const std::uint32_t expected = WithArinc429Parity(0301u | 1u << 8 | 0x1A5u << 10 | 1u << 29, Arinc429Parity::Odd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return TxDataCommands(simLog_).size() >= 2; }, 5000));
  const std::size_t keepAlives = KeepAlivesLogged(simLog_, kAdapter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return KeepAlivesLogged(simLog_, kAdapter) > keepAlives + 1; }, 10000));
  const std::vector<TxDataCommand> commands = TxDataCommands(simLog_);
  ASSERT_EQ(commands.size(), 2u) << "one A429TxData for the SET TX";
  EXPECT_EQ(commands[1].channel, 0u);
  EXPECT_EQ(commands[1].slot, 0u) << "the slot the add took";
  EXPECT_EQ(commands[1].multiple, 4u);
  EXPECT_EQ(commands[1].word, expected);
  EXPECT_FALSE(SaveScreenshot(window, "e2e-arinc429-interactive-tx").empty());
  window.OKButton1->click();

  // The adapter transmits the word and its loop brings it back: the receive entry's row and its
  // interactive window show it.
  const std::int32_t looped = A429EntryOf(3, 0301);
  const std::string cell = std::string("301  01  001A5h   01 ") + ((expected >> 31) ? "1" : "0") + " ";
  ASSERT_TRUE(QTest::qWaitFor([&] { return GridValue(looped) == cell; }, 5000)) << GridValue(looped);
  EXPECT_EQ(A429LabelTable.Read(kAdapter, 3, 0301).Period, 40000u);
  InspectEntry(looped);
  ASSERT_EQ(window.RXPANEL->text(), "RX");
  const int before = window.PacketCountEdit->text().mid(8).toInt();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.PacketCountEdit->text().mid(8).toInt() > before + 2; }, 3000))
      << window.PacketCountEdit->text().toStdString();
  EXPECT_EQ(window.A429DataEdit->text(), " 001A5h ");
  EXPECT_EQ(window.SDIMS->text() + window.SDILS->text(), "01");
  EXPECT_EQ(window.RateEdit->text(), " 40.0");
  EXPECT_FALSE(SaveScreenshot(window, "e2e-arinc429-interactive-rx").empty());
  window.OKButton1->click();
  EXPECT_TRUE(dialogs_.Messages().empty());
}

}  // namespace
}  // namespace cvx::testing
