// The adapter link end to end: the status receiver, the liveness timer and the command sender of the
// program against two simulated adapters on their own loopback addresses and the fixed ports.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/IrigTime.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/adapter/KEST10Mon.h"
#include "engine/adapter/TimerThread.h"
#include "platform/ByteRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimulatorLog.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both clocks are the system's monotonic clock, so the simulator's times compare with ours.
double MonotonicSeconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Each value here is distinct so that the test can trace it to one adapter's record: level 12 must
// come back for 17 and level 9 for 254. 17's name and extension are expected joined as
// "REC17.RAW", while 254 gives no extension and its name is expected bare. The status stop after 4
// s is what makes 254 fall silent.
constexpr const char* kSimulatorConfig = R"({
  "period_ms": 100,
  "irig_start": "200:12:00:00",
  "fields": {"capabilities": 255},
  "adapters": [
    {"id": 17, "fields": {"level": 12, "mode_flags": 3, "analog": [100, 200, 300, 4095], "link_flags": 18,
                          "file_name": "REC17", "file_ext": "RAW", "file_size": 123456,
                          "stream_buffer_size": 1000, "stream_max_occupancy": 760}},
    {"id": 254, "fields": {"level": 9, "link_flags": 64, "file_name": "A429LOG"}, "status_stop_after": 4.0}
  ]
})";

// One command as the simulator logged it. mono is in seconds on the system's monotonic clock, and
// line keeps the whole text so that payloads can be matched word for word.
struct SimCommand {
  int adapter = 0;
  double mono = 0;
  std::uint32_t word0 = 0;
  std::string line;
};

// Picks the fields out by regular expression, in log order. Call it once the simulator has
// stopped, since a half-written command line counts as a failure.
std::vector<SimCommand> ReadSimCommands(const std::string& path) {
  static const std::regex adapter(R"("adapter": (\d+))"), mono(R"("mono": ([0-9.eE+-]+))"), word0(R"("word0": (\d+))");
  std::vector<SimCommand> commands;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.find(R"("event": "command")") == std::string::npos) continue;
    std::smatch a, m, w;
    if (!std::regex_search(line, a, adapter) || !std::regex_search(line, m, mono) ||
        !std::regex_search(line, w, word0)) {
      // ADD_FAILURE fails the test without leaving the function; an ASSERT would not compile here,
      // as the function returns a value.
      ADD_FAILURE() << "unreadable simulator line: " << line;
      continue;
    }
    commands.push_back({std::stoi(a[1]), std::stod(m[1]), static_cast<std::uint32_t>(std::stoul(w[1])), line});
  }
  return commands;
}

// A first word of 0 marks a keep-alive; other commands to the same adapter are passed over.
std::vector<double> KeepAliveTimes(const std::vector<SimCommand>& commands, int adapter) {
  std::vector<double> times;
  for (const SimCommand& c : commands) {
    if (c.adapter == adapter && c.word0 == 0) times.push_back(c.mono);
  }
  return times;
}

class AdapterLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AdapterLink.Reset();
    // The mailboxes are global, so a command left armed earlier in the process must not reach this
    // test's simulator.
    AdapterCommandMailboxes.DisarmAll();
    configPath_ = base_.Root() + "/sim.json";
    simLogPath_ = base_.Root() + "/sim.log";
    testing::WriteFileText(configPath_, kSimulatorConfig);
  }
  void TearDown() override { AdapterLink.Reset(); }

  std::unique_ptr<testing::ChildProcess> StartSimulator() {
    return std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{testing::kPython, testing::SourcePath("tools/kestrel-sim/kestrel-sim"), "--config",
                                 configPath_, "--log", simLogPath_});
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  std::string configPath_;
  std::string simLogPath_;
};

TEST_F(AdapterLinkTest, AdaptersAppearGoAndGetKeepAlivesWhileLive) {
  int refreshes = 0;
  KEST10MonReadThread receiver;
  receiver.SetStatusDisplayRefresh([&](StatusRefreshState&) { ++refreshes; });
  TPeriodicTimerThread timer;
  receiver.Start();
  timer.Start();
  // The simulator starts only after the port is bound, because UDP datagrams sent before that
  // would be lost.
  ASSERT_TRUE(ui_.RunUntil([&] { return receiver.BoundPort() == kAdapterStatusPort; }, 10s));

  auto simulator = StartSimulator();
  ASSERT_TRUE(simulator->Started());
  ASSERT_TRUE(ui_.RunUntil([] { return AdapterLink.IsLive(17) && AdapterLink.IsLive(254); }, 30s));

  // Both adapters, at their addresses, with what their status says.
  EXPECT_EQ(AdapterLink.Address(17), 0x7F000011u);
  EXPECT_EQ(AdapterLink.Address(254), 0x7F0000FEu);
  const AdapterStatusRecord status17 = AdapterLink.StatusSnapshot(17);
  EXPECT_EQ(status17.SoftwareLevel, 12u);
  EXPECT_EQ(status17.ModeFlags, 3u);
  EXPECT_EQ(status17.CapabilityBits, 255u);
  EXPECT_EQ(status17.AnalogInputCounts[0], 100u);
  EXPECT_EQ(status17.AnalogInputCounts[3], 4095u);
  EXPECT_EQ(FixedText(AdapterLink.StreamSnapshot(RecordingStream::Ascb, 17).FileName), "REC17.RAW");
  EXPECT_EQ(AdapterLink.StreamSnapshot(RecordingStream::Ascb, 17).FileSize, 123456u);
  EXPECT_EQ(AdapterLink.StatusSnapshot(254).SoftwareLevel, 9u);
  EXPECT_EQ(FixedText(AdapterLink.StreamSnapshot(RecordingStream::A429, 254).FileName), "A429LOG");

  AdapterLink.SelectedAdapterId = 17;
  ASSERT_TRUE(ui_.RunUntil([] { return AdapterLink.SelectedAdapterIrigTime.load() != 0; }, 5s));
  const std::uint64_t irig = AdapterLink.SelectedAdapterIrigTime.load();
  IrigTimeFields time{};
  // The time is four 16-bit words, lowest first. Only day and hour are checked, since minutes and
  // seconds move on from 12:00:00 while the test runs.
  DecodeIrigBcdTime(irig & 0xFFFF, (irig >> 16) & 0xFFFF, (irig >> 32) & 0xFFFF, irig >> 48, time);
  EXPECT_EQ(time.Day, 200);
  EXPECT_EQ(time.Hours, 12);
  ASSERT_TRUE(ui_.RunUntil([&] { return AdapterLink.SelectedAdapterIrigTime.load() != irig; }, 5s))
      << "the adapter's IRIG time advances";

  KEST10CmdThread sender;
  // Taken before Start(), so it can't be later than the first pass and the lower bounds on
  // keep-alive times below hold.
  const double senderStart = MonotonicSeconds(Clock::now());
  sender.Start();
  // The sender's start clears the ARINC-429 receive mailbox, so commands are armed once it runs.
  ASSERT_TRUE(ui_.RunUntil([&] { return sender.PassCount() > 0; }, 5s));
  ASSERT_TRUE(PostA429RxControl(2, 5, 10000, 17));
  // The 100-character name is longer than the command carries; the log check below expects it cut
  // to 83.
  ASSERT_TRUE(PostPlaybackControl(1, 0x00123456, 0x02001200, std::string(100, 'N'), 254));

  // Adapter 254 falls silent; it must count as gone 20 liveness ticks after its last datagram.
  std::optional<double> lastFresh254, gone254;
  bool seventeenStayedLive = true;
  const auto deadline = Clock::now() + 30s;
  // Polling every 5 ms is much finer than the 100 ms tick, so lastFresh254 ends up just before the
  // first tick after the last datagram. From there to the 20th tick are 19 intervals, about 1.9 s,
  // hence the lower bound of 1.85. If 254 never goes, the deadline ends the loop and the assertion
  // after it fails.
  while (!gone254 && Clock::now() < deadline) {
    ui_.RunFor(5ms);
    const double now = MonotonicSeconds(Clock::now());
    if (AdapterLink.Liveness(254) == kLivenessOnStatus) lastFresh254 = now;
    if (!AdapterLink.IsLive(254)) gone254 = now;
    if (!AdapterLink.IsLive(17)) seventeenStayedLive = false;
  }
  ASSERT_TRUE(lastFresh254 && gone254);
  EXPECT_GE(*gone254 - *lastFresh254, 1.85) << "gone before 20 ticks";
  EXPECT_LE(*gone254 - *lastFresh254, 4.0) << "20 ticks of 100 ms, with scheduling slack";

  // Keep-alives go on to 17 alone for a while.
  ui_.RunUntil([] { return false; }, 2500ms);
  EXPECT_TRUE(seventeenStayedLive && AdapterLink.IsLive(17));
  // Stopped before PassCount() is read, so that the count is final and can be compared exactly
  // with the log.
  sender.Stop();
  const std::uint32_t passes = sender.PassCount();
  // The simulator logs the last keep-alives in its own time.
  EXPECT_TRUE(ui_.RunUntil([&] { return testing::KeepAlivesLogged(simLogPath_, 17) >= passes / 500; }, 10s));
  // The simulator ends before its log is read, so no line is still being written.
  EXPECT_EQ(simulator->Stop(), 0);
  receiver.Stop();
  timer.Stop();
  EXPECT_GT(refreshes, 0);

  const std::vector<SimCommand> commands = ReadSimCommands(simLogPath_);
  const std::vector<double> to17 = KeepAliveTimes(commands, 17);
  const std::vector<double> to254 = KeepAliveTimes(commands, 254);
  // Integer division drops the unfinished round: 2300 passes give 4 keep-alives. The equality
  // needs 17 live throughout, as checked above.
  EXPECT_EQ(to17.size(), passes / 500) << "one keep-alive every 500th pass to a live adapter";
  ASSERT_FALSE(to17.empty());
  // Pass n is due (n - 1) x 2 ms after the sender opened: a late pass may send its keep-alive late, but
  // none goes before its pass.
  for (std::size_t i = 0; i < to17.size(); ++i) {
    // For i = 0 the bound is 499 x 0.002 - 0.001 = 0.997 s, for i = 1 it is 1.997 s; the last
    // millisecond is tolerance.
    EXPECT_GE(to17[i] - senderStart, (500.0 * (i + 1) - 1) * 0.002 - 0.001) << "keep-alive " << i << " waits for its pass";
  }
  // The extra 2.5 s of running spans more than one keep-alive interval of 500 x 2 ms, so at least
  // one falls after 254 went.
  EXPECT_GT(to17.back(), *gone254) << "keep-alives went on after 254 had gone";
  EXPECT_FALSE(to254.empty());
  // The 0.1 s covers a keep-alive already under way when 254 went and the delay until the
  // simulator logs it.
  for (const double t : to254) EXPECT_LT(t, *gone254 + 0.1) << "a keep-alive reached a gone adapter";

  // The simulator, written from the wire format alone, reads the commands as they were meant.
  bool rxControlSeen = false, playbackSeen = false;
  for (const SimCommand& c : commands) {
    if (c.adapter == 17 && c.word0 == 9) {
      rxControlSeen = true;
      EXPECT_NE(c.line.find(R"("payload": {"channel": 2, "flags": 5, "poll_rate_us": 10000})"), std::string::npos);
    }
    // Here 17 is the command's first word, not the adapter's number.
    if (c.adapter == 254 && c.word0 == 17) {
      playbackSeen = true;
      // 33559040 is 0x02001200 and 1193046 is 0x00123456, the two words posted above; the log
      // names the day word first, the call passes it second.
      EXPECT_NE(c.line.find(R"("day_word": 33559040, "second_word": 1193046, "name": ")" + std::string(83, 'N') +
                            R"(", "name_terminated": true)"),
                std::string::npos)
          << c.line;
    }
    EXPECT_EQ(c.word0 >> 24, 0u) << "no adapter id on the wire: " << c.line;
  }
  // Without these flags a command that never arrived would go unnoticed, as the loop checks only
  // what it finds.
  EXPECT_TRUE(rxControlSeen);
  EXPECT_TRUE(playbackSeen);
}

}  // namespace
}  // namespace cvx
