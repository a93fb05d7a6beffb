// The parameter transmitter end to end, on the fixed ports: the program's bus 0 window sends a parameter
// file to the simulated adapter 17, which it finds by its status; and the transmitter feeds a running
// live transmission on this machine, whose frames the simulated adapter 9 takes and the receive decoder
// reads back.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/StartupWindowTable.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/ascbd/PddParameters.h"
#include "tests/engine/RemoteCommandPeers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimulatorLog.h"
#include "tests/transmit/TransmitFixture.h"
#include "tests/ui/ProgramFixture.h"
#include "transmit/ASCBParamTxThread.h"
#include "transmit/ParamTxFormLogic.h"
#include "transmit/TransmitBus.h"
#include "transmit/windows/ASCBParamTxForm.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kFrameBytes = 12288;

// One parameter block line of the simulator: its block and its slots in use (value, status) by slot.
struct SimBlock {
  int block = 0;
  std::map<int, std::pair<std::uint32_t, int>> used;
};

// The parameter blocks the simulator has logged so far, in order; each line is parsed once, as the log grows.
class SimBlockLog {
 public:
  explicit SimBlockLog(const std::string& log) : tail_(log) {}

  const std::vector<SimBlock>& Read() {
    static const std::regex block(R"re("block": (\d+))re"), slot(R"re("(\d+)": \[(\d+), (\d+)\])re");
    for (const std::string& line : tail_.NewLines()) {
      if (line.find(R"("event": "param-block")") == std::string::npos) continue;
      std::smatch b;
      EXPECT_EQ(line.find("error"), std::string::npos) << line;
      if (!std::regex_search(line, b, block)) continue;
      SimBlock taken{std::stoi(b[1]), {}};
      for (auto it = std::sregex_iterator(line.begin(), line.end(), slot); it != std::sregex_iterator(); ++it) {
        taken.used[std::stoi((*it)[1])] = {static_cast<std::uint32_t>(std::stoul((*it)[2])), std::stoi((*it)[3])};
      }
      blocks_.push_back(taken);
    }
    return blocks_;
  }

 private:
  SimLogTail tail_;
  std::vector<SimBlock> blocks_;
};

// The value words one block's slot carried, in the order the simulator took them, each with its status.
std::vector<std::pair<std::uint32_t, int>> SlotRun(const std::vector<SimBlock>& blocks, int block, int slot) {
  std::vector<std::pair<std::uint32_t, int>> run;
  for (const SimBlock& b : blocks) {
    if (b.block != block) continue;
    const auto found = b.used.find(slot);
    run.push_back(found == b.used.end() ? std::pair<std::uint32_t, int>{0, 0} : found->second);
  }
  return run;
}

// The value words of a row on its first ticks, as the transmitter's own ramp makes them.
std::vector<std::uint32_t> CoreRamp(const char* type, double minimum, double maximum, double change, int ticks) {
  ASCBParamTxThread reference;
  reference.AddParameter(0, type, 0, 0, change, maximum, minimum);
  std::vector<std::uint32_t> words;
  for (int i = 0; i < ticks; ++i) {
    reference.StepValues();
    words.push_back(reference.Block(0).Value[0]);
  }
  return words;
}

std::vector<std::uint32_t> Values(const std::vector<std::pair<std::uint32_t, int>>& run) {
  std::vector<std::uint32_t> values;
  for (const auto& [value, status] : run) values.push_back(value);
  return values;
}

constexpr int kMarkerBlock = 31;

// The blocks of the transmitter (0, 1 and 2) the adapter has taken.
std::size_t TransmittedBlocks(SimBlockLog& log) {
  std::size_t count = 0;
  for (const SimBlock& b : log.Read()) count += b.block < 3;
  return count;
}

// Sends an empty block to adapter 17's block 31, which the transmitter leaves alone, and waits until the
// adapter has logged it: by then it has logged every block that reached it before.
bool AdapterCaughtUp(SimBlockLog& log) {
  const auto markers = [&] {
    const std::vector<SimBlock>& blocks = log.Read();
    return std::count_if(blocks.begin(), blocks.end(), [](const SimBlock& b) { return b.block == kMarkerBlock; });
  };
  const auto before = markers();
  std::vector<std::uint8_t> block;
  PutU32(block, 1292);
  block.resize(1292, 0);
  UdpPeer peer("127.0.0.1");
  return peer.SendTo("127.0.0.17", 51100 + kMarkerBlock, block) && QTest::qWaitFor([&] { return markers() > before; }, 10000);
}

class ParamTxE2e : public ProgramFixture {
 protected:
  ParamTxE2e() {
    BackgroundThreads = BackgroundThreadSet{};
    AdapterLink.Reset();
  }
  ~ParamTxE2e() override {
    windows_.reset();
    AdapterLink.Reset();
  }
};

// Channel 5 ramps a Float in block 0, channel 300 an Integer in block 1 (slot 44), channel 600 sends a
// fixed word in block 2 (slot 88).
constexpr const char kRows[] =
    "5; Float ramp; -1; 1; 40; Fresh/Corrupt; Float; \r\n"
    "300; Integer ramp; 0; 10; 80; Stale/Valid; Integer; \r\n"
    "600; Fixed; ; ; ; Stale/Corrupt; Binary; 0xABCD\r\n";

TEST_F(ParamTxE2e, TheWindowSendsAParameterFileToAnAdapterItListsAndAnEditRestartsItsRamp) {
  const std::string simLog = folder_.Root() + "/sim17.log";
  SimBlockLog log(simLog);
  ChildProcess adapter({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--log", simLog, "--adapter", "17",
                        "--param-blocks"});
  ASSERT_TRUE(adapter.Started());
  PrepareProcess();
  windows_ = std::make_unique<ProgramWindows>(application_.Get(), kStartupWindowTable);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(17); }, 30000));

  ShowASCBParamTxForm1(0);
  TASCBParamTxForm1* window = ASCBParamTxForm1(0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->parentWidget(), MainForm) << "owned by the main window";
  window->DestIpAddrComboBox->showPopup();
  const int adapterItem = window->DestIpAddrComboBox->findText(QStringLiteral("Kestrel 017 [127.0.0.17]"));
  ASSERT_GT(adapterItem, 0);
  window->DestIpAddrComboBox->hidePopup();
  window->DestIpAddrComboBox->setCurrentIndex(adapterItem);

  const std::string rows = folder_.Root() + "/rows.prm";
  WriteFileText(rows, kRows);
  dialogs_.ChooseFileNext(rows);
  window->LoadButton->click();
  window->StartButton->click();
  ASSERT_TRUE(window->Logic().Running()) << (dialogs_.Messages().empty() ? "" : dialogs_.Messages().back().text);
  const auto count = [&] { return window->DgramCntEdit->text().toULong(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return count() >= 90; }, 5000));
  const unsigned long earlier = count();
  ASSERT_TRUE(QTest::qWaitFor([&] { return count() > earlier; }, 2000)) << "the count rises";

  // Every pass sends blocks 0, 1 and 2 to 51100, 51101 and 51102 alone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return SlotRun(log.Read(), 1, 44).size() >= 30; }, 10000))
      << "the adapter takes the blocks in its own time";
  std::vector<SimBlock> blocks = log.Read();
  std::set<int> seen;
  for (const SimBlock& b : blocks) seen.insert(b.block);
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
  const auto integers = SlotRun(blocks, 1, 44);
  ASSERT_GE(integers.size(), 30u);
  const std::vector<std::uint32_t> integerRamp = CoreRamp("Integer", 0, 10, 80, static_cast<int>(integers.size()));
  EXPECT_EQ(Values(integers), integerRamp);
  const auto floats = SlotRun(blocks, 0, 5);
  EXPECT_EQ(Values(floats), CoreRamp("Float", -1, 1, 40, static_cast<int>(floats.size())));
  for (const auto& [value, status] : integers) ASSERT_EQ(status, 8);
  for (const auto& [value, status] : floats) ASSERT_EQ(status, 4);
  for (const auto& [value, status] : SlotRun(blocks, 2, 88)) {
    ASSERT_EQ(value, 0xABCDu);
    ASSERT_EQ(status, 12);
  }

  // New limits for channel 300, pushed as the operator leaves the row: its ramp starts again from 50.
  QAbstractItemModel* model = window->ChannelGrid->model();
  window->ChannelGrid->setCurrentIndex(model->index(300, kMinColumn));
  ASSERT_TRUE(model->setData(model->index(300, kMinColumn), QStringLiteral("50")));
  ASSERT_TRUE(model->setData(model->index(300, kMaxColumn), QStringLiteral("60")));
  window->ChannelGrid->setCurrentIndex(model->index(12, kNameColumn));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto run = SlotRun(log.Read(), 1, 44);
    return run.size() > 40 && run.back().first >= 55;
  }, 5000));
  const std::vector<std::uint32_t> after = Values(SlotRun(log.Read(), 1, 44));
  std::size_t restart = 0;
  while (restart < after.size() && after[restart] < 50) ++restart;
  ASSERT_LT(restart, after.size());
  const std::vector<std::uint32_t> restarted(after.begin() + static_cast<std::ptrdiff_t>(restart), after.end());
  EXPECT_EQ(restarted, CoreRamp("Integer", 50, 60, 80, static_cast<int>(restarted.size())));

  // Stop ends the stream: once the adapter has taken a block sent after the stop, and again after some
  // of its status periods, it has no more of the transmitter's.
  window->StopButton->click();
  ASSERT_TRUE(AdapterCaughtUp(log));
  const std::size_t stopped = TransmittedBlocks(log);
  const std::uint32_t statuses = AdapterLink.StatusPacketCounter;
  ASSERT_TRUE(QTest::qWaitFor([&] { return AdapterLink.StatusPacketCounter >= statuses + 5; }, 10000));
  ASSERT_TRUE(AdapterCaughtUp(log));
  EXPECT_EQ(TransmittedBlocks(log), stopped) << "Stop ends the stream";
}

// The blocks sent to this machine feed the VKU ports of bus 0's live transmission; adapter 9's frames,
// read by the receive decoder, carry values of the transmitter's ramps with the statuses of their rows:
// corrupt turns crc2's check word, stale holds crc4's sequence.
TEST_F(ParamTxE2e, BlocksToThisMachineFeedLiveTransmissionWhoseFramesCarryTheRampsAndStatuses) {
  constexpr int kAdapter = 9;
  const std::vector<std::uint8_t> status(1796, 0);
  AdapterLink.StoreStatusDatagram(0x7F000000u | kAdapter, status);
  const BuiltTransmitJob job(TransmitJob(TestConfigEntries(), R"({"first": 0, "count": 1})"));
  ASSERT_TRUE(job.Built());
  TransmitBusStart live =
      StartPddTransmitBus(0, job.RegistryPath(), job.ConfigPath(), kAdapter, DefaultTransmitBusPorts(0));
  ASSERT_EQ(live.code, 0);

  ParamTxFormLogic transmitter;
  struct Row {
    const char* input;
    const char* type;
    const char* minimum;
    const char* maximum;
    const char* change;
    const char* status;
  };
  const Row rows[] = {
      {"crc2.int", "Integer", "0", "1000", "200", "Fresh/Corrupt"},
      {"plain.int", "Integer", "-50", "50", "400", "Fresh/Valid"},
      {"crc4.uint", "Unsigned", "9", "9", "0", "Stale/Valid"},
  };
  for (const Row& row : rows) {
    const int gridRow = static_cast<int>(Input(row.input).channel) + 1;
    transmitter.ChannelGridSetEditText(gridRow, kMinColumn, row.minimum);
    transmitter.ChannelGridSetEditText(gridRow, kMaxColumn, row.maximum);
    transmitter.ChannelGridSetEditText(gridRow, kChangeColumn, row.change);
    ASSERT_EQ(transmitter.StatusComboBoxChange(gridRow, row.status), "");
    transmitter.TypeComboBoxChange(gridRow, row.type);
  }
  ASSERT_EQ(transmitter.StartButtonClick("51100", "Corvexanth [127.0.0.1]", 0), "");
  const VkuUdpInputThread& input = *live.thread->InputThread();
  const auto taken = [&](std::uint32_t port) { return input.Counters(port).Taken > 0; };
  ASSERT_TRUE(QTest::qWaitFor([&] { return taken(0) && taken(1) && taken(2); }, 5000));

  const std::string frames = folder_.Root() + "/frames";
  const std::string steps = folder_.Root() + "/steps.json";
  WriteFileText(steps, R"([{"bus": 0, "first": 0, "count": 160}])");
  ChildProcess adapter({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--log", folder_.Root() + "/sim9.log",
                        "--adapter", std::to_string(kAdapter), "--triggers", steps, "--tx-frames-out", frames,
                        "--duration", "30"});
  ASSERT_TRUE(adapter.Started());
  ASSERT_TRUE(QTest::qWaitFor([&] { return FileSize(frames + "/bus0.bin") >= 160 * kFrameBytes; }, 20000));
  transmitter.StopButtonClick();
  live.thread.reset();

  // Transmit frame n carries slot n mod 80, which the receive decoder reads from frame n + 2.
  ASSERT_EQ(InitializePdd(job.RegistryBytes()), 0);
  const std::vector<std::uint8_t> saved = ReadFileBytes(frames + "/bus0.bin");
  const auto index = [](const char* name) {
    const TestInput& in = Input(name);
    return FindPddParameter(kTestFunctionId, kTestInstance, kTestChannel, static_cast<std::uint32_t>(in.parameterId),
                            in.typeCode);
  };
  const std::int32_t crc2 = index("crc2.int"), plain = index("plain.int"), crc4 = index("crc4.uint");
  ASSERT_GE(crc2, 0);
  const std::vector<std::uint32_t> crc2Ramp = CoreRamp("Integer", 0, 1000, 200, 400);
  const std::vector<std::uint32_t> plainRamp = CoreRamp("Integer", -50, 50, 400, 400);
  const std::set<std::uint32_t> crc2Values(crc2Ramp.begin(), crc2Ramp.end());
  const std::set<std::uint32_t> plainValues(plainRamp.begin(), plainRamp.end());
  auto record = std::make_unique<PddFrameRecord>();
  std::set<std::int32_t> crc2Seen;
  std::int32_t lastCrc2 = 0;
  for (std::size_t i = 0; i < saved.size() / kFrameBytes; ++i) {
    std::memset(record.get(), 0, sizeof *record);
    std::memcpy(record.get(), saved.data() + i * kFrameBytes, kFrameBytes);
    record->FrameNumber += 2;
    DecodePddFrame(*record);
    if (i < 10) continue;  // the blocks of the first frames are not complete yet
    const PddReading<std::int32_t> corrupt = GetPddIntValue(crc2);
    const PddReading<std::int32_t> valid = GetPddIntValue(plain);
    const PddReading<std::uint32_t> stale = GetPddUintValue(crc4);
    ASSERT_EQ(corrupt.status, 4) << "frame " << i;
    ASSERT_EQ(valid.status, 0) << "frame " << i;
    ASSERT_EQ(stale.status, 8) << "frame " << i;
    ASSERT_EQ(stale.value, 9u);
    ASSERT_TRUE(crc2Values.count(static_cast<std::uint32_t>(corrupt.value))) << corrupt.value << " at frame " << i;
    ASSERT_TRUE(plainValues.count(static_cast<std::uint32_t>(valid.value))) << valid.value << " at frame " << i;
    ASSERT_GE(corrupt.value, lastCrc2) << "the ramp rises at frame " << i;
    lastCrc2 = corrupt.value;
    crc2Seen.insert(corrupt.value);
  }
  // How many steps the transmitter took in those frames depends on how it was scheduled: only the move counts.
  EXPECT_GT(crc2Seen.size(), 2u) << "the values move from frame to frame";
}

}  // namespace
}  // namespace cvx::testing
