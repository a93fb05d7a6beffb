// The ASCB transmit configuration window of the whole program, on the fixed ports, against simulated
// adapters 7 and 9: Live on 9 over both buses gives the reference frames and sends the NIC IDs, a bus whose
// port is held says so, Stop frees the ports; Playback of each kind of recording set sends the host playback
// mode, then every record in order as the adapter takes it, held back while the adapter is busy, and ends
// with its box; closing the program during either joins every thread and frees every port.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/StartupWindowTable.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimulatorLog.h"
#include "tests/transmit/TransmitFixture.h"
#include "tests/transmit/TxPlaybackFixture.h"
#include "tests/ui/ProgramFixture.h"
#include "transmit/windows/AscbTxConfigForm.h"

namespace cvx::testing {
namespace {

constexpr std::size_t kLiveFrameBytes = 12288;

// Every port a live transmission binds on this machine that another program still holds.
std::vector<std::uint16_t> HeldLivePorts() {
  std::vector<std::uint16_t> ports = {51009, 51010};
  for (std::uint16_t p = 0; p < 32; ++p) ports.insert(ports.end(), {std::uint16_t(51100 + p), std::uint16_t(51200 + p)});
  std::vector<std::uint16_t> held;
  for (const std::uint16_t port : ports) {
    SocketClass socket(SocketClass::kUdp);
    if (socket.Bind(port) != 0) held.push_back(port);
  }
  return held;
}

// The simulator stamps its lines with the system's monotonic clock, which is the steady clock here.
double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double MonoOf(const std::string& line) {
  static const std::regex mono(R"("mono": ([0-9.eE+-]+))");
  std::smatch match;
  return std::regex_search(line, match, mono) ? std::stod(match[1]) : 0.0;
}

// Whether the adapter was free again, after the hold of its host playback mode command (the one after
// the first `modes`), before the first frame of that playback reached it.
// Whether the adapter's busy bit went free before it logged the first frame after the given mode command;
// nothing while it has logged no frame yet, since the program reads a frame before the adapter takes it.
std::optional<bool> HoldEndedBeforeTheFirstFrame(const std::string& log, std::size_t modes) {
  std::ifstream in(log);
  std::size_t modesSeen = 0;
  bool free = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(R"("event": "tx-playback-mode")") != std::string::npos) ++modesSeen;
    if (modesSeen <= modes) continue;
    if (line.find(R"("event": "tx-busy", "adapter": 9, "busy": false)") != std::string::npos) free = true;
    if (line.find(R"("event": "tx-playback-frame")") != std::string::npos) return free;
  }
  return std::nullopt;
}

void Type(QLineEdit* edit, const std::string& text) {
  edit->clear();
  QTest::keyClicks(edit, QString::fromStdString(text));
}

class AscbTxE2e : public ProgramFixture {
 protected:
  AscbTxE2e() {
    BackgroundThreads = BackgroundThreadSet{};
    AdapterLink.Reset();
  }
  ~AscbTxE2e() override {
    windows_.reset();
    AdapterLink.Reset();
  }

  // The program, with adapters 7 and 9 of the simulator listed in the transmit window.
  void StartProgram(const std::vector<std::string>& simulatorOptions) {
    std::vector<std::string> argv = {kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--log", log_,
                                     "--adapter", "9", "--adapter", "7"};
    argv.insert(argv.end(), simulatorOptions.begin(), simulatorOptions.end());
    adapters_ = std::make_unique<ChildProcess>(argv);
    ASSERT_TRUE(adapters_->Started());
    PrepareProcess();
    windows_ = std::make_unique<ProgramWindows>(application_.Get(), kStartupWindowTable);
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(7) && AdapterLink.IsLive(9); }, 30000));
    ASSERT_NE(WindowCommands.openAscbTxConfig, nullptr);
    WindowCommands.openAscbTxConfig();
    window_ = AscbTxConfigForm1;
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    ASSERT_EQ(window_->ActiveKestrelListBox->count(), 2);
    EXPECT_EQ(window_->ActiveKestrelListBox->item(0)->text(), "KestrelID:   7   [127.0.0.7]");
    EXPECT_EQ(window_->ActiveKestrelListBox->item(1)->text(), "KestrelID:   9   [127.0.0.9]");
    window_->ActiveKestrelListBox->setCurrentRow(1);
  }
  std::string LastBox() const {
    const std::vector<ShownMessage> shown = dialogs_.Messages();
    return shown.empty() ? "(none)" : shown.back().text;
  }
  bool Running() const { return window_->Logic().Mode() != AscbTxMode::Idle; }

  std::string log_ = folder_.Root() + "/adapters.log";
  std::unique_ptr<ChildProcess> adapters_;
  TAscbTxConfigForm1* window_ = nullptr;
};

TEST_F(AscbTxE2e, LiveOnAdapter9SendsTheReferenceFramesOfBothBusesAndTheNicIdsAndAHeldPortIsReported) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({}));
  const BuiltTransmitJob bus0(TransmitJob(TestConfigEntries(), R"({"first": 0, "count": 80})"));
  const BuiltTransmitJob bus1(TransmitJob(TestConfigEntries(), R"({"first": 5000, "count": 40})"));
  ASSERT_TRUE(bus0.Built() && bus1.Built());
  TAscbTxConfigForm1& w = *window_;
  Type(w.Bus0RegEdit, bus0.RegistryPath());
  Type(w.Bus0CfgEdit, bus0.ConfigPath());
  Type(w.Bus1RegEdit, bus1.RegistryPath());
  Type(w.Bus1CfgEdit, bus1.ConfigPath());
  for (QCheckBox* box : {w.Bus0TxEnable, w.Bus1TxEnable, w.WriteNicIdsCheckBox}) {
    if (!box->isChecked()) box->click();
  }
  Type(w.Bus0NicIdsEdit, "0x80000000");
  Type(w.Bus1NicIdsEdit, "1");
  w.StartButton->click();
  ASSERT_TRUE(Running()) << LastBox() << RunLogText();
  ASSERT_NE(w.Logic().BusThread(0), nullptr);
  ASSERT_NE(w.Logic().BusThread(1), nullptr);
  EXPECT_EQ(w.StartButton->text(), "Stop");
  EXPECT_FALSE(SaveScreenshot(w, "AscbTxConfigForm1_live_running").empty());

  // Adapter 9's triggers, from a second simulator of it that takes the frames.
  const std::string steps = folder_.Root() + "/steps.json";
  WriteFileText(steps, R"([{"bus": 0, "first": 0, "count": 80}, {"bus": 1, "first": 5000, "count": 40}])");
  const std::string frames = folder_.Root() + "/frames";
  {
    ChildProcess triggers({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", "9", "--command-port",
                           "52001", "--status-to", "127.0.0.1:52000", "--triggers", steps, "--tx-frames-out", frames,
                           "--duration", "30"});
    ASSERT_TRUE(triggers.Started());
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return FileSize(frames + "/bus0.bin") >= 80 * kLiveFrameBytes &&
             FileSize(frames + "/bus1.bin") >= 40 * kLiveFrameBytes;
    }, 20000));
  }
  for (const auto& [bus, job] : {std::pair<int, const BuiltTransmitJob*>{0, &bus0}, {1, &bus1}}) {
    const Bytes saved = ReadFileBytes(frames + "/bus" + std::to_string(bus) + ".bin");
    ASSERT_EQ(saved.size(), job->Triggers().size() * kLiveFrameBytes);
    for (std::size_t i = 0; i < job->Triggers().size(); ++i) {
      ASSERT_EQ(FirstDifference({saved.data() + i * kLiveFrameBytes, kLiveFrameBytes}, job->Frame(i)), -1)
          << "bus " << bus << " frame " << i;
    }
  }
  // The NIC IDs went as command 14, and the adapter reports them back.
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.StatusSnapshot(9).Bus1NicIdMask == 1; }, 5000));
  EXPECT_EQ(AdapterLink.StatusSnapshot(9).Bus0NicIdMask, 0x80000000u);
  const std::vector<std::string> nicIds = SimLines(log_, "nic-ids");
  ASSERT_EQ(nicIds.size(), 1u);
  EXPECT_NE(nicIds[0].find(R"("adapter": 9, "bus0_mask": 2147483648, "bus1_mask": 1)"), std::string::npos) << nicIds[0];

  w.StartButton->click();
  EXPECT_FALSE(Running());
  EXPECT_TRUE(HeldLivePorts().empty());
  w.StartButton->click();
  ASSERT_TRUE(Running()) << "Start binds the ports again: " << LastBox();
  w.StartButton->click();

  {
    SocketClass holder(SocketClass::kUdp);
    ASSERT_EQ(holder.Bind(51010), 0);
    w.StartButton->click();
    EXPECT_EQ(LastBox(), "Error initializing PDD 1: -1");
    EXPECT_TRUE(Running()) << "bus 0 goes on";
    EXPECT_NE(w.Logic().BusThread(0), nullptr);
    EXPECT_EQ(w.Logic().BusThread(1), nullptr);
    w.StartButton->click();
  }
  {
    SocketClass holder(SocketClass::kUdp);
    ASSERT_EQ(holder.Bind(51009), 0);
    // Each of the three starts so far sent the NIC IDs; the adapter logs them in its own time.
    const std::size_t sent = 3;
    ASSERT_TRUE(QTest::qWaitFor([&] { return SimLines(log_, "nic-ids").size() == sent; }, 5000));
    const std::size_t keepAlives = KeepAlivesLogged(log_, 9);
    w.StartButton->click();
    EXPECT_EQ(LastBox(), "Error initializing PDD 0: -1");
    EXPECT_FALSE(Running()) << "nothing runs without bus 0";
    EXPECT_EQ(w.StartButton->text(), "Start");
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeepAlivesLogged(log_, 9) > keepAlives + 1; }, 10000));
    EXPECT_EQ(SimLines(log_, "nic-ids").size(), sent) << "no NIC IDs sent";
  }
  EXPECT_EQ(HeldLivePorts(), std::vector<std::uint16_t>{});
}

struct PlaybackSet {
  const char* name;
  const char* job;
  const char* opened;
  std::size_t frameBytes;
  std::vector<std::size_t> sent;  // reference frames, in order
  int removedSegment = 0;
};

TEST_F(AscbTxE2e, PlaybackSendsTheHostPlaybackModeThenEveryRecordInOrderAndEndsWithItsBox) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({"--field", "level=6", "--field", "capabilities=0x40", "--tx-playback-out",
                                        folder_.Root() + "/played", "--tx-playback-hold", "1.0"}));
  const std::string played = folder_.Root() + "/played/playback.bin";
  const std::string folder = folder_.Root() + "/v1.2";
  std::filesystem::create_directories(folder);
  const auto range = [](std::size_t first, std::size_t count) {
    std::vector<std::size_t> frames;
    for (std::size_t k = first; k < first + count; ++k) frames.push_back(k);
    return frames;
  };
  const PlaybackSet sets[] = {
      {"Held", R"("segments": [40, 20])", ".01", 0x6200, range(0, 60)},
      {"Big", R"("header": "5mb", "segments": [4])", ".01", 0x6200, range(0, 4)},
      {"Max", R"("layout": "max", "segments": [3, 2])", ".01", 0x8200, range(0, 5)},
      {"Prefixed", R"("layout": "eascb-prefixed", "segments": [4])", ".01", 0x6200, range(0, 4)},
      {"MaxPrefixed", R"("layout": "max-prefixed", "segments": [3])", ".01", 0x8200, range(0, 3)},
      {"Untagged", R"("layout": "untagged", "segments": [3, 2])", ".01", 0x6200, range(0, 5)},
      {"Headerless", R"("header": "none", "segments": [4])", ".01", 0x6200, range(0, 4)},
      {"Three", R"("segments": [2, 2, 2])", ".01", 0x6200, range(0, 6)},
      {"ThirdMissing", R"("segments": [2, 2, 2, 2])", ".01", 0x6200, range(0, 4), 3},
      {"FromSecond", R"("segments": [2, 3])", ".02", 0x6200, range(2, 3)},
  };
  TAscbTxConfigForm1& w = *window_;
  w.PlaybackRadioButton->click();
  for (const PlaybackSet& set : sets) {
    SCOPED_TRACE(set.name);
    ASSERT_TRUE(WriteTxSet(folder, set.name, std::string(set.job) + R"(, "irig": {"start": "200:10:20:30.000000"})"));
    if (set.removedSegment != 0) std::filesystem::remove(SegmentPath(folder + "/" + set.name, set.removedSegment));
    dialogs_.ChooseFileNext(folder + "/" + set.name + set.opened);
    w.PBFileChangeButton->click();
    // Get First: the set's first time (the .02 file's own first frame is 25 ms later, in the same second).
    EXPECT_EQ(w.IrigStartEdit->text(), "200:10:20:30");
    const std::size_t before = FileSize(played);
    const std::size_t modes = SimLines(log_, "tx-playback-mode").size();
    const std::size_t boxes = dialogs_.Messages().size();
    w.StartButton->click();
    ASSERT_TRUE(Running()) << LastBox();
    if (std::string(set.name) == "Held") {
      // Busy from the start until a second after the adapter took the mode command: whatever was read
      // before that second was over is nothing, and the adapter's first frame comes after the hold.
      EXPECT_FALSE(SaveScreenshot(w, "AscbTxConfigForm1_playback_held").empty());
      const TxPlaybackCounters& counters = w.Logic().PlaybackThread()->Counters();
      std::vector<std::pair<double, std::uint32_t>> readBy;
      ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::uint32_t read = counters.FramesRead;
        readBy.emplace_back(MonotonicSeconds(), read);
        return read != 0;
      }, 10000));
      const std::vector<std::string> modeLines = SimLines(log_, "tx-playback-mode");
      ASSERT_GT(modeLines.size(), modes);
      const double holdEnd = MonoOf(modeLines[modes]) + 1.0;
      for (const auto& [when, read] : readBy) {
        if (when < holdEnd) EXPECT_EQ(read, 0u) << holdEnd - when << " s before the hold's end";
      }
      std::optional<bool> freeFirst;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (freeFirst = HoldEndedBeforeTheFirstFrame(log_, modes)).has_value(); },
                                  10000));
      EXPECT_TRUE(*freeFirst);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Running(); }, 20000));
    ASSERT_EQ(dialogs_.Messages().size(), boxes + 1);
    EXPECT_EQ(dialogs_.Messages().back().text, "End of Transmit Playback Recording");
    EXPECT_EQ(dialogs_.Messages().back().icon, DialogIcon::Information);
    EXPECT_EQ(w.StartButton->text(), "Start");
    EXPECT_TRUE(w.PBFileEdit->isEnabled() && w.PBFileChangeButton->isEnabled() && w.IrigStartEdit->isEnabled());
    EXPECT_EQ(SimLines(log_, "tx-playback-mode").size(), modes + 1) << "command 17 with mode 0x20";

    const std::vector<Bytes> reference = SentFrames(folder, set.name, set.frameBytes);
    std::vector<Bytes> expected;
    for (const std::size_t k : set.sent) expected.push_back(reference.at(k));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FileSize(played) >= before + expected.size() * set.frameBytes; },
                                5000));
    const Bytes all = ReadFileBytes(played);
    std::vector<Bytes> got;
    for (std::size_t at = before; at + set.frameBytes <= all.size(); at += set.frameBytes) {
      got.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                       all.begin() + static_cast<std::ptrdiff_t>(at + set.frameBytes));
    }
    EXPECT_EQ(FrameNumbers(got), FrameNumbers(expected));
    EXPECT_TRUE(got == expected) << "the bytes differ from the reference";
  }
  EXPECT_TRUE(SimLines(log_, "tx-playback-frame").size() > 0);
  for (const std::string& line : SimLines(log_, "tx-playback-frame")) {
    ASSERT_EQ(line.find("error"), std::string::npos) << "every frame came after the mode command: " << line;
  }
  // Whether the program's sending ever filled the adapter's queue depends on how the two were scheduled;
  // what holds either way is that the adapter's busy bit went free at the hold's end and then only
  // changed, and every frame above arrived in order whatever it said.
  const std::vector<std::string> busy = SimLines(log_, "tx-busy");
  ASSERT_FALSE(busy.empty());
  for (std::size_t k = 0; k < busy.size(); ++k) {
    EXPECT_NE(busy[k].find(k % 2 == 0 ? R"("busy": false)" : R"("busy": true)"), std::string::npos) << busy[k];
  }

  // A start time in the set plays from its frame: 80 frames a second.
  ASSERT_TRUE(WriteTxSet(folder, "Seek", R"("segments": [100, 100], "irig": {"start": "200:10:20:30.000000"})"));
  dialogs_.ChooseFileNext(folder + "/Seek.01");
  w.PBFileChangeButton->click();
  Type(w.IrigStartEdit, "200:10:20:32");
  const std::size_t before = FileSize(played);
  w.StartButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Running(); }, 20000));
  // The adapter takes the last frames in its own time after the program has sent them.
  EXPECT_TRUE(QTest::qWaitFor([&] { return FileSize(played) >= before + 40u * 0x6200; }, 10000));
  const Bytes all = ReadFileBytes(played);
  ASSERT_EQ(all.size() - before, 40u * 0x6200);
  EXPECT_TRUE(std::equal(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                         ReadFileBytes(folder + "/Seek.sent").begin() + 160 * 0x6200));
}

TEST_F(AscbTxE2e, ClosingTheProgramDuringLiveJoinsBothBusesAndFreesEveryPort) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({}));
  const BuiltTransmitJob job(TransmitJob(TestConfigEntries(), R"({"first": 0, "count": 1})"));
  ASSERT_TRUE(job.Built());
  TAscbTxConfigForm1& w = *window_;
  Type(w.Bus0RegEdit, job.RegistryPath());
  Type(w.Bus1RegEdit, job.RegistryPath());
  for (QCheckBox* box : {w.Bus0TxEnable, w.Bus1TxEnable}) {
    if (!box->isChecked()) box->click();
  }
  w.StartButton->click();
  ASSERT_NE(w.Logic().BusThread(1), nullptr) << LastBox();
  EXPECT_EQ(HeldLivePorts().size(), 66u);
  MainForm->close();
  windows_.reset();
  EXPECT_EQ(AscbTxConfigForm1, nullptr);
  EXPECT_EQ(HeldLivePorts(), std::vector<std::uint16_t>{});
  EXPECT_NE(RunLogText().find("ASCB-D transmit bus 1 stopped"), std::string::npos);
}

TEST_F(AscbTxE2e, ClosingTheProgramDuringPlaybackJoinsItsThread) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({"--field", "level=6", "--field", "capabilities=0x40", "--tx-playback-out",
                                        folder_.Root() + "/played"}));
  const std::string played = folder_.Root() + "/played/playback.bin";
  ASSERT_TRUE(WriteTxSet(folder_.Root(), "Long", R"("nic": "zeros", "segments": [4000])"));
  TAscbTxConfigForm1& w = *window_;
  w.PlaybackRadioButton->click();
  dialogs_.ChooseFileNext(folder_.Root() + "/Long.01");
  w.PBFileChangeButton->click();
  w.StartButton->click();
  ASSERT_TRUE(Running()) << LastBox();
  ASSERT_TRUE(QTest::qWaitFor([&] { return FileSize(played) >= 10 * 0x6200; }, 5000));
  MainForm->close();
  windows_.reset();
  EXPECT_EQ(AscbTxConfigForm1, nullptr);
  // The adapter holds the frames the thread counted as sent when it stopped, and no more.
  static const std::regex stopped(R"(ASCB-D transmit playback stopped: frames \d+ read, (\d+) sent)");
  std::smatch match;
  const std::string log = RunLogText();
  ASSERT_TRUE(std::regex_search(log, match, stopped)) << log;
  const std::size_t sent = std::stoul(match[1]);
  EXPECT_LT(sent, 4000u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return FileSize(played) >= sent * 0x6200; }, 10000));
  EXPECT_EQ(FileSize(played), sent * 0x6200) << "nothing is sent once the program has closed";
}

}  // namespace
}  // namespace cvx::testing
