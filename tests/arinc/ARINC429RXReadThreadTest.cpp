/*
 * Checks how received ARINC-429 datagrams become label table readings, how those readings age, and
 * how the receive thread starts, runs and stops. Most tests hand datagrams straight to a receiver
 * with Take and choose the time given to AgeLastSender, so no socket or real clock is involved.
 * Two use loopback sockets: one for a single Pass over all channels, one for the whole thread and
 * its log. The label table and the adapter link are shared by the whole process, which is why they
 * are reset around the tests that use them.
 */
#include "arinc/ARINC429RXReadThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/A429LabelTable.h"
#include "engine/FolderTree.h"
#include "engine/adapter/AdapterTables.h"
#include "tests/arinc/CommandCapture.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Loopback addresses whose last byte is the adapter's id: 11h is 17 and 12h is 18.
constexpr std::uint32_t kAdapter17 = 0x7F000011;
constexpr std::uint32_t kAdapter18 = 0x7F000012;

// One reception as it travels: the ARINC word, whose low byte is the label, then its period, four
// bytes each.
struct Pair {
  std::uint32_t word;
  std::uint32_t period;
};

// N, then the pairs, then any extra bytes.
Bytes Datagram(std::uint32_t claimed, const std::vector<Pair>& pairs, std::size_t extra = 0) {
  // The claimed count is written as given and has no influence on the size, so a datagram can
  // claim more or fewer pairs than it holds. Claiming 2 with one pair and 4 extra bytes gives 4 +
  // 8 + 4 = 16 bytes.
  Bytes bytes(4 + pairs.size() * 8 + extra, 0);
  std::memcpy(bytes.data(), &claimed, 4);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Pair i has its word at byte 4 + 8i and its period four bytes later. Both are copied in the
    // host's byte order.
    std::memcpy(bytes.data() + 4 + 8 * i, &pairs[i].word, 4);
    std::memcpy(bytes.data() + 8 + 8 * i, &pairs[i].period, 4);
  }
  return bytes;
}

// The honest form, which claims just the pairs it holds.
Bytes Datagram(const std::vector<Pair>& pairs) { return Datagram(static_cast<std::uint32_t>(pairs.size()), pairs); }

class ReceiverTest : public ::testing::Test {
 protected:
  // Both adapters have to be live, or the receiver would count their datagrams as from unknown
  // senders and store nothing.
  ReceiverTest() {
    AdapterLink.Reset();
    A429LabelTable.Clear();
    testing::MakeAdapterLive(17);
    testing::MakeAdapterLive(18);
  }
  ~ReceiverTest() override {
    AdapterLink.Reset();
    A429LabelTable.Clear();
  }
  A429Receiver receiver_{0};
};

// Adds the four outcomes that exclude one another, so one datagram must give a sum of 1. Pairs and
// ClampedDatagrams stay out, as they come on top of an outcome.
std::uint32_t Counted(const A429ReceptionCounters& c) {
  return c.Datagrams + c.ShortDatagrams + c.LongDatagrams + c.UnknownSenders;
}

TEST_F(ReceiverTest, OnlyThePairsADatagramHoldsAreStoredAndOnlyFromLiveAdaptersAtTheirAddress) {
  // Every pair in the table has a label of its own, so the readings after the loop tell which rows
  // stored something. The claimed N is cut to the whole pairs held: 1000 in a datagram of 20 bytes
  // gives 2, and 2 in one of 16 bytes gives 1, the last 4 bytes being ignored. An N below the
  // pairs held is obeyed and doesn't count as cut.
  const struct {
    const char* name;
    std::uint32_t sender;
    Bytes datagram;
    std::uint32_t stored;
    // A pointer to the member that must go up; the sum then shows that no other outcome did.
    std::atomic<std::uint32_t> A429ReceptionCounters::*counter;
    bool clamped;
  } cases[] = {
      {"two pairs", kAdapter17, Datagram({{0x101, 10}, {0x102, 20}}), 2, &A429ReceptionCounters::Datagrams, false},
      {"N = 0", kAdapter17, Datagram({}), 0, &A429ReceptionCounters::Datagrams, false},
      {"N beyond the pairs", kAdapter17, Datagram(1000, {{0x103, 30}, {0x104, 40}}), 2,
       &A429ReceptionCounters::Datagrams, true},
      {"N beyond, a part of a pair", kAdapter17, Datagram(2, {{0x105, 50}}, 4), 1, &A429ReceptionCounters::Datagrams,
       true},
      {"N below the pairs", kAdapter17, Datagram(1, {{0x106, 60}, {0x107, 70}}), 1, &A429ReceptionCounters::Datagrams,
       false},
      {"three bytes", kAdapter17, Bytes{1, 0, 0}, 0, &A429ReceptionCounters::ShortDatagrams, false},
      {"empty", kAdapter17, Bytes{}, 0, &A429ReceptionCounters::ShortDatagrams, false},
      {"an adapter that is not live", 0x7F000028, Datagram({{0x108, 80}}), 0, &A429ReceptionCounters::UnknownSenders,
       false},
      {"a live adapter's id from another address", 0x7F000111, Datagram({{0x109, 90}}), 0,
       &A429ReceptionCounters::UnknownSenders, false},
      {"an address ending in .0", 0x7F000100, Datagram({{0x10A, 1}}), 0, &A429ReceptionCounters::UnknownSenders, false},
      {"an address ending in .255", 0x7F0000FF, Datagram({{0x10B, 1}}), 0, &A429ReceptionCounters::UnknownSenders,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new receiver starts its counters at zero for each row, while the label table keeps what
    // all rows stored.
    A429Receiver receiver(0);
    receiver.Take(2, c.sender, c.datagram);
    const A429ReceptionCounters& counted = receiver.Counters();
    EXPECT_EQ(counted.*(c.counter), 1u);
    EXPECT_EQ(Counted(counted), 1u);
    EXPECT_EQ(counted.Pairs, c.stored);
    EXPECT_EQ(counted.ClampedDatagrams, c.clamped ? 1u : 0u);
  }
  // What was stored, each pair under its own label on channel 2 of adapter 17, and nothing else.
  for (const std::uint32_t word : {0x101u, 0x102u, 0x103u, 0x104u, 0x105u, 0x106u}) {
    // The low byte is the label: word 0x103 is found under 3, with the period (0x103 - 0x100) * 10
    // = 30.
    const A429LabelReading entry = A429LabelTable.Read(17, 2, static_cast<std::int32_t>(word & 0xFF));
    EXPECT_EQ(entry.Word, word);
    EXPECT_EQ(entry.Period, (word - 0x100) * 10);
    EXPECT_EQ(entry.Count, 1u);
    EXPECT_EQ(entry.Freshness, 5000u);
  }
  // Label 07 is the second pair of the datagram that claimed only one; the others came from
  // senders that were refused.
  for (const int label : {0x07, 0x08, 0x09, 0x0A, 0x0B}) {
    EXPECT_EQ(A429LabelTable.Read(17, 2, label).Count, 0u) << label;
  }
  // The refused rows must not have landed under the id in their own last address byte either: 28h
  // is 40, then 0 and 255.
  EXPECT_EQ(A429LabelTable.Read(40, 2, 0x08).Count, 0u);
  EXPECT_EQ(A429LabelTable.Read(0, 2, 0x0A).Count, 0u);
  EXPECT_EQ(A429LabelTable.Read(255, 2, 0x0B).Count, 0u);
}

TEST_F(ReceiverTest, TheSameLabelTwiceKeepsTheSecondWordAndCountsTwo) {
  // Both words end in 5A and so share a label though their upper bits differ. The later pair wins,
  // but each reception counts.
  receiver_.Take(1, kAdapter17, Datagram({{0x60000C5A, 12500}, {0x80000C5A, 25000}}));
  const A429LabelReading entry = A429LabelTable.Read(17, 1, 0x5A);
  EXPECT_EQ(entry.Word, 0x80000C5Au);
  EXPECT_EQ(entry.Period, 25000u);
  EXPECT_EQ(entry.Count, 2u);
  EXPECT_EQ(A429LabelTable.Read(17, 0, 0x5A).Count, 0u) << "another channel";
}

TEST_F(ReceiverTest, TheCountWrapsModulo2To32AndLeavesTheFreshnessItsOwn) {
  // Count and freshness are set together as two halves of one value, so a careless increment of
  // FFFFFFFFh could carry into the freshness. The 17 must give way to a full 5000 and not to 5001
  // or 18.
  A429LabelTable.Find(17, 1, 0x5A)->CountFreshness = A429Halves(0xFFFFFFFF, 17);
  receiver_.Take(1, kAdapter17, Datagram({{0x5A, 1}}));
  EXPECT_EQ(A429LabelTable.Read(17, 1, 0x5A).Count, 0u);
  EXPECT_EQ(A429LabelTable.Read(17, 1, 0x5A).Freshness, 5000u);
  receiver_.Take(1, kAdapter17, Datagram({{0x5A, 1}}));
  EXPECT_EQ(A429LabelTable.Read(17, 1, 0x5A).Count, 1u);
}

TEST_F(ReceiverTest, AReaderAlwaysSeesAWordWithThePeriodThatCameWithIt) {
  // Every word carries its period in its data bits, so a reading mixing two receptions shows.
  std::atomic<bool> receiving{true};
  std::thread writer([&] {
    // The period k sits above the label byte, and k stays below 20000, so the shift by 8 loses no
    // bits.
    for (std::uint32_t k = 1; k < 20000; ++k) receiver_.Take(0, kAdapter17, Datagram({{k << 8 | 0x33, k}}));
    receiving = false;
  });
  int mixed = 0;
  while (receiving) {
    // Reads as fast as it can while the writer runs. Before the first reception word and period
    // are both 0, which agrees too and isn't taken for a mix.
    const A429LabelReading reading = A429LabelTable.Read(17, 0, 0x33);
    if (reading.Word >> 8 != reading.Period) ++mixed;
  }
  writer.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(A429LabelTable.Read(17, 0, 0x33).Count, 19999u);
}

TEST_F(ReceiverTest, OnlyTheLastSendersLabelsAgeAndAStoppedLabelGoesStaleAfter5000Passes) {
  // Passes a millisecond apart, each one freshness step.
  A429Receiver::Clock::time_point now{};
  // Moves the made-up clock on before each pass, so the passes are exactly 1 ms apart whatever the
  // machine's load.
  const auto agePass = [&] { receiver_.AgeLastSender(now += 1ms); };
  agePass();  // before any datagram: nothing to age
  receiver_.Take(0, kAdapter17, Datagram({{0x01, 1}}));
  receiver_.Take(3, kAdapter18, Datagram({{0x02, 1}}));
  // A datagram without pairs still makes its sender the one that sent last.
  receiver_.Take(1, kAdapter17, Datagram({}));
  // Adapter 17 sent last, so its label drops from 5000 to 4990, and the 4989 passes further down
  // bring it to 1.
  for (int pass = 0; pass < 10; ++pass) agePass();
  EXPECT_EQ(A429LabelTable.Read(17, 0, 0x01).Freshness, 4990u);
  EXPECT_EQ(A429LabelTable.Read(18, 3, 0x02).Freshness, 5000u) << "a silent adapter's labels keep theirs";
  for (int pass = 0; pass < 4989; ++pass) agePass();
  EXPECT_EQ(A429LabelTable.Read(17, 0, 0x01).Freshness, 1u);
  agePass();
  // One pass more than needed: the freshness must stop at 0 and not wrap round.
  agePass();
  EXPECT_EQ(A429LabelTable.Read(17, 0, 0x01).Freshness, 0u);
  EXPECT_EQ(A429LabelTable.Read(17, 0, 0x01).Count, 1u);
}

TEST_F(ReceiverTest, LabelsAgeByTheTimeBetweenPassesAsMillisecondPassesWouldHave) {
  const A429Receiver::Clock::time_point start{};
  // Times are counted from a fixed start and not from the last pass, so a row of calls can also
  // step backwards.
  const auto at = [&](std::chrono::microseconds since) { receiver_.AgeLastSender(start + since); };
  const auto freshness = [](int adapter, int channel, int label) {
    return A429LabelTable.Read(adapter, channel, label).Freshness;
  };
  // The first pass only sets the time from which the next ones measure.
  at(0us);
  receiver_.Take(0, kAdapter17, Datagram({{0x01, 1}, {0x03, 1}}));
  at(37ms);
  EXPECT_EQ(freshness(17, 0, 0x01), 4963u) << "a pass after 37 ms of sleep";
  // Parts of a millisecond add up over passes and are never lost nor counted twice.
  for (int pass = 1; pass <= 10; ++pass) at(37ms + pass * 300us);
  EXPECT_EQ(freshness(17, 0, 0x01), 4960u) << "3 ms in ten passes";
  // 37 ms and 3999 us make 40.999 ms, of which 40 whole milliseconds are already taken off: 5000 -
  // 40 = 4960. The missing microsecond arrives with the pass at 41 ms.
  at(37ms + 3999us);
  EXPECT_EQ(freshness(17, 0, 0x01), 4960u);
  at(41ms);
  EXPECT_EQ(freshness(17, 0, 0x01), 4959u);
  // A time that runs back ages nothing.
  at(30ms);
  EXPECT_EQ(freshness(17, 0, 0x01), 4959u);

  // The time until another adapter's datagram is the last sender's; from then on that one ages alone.
  receiver_.Take(0, kAdapter17, Datagram({{0x03, 2}}));
  // The pass at 30 ms didn't move the reference back: from 41 to 141 ms is 100 steps, so label 01
  // goes from 4959 to 4859 and the renewed 03 from 5000 to 4900.
  at(141ms);
  receiver_.Take(2, kAdapter18, Datagram({{0x02, 1}}));
  at(241ms);
  EXPECT_EQ(freshness(17, 0, 0x01), 4859u);
  EXPECT_EQ(freshness(17, 0, 0x03), 4900u);
  EXPECT_EQ(freshness(18, 2, 0x02), 4900u);

  // A silent label is stale once 5 s have passed since its reception, after any sleep, even a long one.
  receiver_.Take(2, kAdapter18, Datagram({{0x04, 1}}));
  at(241ms + 4999ms);
  EXPECT_EQ(freshness(18, 2, 0x04), 1u);
  // Label 02 had 4900 left and 4999 ms passed, so the step is larger than the remainder and has to
  // end at 0.
  EXPECT_EQ(freshness(18, 2, 0x02), 0u);
  at(241ms + 5000ms);
  EXPECT_EQ(freshness(18, 2, 0x04), 0u);
  receiver_.Take(2, kAdapter18, Datagram({{0x05, 1}}));
  // A hundred years are about 3.15e12 ms, far beyond 32 bits. The elapsed time must be limited
  // before it is narrowed, or the label could look fresh again.
  at(241ms + 5000ms + std::chrono::hours(24 * 365 * 100));
  EXPECT_EQ(freshness(18, 2, 0x05), 0u);
  EXPECT_EQ(freshness(17, 0, 0x03), 4900u) << "a silent adapter's labels keep theirs";
  EXPECT_EQ(A429LabelTable.Read(18, 2, 0x05).Count, 1u);
}

TEST_F(ReceiverTest, APassDrainsEveryChannelAndDropsDatagramsTooLongForTheBuffer) {
  ASSERT_TRUE(receiver_.Open());
  std::vector<Pair> full;
  // The word is the index itself, so the labels start over after 255: indexes 126 and 382 both
  // have label 126.
  for (std::uint32_t i = 0; i < 383; ++i) full.push_back({i, i});
  const Bytes largest = Datagram(full);
  // 4 + 383 * 8. The next two sends add 4 and 5 bytes, which makes 3072, still taken, and 3073,
  // one too many.
  ASSERT_EQ(largest.size(), 3068u);
  testing::SendFromLoopback(kAdapter17, static_cast<std::uint16_t>(receiver_.BoundPort(0)), largest);
  testing::SendFromLoopback(kAdapter17, static_cast<std::uint16_t>(receiver_.BoundPort(0)), Datagram(383, full, 4));
  testing::SendFromLoopback(kAdapter17, static_cast<std::uint16_t>(receiver_.BoundPort(0)), Datagram(383, full, 5));
  for (std::uint32_t k = 0; k < 40; ++k) {
    testing::SendFromLoopback(kAdapter18, static_cast<std::uint16_t>(receiver_.BoundPort(3)), Datagram({{0x77, k}}));
  }
  receiver_.Pass(A429Receiver::Clock::now());
  const A429ReceptionCounters& counted = receiver_.Counters();
  // Two large datagrams and the 40 small ones; the one that is too long counts only as long.
  EXPECT_EQ(counted.Datagrams, 42u);
  EXPECT_EQ(counted.LongDatagrams, 1u) << "3,073 bytes";
  EXPECT_EQ(counted.Pairs, 2u * 383 + 40);
  // Labels 0..126 came twice in each datagram of 383 pairs, 127..255 once.
  EXPECT_EQ(A429LabelTable.Read(17, 0, 0).Count, 4u);
  EXPECT_EQ(A429LabelTable.Read(17, 0, 200).Count, 2u);
  // Index 382 comes after 126 in the datagram, so its period is the one that stays.
  EXPECT_EQ(A429LabelTable.Read(17, 0, 126).Period, 382u);
  EXPECT_EQ(A429LabelTable.Read(18, 3, 0x77).Count, 40u) << "one pass takes all that waits";
  EXPECT_EQ(A429LabelTable.Read(18, 3, 0x77).Period, 39u);
}

TEST(ARINC429RXReadThread, StartsStepByStepReceivesUntilStoppedAndLogsWhatItCounted) {
  testing::TempBaseFolder base;
  AdapterLink.Reset();
  testing::MakeAdapterLive(17);
  {
    // The inner block ends the thread's life before the log is read, so the line with the final
    // counts is already written.
    ARINC429RXReadThread thread(0);
    thread.Start();
    // One deadline for all the waits below, so a hang ends the test after five seconds and not
    // after five for each.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (thread.BoundPort(3) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_NE(thread.BoundPort(3), 0);
    testing::SendFromLoopback(kAdapter17, static_cast<std::uint16_t>(thread.BoundPort(2)), Datagram({{0x60000C5A, 1}}));
    testing::SendFromLoopback(kAdapter17, static_cast<std::uint16_t>(thread.BoundPort(2)), Bytes{1, 2});
    // The short datagram was sent second to the same port. Once it is counted, the good one before
    // it has been taken, and the label can be read.
    while (thread.Counters().ShortDatagrams == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(A429LabelTable.Read(17, 2, 0x5A).Word, 0x60000C5Au);
    // With nothing more sent, the passes between waits still age the label.
    while (A429LabelTable.Read(17, 2, 0x5A).Freshness >= 4900 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_LT(A429LabelTable.Read(17, 2, 0x5A).Freshness, 4900u);
  }
  EXPECT_EQ(testing::ReadFileBytes(Paths.a429SettingsFile).size(), 40964u);
  const std::string log = testing::RunLogText();
  // The order is by step and not by channel at first: all four sockets are opened, then all four
  // are bound. Only the buffer size lines come in threes, channel by channel.
  std::vector<std::string> steps = {"ARINC429 RX Monitor THREAD ENTRY", "ARINC-429 Init Started",
                                    "ARINC-429 Last Settings Read", "ARINC429 RX WINSOCK Startup OK"};
  for (const char* step : {"Server Opened Socket", "BIND Successful"}) {
    for (int n = 0; n < 4; ++n) steps.push_back("ARINC429 RX" + std::to_string(n) + " " + step);
  }
  for (int n = 0; n < 4; ++n) {
    for (const char* step : {"SO_RCVBUF original Value: ", "SO_RCVBUF set to: 33554432", "SO_RCVBUF New Value: "}) {
      steps.push_back("ARINC429 RX" + std::to_string(n) + " " + step);
    }
  }
  steps.push_back("ARINC429 RX datagrams taken: 1, pairs stored: 1, under 4 bytes: 1, over 3072 bytes: 0, "
                  "from unknown senders: 0, claiming more pairs than held: 0");
  std::size_t at = 0;
  for (const std::string& step : steps) {
    // Each search begins behind the last match, so a line that is there but too early counts as
    // missing. Other lines in between do no harm.
    const std::size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step;
    at = found + step.size();
  }
  // The entry line and the socket start-up line follow an empty line: two line breaks, then the time.
  for (const char* spaced : {"ARINC429 RX Monitor THREAD ENTRY", "ARINC429 RX WINSOCK Startup OK"}) {
    const std::size_t line = log.find(spaced);
    // Guards the subtraction below, which is unsigned and would wrap for a line too near the start
    // of the log.
    ASSERT_GE(line, 28u);
    EXPECT_EQ(log.substr(line - 28, 2), "\n\n") << spaced;
  }
  AdapterLink.Reset();
}

}  // namespace
}  // namespace cvx
