// ARINC-429 end to end on the fixed ports: the status receiver, the command sender and the ARINC-429
// receiver of the program, the set-up's applies and the transmit words, against simulated adapters 17 and
// 254 that report labels once their channels are activated and loop their transmit words back.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "arinc/A429TransmitWords.h"
#include "arinc/ARINC429RXReadThread.h"
#include "arinc/ARINC429SetupLogic.h"
#include "engine/A429LabelTable.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/adapter/KEST10Mon.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"
#include "engine/channels/MapEditState.h"
#include "engine/channels/MapFile.h"
#include "platform/NamedMutex.h"
#include "tests/arinc/CommandCapture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"
#include "tests/support/WaitUntil.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::WaitUntil;

// Adapter 17 reports label 132 on RX2 all along and label 012 for its first four seconds, with broken
// datagrams at the first report; TX0 comes back on RX3. Adapter 254 reports label 203 on RX0.
constexpr const char* kSimulatorConfig = R"({
  "period_ms": 100,
  "adapters": [
    {"id": 17, "a429": {"rx": {"2": {"labels": [{"label": "132", "data": 3, "ssm": 3, "period_ms": 50},
                                                {"label": "012", "data": 9, "period_ms": 50, "stop_after": 4.0}],
                                     "bad": ["short", "empty", "long", "overclaim"]}},
                        "loop": {"0": 3}}},
    {"id": 254, "a429": {"rx": {"0": {"labels": [{"label": "203", "data": 7}]}}}}
  ]
})";

// The simulator's transmit lines of an adapter's channel, each as (slot count, defined slots).
struct TxEvent {
  std::uint32_t slotCount;
  std::string line;
};

std::vector<TxEvent> TxEvents(const std::string& log, int adapter, int channel) {
  static const std::regex slotCount(R"("slot_count": (\d+))");
  const std::string who = R"("adapter": )" + std::to_string(adapter) + R"(, "channel": )" + std::to_string(channel);
  std::vector<TxEvent> events;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch count;
    if (line.find(R"("event": "a429-tx")") == std::string::npos || line.find(who) == std::string::npos) continue;
    if (std::regex_search(line, count, slotCount)) {
      events.push_back({static_cast<std::uint32_t>(std::stoul(count[1])), line});
    }
  }
  return events;
}

class Arinc429E2e : public ::testing::Test {
 protected:
  Arinc429E2e() {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
    A429Settings.SetDefaultSettings();
    LastSettings = DefaultLastSettings();
    UpdateGridColumnNumbers();
    MapEditing = MapEditingState{};
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    ClearDisplayTable();
    ChannelMapPeers.arinc429 = &Arinc429Transmit;
    simLog_ = base_.Root() + "/sim.log";
    testing::WriteFileText(base_.Root() + "/sim.json", kSimulatorConfig);
  }
  ~Arinc429E2e() override {
    ChannelMapPeers = {};
    AdapterLink.Reset();
  }

  std::unique_ptr<testing::ChildProcess> StartSimulator() {
    return std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{testing::kPython, testing::SourcePath("tools/kestrel-sim/kestrel-sim"), "--config",
                                 base_.Root() + "/sim.json", "--log", simLog_});
  }

  static std::string ValueOfRow(std::int32_t entry) {
    MutexLock lock("MappedParametersMutex", 5000ms);
    FormatChannelValues();
    return DisplayTable.Row(ShownDisplayRows(entry).first).Value;
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
  std::string simLog_;
};

TEST_F(Arinc429E2e, AppliedChannelsReportIntoTheGridAndTransmitWordsComeBack) {
  KEST10MonReadThread status;
  KEST10CmdThread sender;
  ARINC429RXReadThread receiver;
  status.Start();
  sender.Start();
  receiver.Start();
  ASSERT_TRUE(WaitUntil([&] { return receiver.BoundPort(3) != 0 && sender.PassCount() > 0; }));
  auto simulator = StartSimulator();
  ASSERT_TRUE(WaitUntil([] { return AdapterLink.IsLive(17) && AdapterLink.IsLive(254); }));

  // Nothing is reported before a channel is applied active.
  ARINC429SetupLogic setup;
  setup.OnFormShow();
  ASSERT_EQ(setup.AdapterLines(), (std::vector<std::string>{"KestrelID: 017", "KestrelID: 254"}));
  A429SetupControls typed = setup.Controls();
  typed.rx[2].active = true;
  typed.rx[3].active = true;
  typed.tx[0] = {true, 0, 0, "10", "4"};
  ASSERT_TRUE(setup.ApplyRxButtonClick(typed));
  ASSERT_TRUE(setup.ApplyTxButtonClick(typed));
  setup.UseKestrel10DblClick(1);
  A429SetupControls second = setup.Controls();
  second.rx[0] = {true, 1, "20"};
  ASSERT_TRUE(setup.ApplyRxButtonClick(second));

  ASSERT_TRUE(WaitUntil([] { return A429LabelTable.Read(17, 2, 0132).Count > 3; }));
  ASSERT_TRUE(WaitUntil([] { return A429LabelTable.Read(254, 0, 0203).Count > 3; }));
  EXPECT_EQ(A429LabelTable.Read(254, 0, 0203).Period, 50000u);
  EXPECT_EQ(A429LabelTable.Read(17, 0, 0132).Count, 0u) << "a channel not applied active reports nothing";
  // From here adapter 17 alone sends, so only its labels age.
  second.rx[0].active = false;
  ASSERT_TRUE(setup.ApplyRxButtonClick(second));

  // The grid's receive row.
  ASSERT_TRUE(AddArinc429ParameterToMap(17, 0132, "Test label", 1, 0, 2, 50.0));
  EXPECT_EQ(ValueOfRow(0), "132  00  00003h   11 0 ");

  // A transmit word, defined as the add does it, transmits and comes back on RX3.
  ASSERT_TRUE(AddArinc429ParameterToMap(17, 0301, "Transmitted", 1, 0, 4, 20.0));
  std::int32_t transmitEntry = -1;
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    if (ChannelMap.Entry(i).Key[2] == 4) transmitEntry = i;
  }
  ASSERT_GE(transmitEntry, 0);
  const auto word = static_cast<std::uint32_t>(ChannelMap.Entry(transmitEntry).WordTemplate);
  EXPECT_EQ(ChannelMap.Entry(transmitEntry).Key[0], 0);
  ASSERT_TRUE(WaitUntil([&] { return A429LabelTable.Read(17, 3, 0301).Word == word; }));
  EXPECT_EQ(A429LabelTable.Read(17, 3, 0301).Period, 20000u) << "rate multiple 2 of a 10 ms master rate";

  // Each MAP load defines the map's words again from slot 0: the adapter keeps one word, not three.
  ASSERT_TRUE(SaveMapFile());
  ASSERT_TRUE(LoadMapFile());
  ASSERT_TRUE(LoadMapFile());
  ASSERT_TRUE(WaitUntil([&] { return TxEvents(simLog_, 17, 0).size() >= 6; }));
  const std::vector<TxEvent> events = TxEvents(simLog_, 17, 0);
  EXPECT_EQ(events.back().slotCount, 1u) << events.back().line;
  EXPECT_NE(events.back().line.find(R"("slots": {"0": {"word": )" + std::to_string(word) + ", \"rate_multiple\": 2}}"),
            std::string::npos)
      << events.back().line;

  // Label 012 falls silent; its adapter sending on, it goes stale 5 s (5,000 freshness steps) after its last reception.
  ASSERT_TRUE(WaitUntil([] { return A429LabelTable.Read(17, 2, 012).Count > 0; }));
  std::uint32_t lastCount = 0;
  Clock::time_point lastReception = Clock::now();
  ASSERT_TRUE(WaitUntil(
      [&] {
        const A429LabelReading label = A429LabelTable.Read(17, 2, 012);
        if (label.Count != lastCount) {
          lastCount = label.Count;
          lastReception = Clock::now();
        }
        return label.Freshness == 0;
      },
      15s));
  const double staleAfter = std::chrono::duration<double>(Clock::now() - lastReception).count();
  EXPECT_GE(staleAfter, 4.9);
  EXPECT_LE(staleAfter, 8.0);
  EXPECT_NE(A429LabelTable.Read(17, 2, 0132).Freshness, 0u) << "the label still reported stays fresh";

  // A datagram from a sender that is no adapter is dropped and counted.
  testing::SendFromLoopback(0x7F000028, kA429ReceiveBasePort + 2, std::vector<std::uint8_t>(12, 1));
  ASSERT_TRUE(WaitUntil([&] { return receiver.Counters().UnknownSenders > 0; }));
  receiver.Stop();
  EXPECT_EQ(simulator->Stop(), 0);
  sender.Stop();
  status.Stop();
  EXPECT_NE(testing::RunLogText().find("under 4 bytes: 2, over 3072 bytes: 1, from unknown senders: 1, claiming more "
                                       "pairs than held: 1"),
            std::string::npos);
}

TEST_F(Arinc429E2e, APortAlreadyTakenEndsTheReceiverWithItsSocketsClosed) {
  {
    SocketClass taken(SocketClass::kUdp);
    ASSERT_EQ(taken.Bind(kA429ReceiveBasePort + 1), 0);
    ARINC429RXReadThread receiver;
    receiver.Start();
    ASSERT_TRUE(WaitUntil([&] { return receiver.Finished(); }));
    for (const std::uint16_t port : {51012, 51014, 51015}) {
      SocketClass probe(SocketClass::kUdp);
      EXPECT_EQ(probe.Bind(port), 0) << port << " was given back";
    }
  }
  const std::string log = testing::RunLogText();
  EXPECT_NE(log.find("ARINC429 RX0 BIND Successful"), std::string::npos);
  EXPECT_NE(log.find("ARINC429 RX1 BIND failed to get port"), std::string::npos);
  EXPECT_EQ(log.find("ARINC429 RX2 BIND"), std::string::npos) << "no retry, no further step";
  EXPECT_EQ(log.find("SO_RCVBUF"), std::string::npos);
}

}  // namespace
}  // namespace cvx
