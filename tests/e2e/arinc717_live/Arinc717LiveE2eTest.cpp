// ARINC-717 reception end to end: an FDR sheet read from a workbook into the receiver, the simulated
// adapter told to start by the command sender, its sub-frames taken on the fixed port while noise from
// the adapter and from another sender arrives, the values in the receiver, the value table and the
// channel grid's ARINC-717 rows while the formatter runs, and the stop command.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "arinc/ARINC717Class.h"
#include "arinc/FdrSpreadsheet.h"
#include "engine/Arinc717Values.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/adapter/KEST10Mon.h"
#include "engine/adapter/TimerThread.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/arinc/FdrWorkbookFixture.h"
#include "tests/engine/ChannelMapFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

// ReadSimLog's sub-frame pattern spells this adapter number out, so the two have to change
// together.
constexpr int kAdapter = 17;
constexpr int kIdleAdapter = 18;
constexpr std::uint16_t kReceivePort = 51016;
// Twelve sub-frames are three full rounds of four, so indices 4 and 9, the ones told to lose their
// sync, have passed before the stop is posted and later good ones have followed them.
constexpr std::uint32_t kSubFramesBeforeStop = 12;

// Word 2 of each round: a negative ALT, then a positive one.
constexpr const char* kSimWords = R"({"all": {"2": [2048, 2047]}})";

// The simulator's word n of sub-frame k (its documented pattern and the words file above).
std::uint16_t SimWord(std::uint32_t k, int n) {
  // n counts from 1. Word 2 changes once a round, not once a sub-frame: k = 0 to 3 give 2048, k =
  // 4 to 7 give 2047, k = 8 to 11 give 2048 again.
  if (n == 2) return (k / 4) % 2 == 0 ? 2048 : 2047;
  // The modulo keeps the word within 12 bits. For k = 11 and n = 10 it is 370 + 1111 = 1481, or
  // 0x5C9.
  return static_cast<std::uint16_t>((37 * n + 101 * k) % 4096);
}

struct SimSubFrame {
  std::uint32_t index = 0;
  bool lostSync = false;
};

struct SimLog {
  std::vector<SimSubFrame> subFrames;
  std::vector<std::string> a717Commands;  // "adapter action words"
  std::vector<std::string> events;        // the a717-started, -stopped and -refused lines
};

// Reads the log from its start at each call, so it can be polled while the simulator still writes.
// Lines that fit none of the three patterns are passed over, and the order of the log is kept in
// each list.
SimLog ReadSimLog(const std::string& path) {
  static const std::regex subFrame(R"("event": "a717-subframe", "adapter": 17, "index": (\d+), "sync": \d+, "lost_sync": (true|false))");
  static const std::regex command(R"("adapter": (\d+), .*"name": "A717RxControl", "payload": \{"value": (\d+), "action": (\d+), "words_per_subframe": (\d+)\})");
  // The delimiter re is needed because the pattern itself contains a closing parenthesis followed
  // by a quote, which would end a plain raw string. The adapter is left open, so an event of the
  // idle adapter would be collected too.
  static const std::regex event(R"re("event": "a717-(started|stopped|refused)")re");
  SimLog log;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, subFrame)) {
      log.subFrames.push_back({static_cast<std::uint32_t>(std::stoul(m[1])), m[2] == "true"});
    } else if (std::regex_search(line, m, command)) {
      log.a717Commands.push_back(std::string(m[1]) + " " + std::string(m[2]) + " " + std::string(m[3]) + " " +
                                 std::string(m[4]));
    } else if (std::regex_search(line, event)) {
      log.events.push_back(line);
    }
  }
  return log;
}

// What the receiver must show once it has taken the simulator's sub-frames: for each parameter, its
// completions and the words of the last sub-frame of its own that kept its sync.
struct Expected {
  std::uint32_t count = 0;
  std::uint32_t last = 0;
};
// subFrame 0 takes every sub-frame, 1 to 4 only the one at that place in its round. With indices 0
// to 11 sent and 4 and 9 lost, 0 gives count 10 and last 11, 1 gives count 2 and last 8, and 2
// gives count 2 and last 5.
Expected ExpectedOf(const std::vector<SimSubFrame>& sent, int subFrame) {
  Expected expected;
  for (const SimSubFrame& s : sent) {
    if (s.lostSync || (subFrame != 0 && static_cast<int>(s.index % 4) + 1 != subFrame)) continue;
    ++expected.count;
    expected.last = s.index;
  }
  return expected;
}

std::string Hex3(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03X", value);
  return text;
}

// Writes the highest bit first and keeps leading zeros, so the text has 16 characters for any
// value.
std::string Binary16(std::uint16_t value) {
  std::string text;
  for (int bit = 15; bit >= 0; --bit) text += (value >> bit) & 1 ? '1' : '0';
  return text;
}

std::string Fixed6(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

struct LiveCase {
  std::uint32_t words;
  const char* extension;
  int noiseCount;  // of each kind after each sub-frame, within what a socket buffer holds
};
// GoogleTest finds this by its name and argument type and uses it to show the parameter; without
// it the struct would be printed as raw bytes.
void PrintTo(const LiveCase& c, std::ostream* out) { *out << c.words << " words, " << c.extension; }

class Arinc717LiveE2e : public testing::ChannelMapTest, public ::testing::WithParamInterface<LiveCase> {
 protected:
  void SetUp() override {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
    Arinc717Values.Close();
    simLog_ = folder.Root() + "/sim.log";
    testing::WriteFileText(folder.Root() + "/words.json", kSimWords);
    status_.Start();
    timer_.Start();
    // The status port must be bound before the simulator starts, since the wait for live adapters
    // below depends on what arrives there.
    ASSERT_TRUE(ui_.RunUntil([&] { return status_.BoundPort() == kAdapterStatusPort; }, 10s));
    // The lost-sync indices are checked again by number in the test body, and the noise count
    // feeds its expected totals, so these options and those checks belong together.
    simulator_ = std::make_unique<testing::ChildProcess>(std::vector<std::string>{
        testing::kPython, testing::SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", std::to_string(kAdapter),
        "--adapter", std::to_string(kIdleAdapter), "--log", simLog_, "--a717-rate", "8", "--a717-words",
        folder.Root() + "/words.json", "--a717-lost-sync", "4,9", "--a717-noise", "short,random,foreign",
        "--a717-noise-count", std::to_string(GetParam().noiseCount), "--duration", "120"});
    ASSERT_TRUE(simulator_->Started());
    ASSERT_TRUE(ui_.RunUntil([] { return AdapterLink.IsLive(kAdapter) && AdapterLink.IsLive(kIdleAdapter); }, 30s));
    sender_.Start();
    // The sender's start clears the receive set-up mailboxes, so commands are armed once it runs.
    ASSERT_TRUE(ui_.RunUntil([&] { return sender_.PassCount() > 0; }, 5s));
    // This thread reads the map and the receiver throughout the test, so installing and
    // withdrawing the receiver are tried against a running reader.
    formatter_ = std::thread([this] {
      while (!stopFormatter_) {
        {
          // The inner block gives the mutex back before the sleep, which lets Install, Withdraw
          // and RowTexts in between passes. A pass that cannot get the mutex in time is skipped.
          MutexLock lock("MappedParametersMutex", 5000ms);
          if (lock) FormatChannelValues();
        }
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  // GoogleTest also calls this after a fatal failure in SetUp, so the formatter and the simulator
  // may not exist yet, hence the two checks. After a full test the receiver is already withdrawn,
  // and withdrawing again changes nothing.
  void TearDown() override {
    stopFormatter_ = true;
    if (formatter_.joinable()) formatter_.join();
    Withdraw();
    sender_.Stop();
    if (simulator_) simulator_->Stop();
    status_.Stop();
    timer_.Stop();
    AdapterLink.Reset();
  }

  // As Start does: loaded privately, then published under the mutex with the channels rebound.
  void Install() {
    // The peer pointer, the size of the value table and the channels' links change within one hold
    // of the mutex, so the formatter sees none of them or all. The rows must be loaded before
    // this, because the table is sized from the parameter count.
    MutexLock lock("MappedParametersMutex", 5000ms);
    ASSERT_TRUE(lock);
    ChannelMapPeers.arinc717 = receiver_.get();
    Arinc717Values.Open(receiver_->ParameterCount());
    ResolveChannelDecodeItems(ChannelMap.Count());
  }
  // As Stop does: withdrawn under the mutex, then ended and freed.
  void Withdraw() {
    {
      MutexLock lock("MappedParametersMutex", 5000ms);
      ChannelMapPeers.arinc717 = nullptr;
      Arinc717Values.Close();
    }
    // Freed only after the pointer is cleared and the mutex given back, so a formatter pass that
    // takes the mutex from then on finds the pointer null.
    receiver_.reset();
  }

  // The entry is looked up by its name afterwards, and the first match wins. Application and group
  // are not compared, so a test needs a different parameter name for each channel. Returns -1 if
  // no entry has the name.
  std::int32_t AddChannel(const char* application, const char* group, const char* parameter) {
    EXPECT_TRUE(AddArinc717ParameterToMap(application, group, parameter, nullptr));
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
      if (FixedText(ChannelMap.Entry(i).Name) == std::string(" A717: ") + parameter) return i;
    }
    return -1;
  }

  // Returns copies made under the mutex, because the formatter rewrites the rows every few
  // milliseconds. Only the entry's first display row is read.
  std::pair<std::string, std::string> RowTexts(std::int32_t entry) {
    MutexLock lock("MappedParametersMutex", 5000ms);
    const DisplayTextRow& row = DisplayTable.Row(ShownDisplayRows(entry).first);
    return {row.Value, row.Status};
  }

  // Asks the receiver directly, past the value table and the grid, so a wrong value can be told
  // from a wrong display. It needs receiver_, so it cannot be called after Withdraw.
  std::string ValueText(const char* name, const char* application, const char* group, std::uint32_t* count) {
    char text[kArinc717ValueTextBytes] = {};
    const std::int32_t index = receiver_->FindParameter(name, application, group);
    EXPECT_EQ(receiver_->FormatParameterValue(text, sizeof text, count, index), 0) << name;
    return text;
  }

  testing::TestUiDispatcher ui_;
  KEST10MonReadThread status_;
  TPeriodicTimerThread timer_;
  KEST10CmdThread sender_;
  std::unique_ptr<testing::ChildProcess> simulator_;
  std::string simLog_;
  std::unique_ptr<ARINC717Class> receiver_;
  std::thread formatter_;
  // Atomic because the formatter thread reads it outside the mutex; it has to be set before the
  // join, which would otherwise wait forever.
  std::atomic<bool> stopFormatter_{false};
};

// The channels enter the map before a receiver exists and are linked in Install. What is expected
// is then worked out from the simulator's own log, not from a fixed number of sub-frames, since
// more than twelve may be sent before the stop takes effect.
TEST_P(Arinc717LiveE2e, SubFramesOfTheStartedAdapterFillTheValuesAndTheGridRowsWhateverNoiseComes) {
  const LiveCase& c = GetParam();
  const std::string workbook = folder.Root() + "/fdr" + c.extension;
  ASSERT_TRUE(testing::BuildFdrWorkbook(testing::kReceptionFdrWorkbook, workbook));
  DbConnection connection;
  ASSERT_TRUE(connection.Open(workbook).ok);
  std::vector<FdrRow> rows;
  ASSERT_TRUE(ReadFdrSheet(connection, "FDR$", rows).ok);

  const std::int32_t alt = AddChannel("FDR", "AIR", "ALT");
  const std::int32_t n1 = AddChannel("FDR", "ENGINE", "N1");
  const std::int32_t egt = AddChannel("FDR", "ENGINE", "EGT");
  const std::int32_t flap = AddChannel("", "", "FLAP");
  const std::int32_t missing = AddChannel("FDR", "ENGINE", "MISSING");

  receiver_ = std::make_unique<ARINC717Class>(c.words);
  const bool longest = c.words == 8192;
  // HI lies on word 8192, so it is taken only in the longest case: the returned number falls from
  // 3 to 2 while the parameters rise from 4 to 5.
  EXPECT_EQ(LoadFdrRows(*receiver_, rows), longest ? 2 : 3);
  EXPECT_EQ(receiver_->ParameterCount(), longest ? 5 : 4);
  // The port is opened before the start command is posted, so sub-frames that come before the
  // receiver's thread runs wait in the socket. The exact count below allows no loss.
  ASSERT_EQ(receiver_->OpenSocket(kReceivePort, FormatIpv4(AdapterLink.Address(kAdapter))), 0);
  Install();
  ASSERT_TRUE(PostA717RxControl(0, 1, c.words, kAdapter));
  receiver_->Start();

  ASSERT_TRUE(ui_.RunUntil([&] { return receiver_->SubFrameCount() >= kSubFramesBeforeStop; }, 30s))
      << receiver_->SubFrameCount();
  ASSERT_TRUE(PostA717RxControl(0, 2, c.words, kAdapter));
  // Waiting for the stop event in the log makes the list of sent sub-frames final before it is
  // read for the expectations.
  ASSERT_TRUE(ui_.RunUntil(
      [&] {
        const SimLog log = ReadSimLog(simLog_);
        return !log.events.empty() && log.events.back().find(R"("reason": "command")") != std::string::npos;
      },
      10s));
  const SimLog log = ReadSimLog(simLog_);
  const std::vector<SimSubFrame>& sent = log.subFrames;
  ASSERT_GE(sent.size(), kSubFramesBeforeStop);
  // Indices without a gap show that the log holds each sub-frame from the first on.
  for (std::size_t k = 0; k < sent.size(); ++k) {
    EXPECT_EQ(sent[k].index, k);
    EXPECT_EQ(sent[k].lostSync, k == 4 || k == 9);
  }

  // The last sub-frame is extracted a slice a pass, about a second after it came, and each parameter in
  // its own slice: every one is waited for.
  const Expected all = ExpectedOf(sent, 0);
  const Expected sf1 = ExpectedOf(sent, 1);
  const Expected sf2 = ExpectedOf(sent, 2);
  const auto received = [&](const char* name, const char* application, const char* group) {
    const A717Parameter* parameter = receiver_->FindParameterRecord(name, application, group);
    // A parameter that is not found gives the largest count, since 0 could pass for a parameter
    // that has simply received nothing.
    return parameter ? parameter->receptionCount.load() : ~0u;
  };
  const auto allExtracted = [&] {
    return received("ALT", "FDR", "AIR") == all.count && received("N1", "FDR", "ENGINE") == all.count &&
           received("EGT", "FDR", "ENGINE") == sf1.count && received("FLAP", "", "") == sf2.count &&
           (!longest || received("HI", "FDR", "ENGINE") == ExpectedOf(sent, 3).count);
  };
  ASSERT_TRUE(ui_.RunUntil(allExtracted, 10s)) << received("ALT", "FDR", "AIR") << " of " << all.count;
  // The noise may trail the last sub-frame.
  EXPECT_TRUE(ui_.RunUntil([&] {
    // Foreign noise has its own counter, while the other two kinds both land in the short one,
    // hence the factor 2. Twelve sub-frames with 8 of each kind make 96 foreign and 192 short. The
    // wait accepts more than that; the exact checks follow.
    return receiver_->ForeignDatagrams() >= sent.size() * c.noiseCount &&
           receiver_->ShortDatagrams() >= 2 * sent.size() * c.noiseCount;
  }, 10s));
  EXPECT_EQ(receiver_->SubFrameCount(), sent.size()) << "lost sync counts, noise does not";
  EXPECT_EQ(receiver_->ForeignDatagrams(), sent.size() * c.noiseCount);
  EXPECT_EQ(receiver_->ShortDatagrams(), 2 * sent.size() * c.noiseCount);
  EXPECT_EQ(receiver_->LastSyncWord(), kA717SyncWords[(sent.size() - 1) % 4]);

  std::uint32_t count = 0;
  // ALT is a signed 12-bit word with a step of 0.5: 2048 stands for -2048 and shows -1024.000000,
  // 2047 shows 1023.500000.
  const double altValue = (SimWord(all.last, 2) == 2048 ? -2048.0 : 2047.0) * 0.5;
  EXPECT_EQ(ValueText("ALT", "FDR", "AIR", &count), Fixed6(altValue));
  EXPECT_EQ(count, all.count);
  // N1 is joined from two words, the low 8 bits of word 10 above the low 4 bits of word 11. For
  // sub-frame 11 these are 0xC9 and 0xE, which make 0xC9E = 3230, shown as 807.500000.
  const std::uint32_t n1Raw = (SimWord(all.last, 10) & 0xFFu) << 4 | (SimWord(all.last, 11) & 0xFu);
  EXPECT_EQ(ValueText("N1", "FDR", "ENGINE", &count), Fixed6(n1Raw * 0.25));
  EXPECT_EQ(count, all.count);
  EXPECT_EQ(ValueText("EGT", "FDR", "ENGINE", &count), Hex3(SimWord(sf1.last, 12)));
  EXPECT_EQ(count, sf1.count) << "sub-frame 4 lost its sync: EGT kept the value of sub-frame 0";
  EXPECT_EQ(ValueText("FLAP", "", "", &count), Binary16(SimWord(sf2.last, 64)));
  EXPECT_EQ(count, sf2.count);
  if (longest) {
    const Expected sf3 = ExpectedOf(sent, 3);
    // 37 * 8192 is a multiple of 4096, so this word depends on the index alone: sub-frame 10 gives
    // 1010.
    EXPECT_EQ(ValueText("HI", "FDR", "ENGINE", &count), std::to_string(SimWord(sf3.last, 8192) & 0xFFF));
    EXPECT_EQ(count, sf3.count);
  }

  // The formatter, looping all along, shows the same in the grid's ARINC-717 rows once a pass has run.
  const auto altRow = std::make_pair(Fixed6(altValue), "RxCnt  [" + std::to_string(all.count) + "]");
  const auto egtRow = std::make_pair(Hex3(SimWord(sf1.last, 12)), "RxCnt  [" + std::to_string(sf1.count) + "]");
  EXPECT_TRUE(ui_.RunUntil(
      [&] {
        return RowTexts(alt) == altRow && RowTexts(egt) == egtRow && RowTexts(n1).first == Fixed6(n1Raw * 0.25) &&
               RowTexts(flap).first == Binary16(SimWord(sf2.last, 64));
      },
      10s));
  // The wait above tells only that some row differs; these single checks show which one and its
  // text.
  EXPECT_EQ(RowTexts(alt), altRow);
  EXPECT_EQ(RowTexts(n1).first, Fixed6(n1Raw * 0.25));
  EXPECT_EQ(RowTexts(egt), egtRow);
  EXPECT_EQ(RowTexts(flap).first, Binary16(SimWord(sf2.last, 64)));
  EXPECT_EQ(RowTexts(missing), std::make_pair(std::string("Not Found in Spreadsheet"), std::string("RxCnt  [0]")));

  // Stopped: withdrawn while the formatter runs; the rows show no receiver.
  Withdraw();
  EXPECT_TRUE(ui_.RunUntil([&] { return RowTexts(alt) == std::make_pair(std::string(), std::string("RxCnt  [0]")); }, 10s))
      << RowTexts(alt).first << " " << RowTexts(alt).second;

  const std::string w = std::to_string(c.words);
  // Comparing the whole list also proves that each command was sent once. Action 1 starts and 2
  // stops.
  EXPECT_EQ(log.a717Commands, (std::vector<std::string>{"17 0 1 " + w, "17 0 2 " + w}));
  ASSERT_EQ(log.events.size(), 2u) << "started and stopped, adapter 17 alone";
  EXPECT_NE(log.events[0].find(R"("event": "a717-started", "adapter": 17, "words": )" + w), std::string::npos);
  EXPECT_NE(log.events[1].find(R"("event": "a717-stopped", "adapter": 17)"), std::string::npos);
}

// Both workbook formats run at 512 words. 64 is the shortest length that still holds FLAP's word
// 64, and 8192 is the one that reaches HI.
INSTANTIATE_TEST_SUITE_P(WordsAndWorkbooks, Arinc717LiveE2e,
                         ::testing::Values(LiveCase{512, ".xls", 8}, LiveCase{512, ".xlsx", 8},
                                           LiveCase{64, ".xlsx", 8}, LiveCase{8192, ".xls", 1}),
                         [](const ::testing::TestParamInfo<LiveCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // extension's dot is skipped, giving 512_xls for example.
                           return std::to_string(info.param.words) + "_" + std::string(info.param.extension + 1);
                         });

}  // namespace
}  // namespace cvx
