// The command port and the status sender on their fixed ports, as other programs on this machine (and one
// elsewhere on the network, played by an address added to loopback) see them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/remote/CmdMonitorThread.h"
#include "engine/remote/StatusSendThread.h"
#include "platform/RegistryStore.h"
#include "tests/engine/RemoteCommandPeers.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using testing::CommandBytes;
using testing::kPeerMagic;
using testing::UdpPeer;

// Both ports are written out here, so a changed default in the engine shows up as a failing test.
constexpr std::uint16_t kCommandPort = 51301;
constexpr std::uint16_t kStatusPort = 51300;

// Registry, run control and settings are process-wide, so the fixture resets them for each test.
// The tests start the port and sender threads themselves, after putting their settings in place.
class RemoteControlE2e : public ::testing::Test {
 protected:
  RemoteControlE2e() {
    SetAppRegistry(&store);
    ResetRunControlState();
    LastSettings = DefaultLastSettings();
  }
  // This body runs before the members are destroyed. The threads must end first because they use
  // the global state, and the registry pointer is cleared last, while the store it points to still
  // exists.
  ~RemoteControlE2e() override {
    StopCommandPortThread();
    StopStatusSendThread();
    ResetRunControlState();
    SetAppRegistry(nullptr);
  }

  // The result of the wait is dropped because the final comparison covers both failures: too few
  // calls after five seconds, or more than n. Callers pass the total since the start of the test,
  // not the number of new calls.
  bool ServeUntilCalls(std::size_t n) {
    ui.RunUntil([&] { return target.calls.size() >= n; }, 5s);
    return target.calls.size() == n;
  }

  testing::TempBaseFolder folder;
  MemoryRegistryStore store;
  testing::TestUiDispatcher ui;
  testing::RecordingCommandTarget target;
};

TEST_F(RemoteControlE2e, EachCommandFromLoopbackArrivesInOrderWithItsComment) {
  RestartCommandPortThread();
  ASSERT_TRUE(CommandPortClaimed());
  EXPECT_EQ(CommandPortNumber(), kCommandPort);

  UdpPeer peer("127.0.0.1");
  const struct {
    std::vector<std::uint8_t> datagram;
    std::string call;
  } steps[] = {
      {CommandBytes(1, kPeerMagic), "start live"},
      {CommandBytes(2, kPeerMagic), "start recording"},
      {CommandBytes(3, kPeerMagic), "stop recording"},
      {CommandBytes(5, kPeerMagic, "Engine start"), "marker:Engine start"},
      {CommandBytes(5, kPeerMagic), "marker:"},
      {CommandBytes(5, kPeerMagic, "one\r\n00000000, forged line"), "marker:one  00000000, forged line"},
      {CommandBytes(5, kPeerMagic, std::string(4088, 'x')), "marker:" + std::string(1024, 'x')},
      {CommandBytes(4, kPeerMagic), "close"},
  };
  std::vector<std::string> expected;
  for (const auto& step : steps) {
    ASSERT_TRUE(peer.SendTo("127.0.0.1", kCommandPort, step.datagram));
    expected.push_back(step.call);
    // Waiting after each step ties a failure to the command that caused it.
    ASSERT_TRUE(ServeUntilCalls(expected.size())) << step.call;
  }
  // Two in quick succession, each with its own comment.
  ASSERT_TRUE(peer.SendTo("127.0.0.1", kCommandPort, CommandBytes(5, kPeerMagic, "first")));
  // Sent without waiting for the first, so a comment held in one shared place would show up as
  // "second" twice.
  ASSERT_TRUE(peer.SendTo("127.0.0.1", kCommandPort, CommandBytes(5, kPeerMagic, "second")));
  expected.insert(expected.end(), {"marker:first", "marker:second"});
  ASSERT_TRUE(ServeUntilCalls(expected.size()));
  EXPECT_EQ(target.calls, expected);
}

TEST_F(RemoteControlE2e, MalformedDatagramsAndUnlistedSendersChangeNothing) {
  testing::AddAddressToLoopback("10.1.2.3/32");
  testing::AddAddressToLoopback("10.1.2.4/32");
  store.WriteString("", "CommandPortAllowedSenders", "10.1.2.4");
  RestartCommandPortThread();
  ASSERT_TRUE(CommandPortClaimed());

  UdpPeer local("127.0.0.1");
  UdpPeer outsider("10.1.2.3");
  UdpPeer listed("10.1.2.4");
  ASSERT_TRUE(outsider.Bound() && listed.Bound());
  std::vector<std::uint8_t> seven = CommandBytes(4, kPeerMagic);
  seven.resize(7);
  // In order: a command cut to seven bytes, an empty datagram, a comment one character over the
  // limit, a wrong magic, and the command numbers just outside 1 to 5. They come from loopback, so
  // the sender check cannot be what stops them.
  for (const auto& datagram : {seven, std::vector<std::uint8_t>{}, CommandBytes(5, kPeerMagic, std::string(4089, 'y')),
                               CommandBytes(4, kPeerMagic + 1), CommandBytes(0, kPeerMagic), CommandBytes(6, kPeerMagic)}) {
    ASSERT_TRUE(local.SendTo("127.0.0.1", kCommandPort, datagram));
  }
  // With the next line the outsider sends four datagrams, which gives the check for a single
  // refusal line in the log something to count.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(outsider.SendTo("127.0.0.1", kCommandPort, CommandBytes(4, kPeerMagic)));
  ASSERT_TRUE(outsider.SendTo("10.1.2.3", kCommandPort, CommandBytes(5, kPeerMagic, "intruder")));
  ASSERT_TRUE(listed.SendTo("127.0.0.1", kCommandPort, CommandBytes(5, kPeerMagic, "listed")));
  // Datagrams are taken in the order sent, so once this one is carried out every one before it was seen.
  ASSERT_TRUE(local.SendTo("127.0.0.1", kCommandPort, CommandBytes(5, kPeerMagic, "last")));

  ASSERT_TRUE(ServeUntilCalls(2));
  // The wait above ends at the second call. This pause gives a surplus call time to arrive before
  // the exact comparison.
  ui.RunFor(100ms);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"marker:listed", "marker:last"}));

  const std::string log = testing::RunLogText();
  const std::string refused = "Command port: datagram from 10.1.2.3 refused, sender not allowed";
  const auto first = log.find(refused);
  ASSERT_NE(first, std::string::npos);
  // Searching from one past the first match finds a repeat, so the refusal must be logged once per
  // sender and not once per datagram.
  EXPECT_EQ(log.find(refused, first + 1), std::string::npos);
  EXPECT_EQ(log.find("10.1.2.4"), std::string::npos);
}

// The counts of the line the port writes as it closes, by name.
std::map<std::string, unsigned> ClosingCounts(const std::string& log) {
  std::map<std::string, unsigned> counts;
  const auto line = log.find("Command port closed: ");
  // With no closing line the map stays empty, and a caller using at() gets an exception instead of
  // a count of zero.
  if (line == std::string::npos) return counts;
  // If the line is the last in the log and has no newline, find gives npos and the oversized
  // length makes substr stop at the end of the log.
  const std::string text = log.substr(line, log.find('\n', line) - line);
  // Matches a number, a space and a name of lower-case letters, spaces and parentheses, up to a
  // comma or the end. "201 queued," becomes counts["queued"] = 201.
  static const std::regex count(R"((\d+) ([a-z ()]+?)(,|$))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), count); it != std::sregex_iterator(); ++it) {
    counts[(*it)[2]] = static_cast<unsigned>(std::stoul((*it)[1]));
  }
  return counts;
}

TEST_F(RemoteControlE2e, AFloodFromAnUnlistedSenderNeitherDropsNorHoldsUpTheMarkersAndTheCloseFromLoopback) {
  testing::AddAddressToLoopback("10.1.2.3/32");
  RestartCommandPortThread();
  ASSERT_TRUE(CommandPortClaimed());
  UdpPeer local("127.0.0.1");
  UdpPeer outsider("10.1.2.3");
  ASSERT_TRUE(outsider.Bound());

  // Datagrams too long for the port, 100 a second, until the close has been carried out.
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    // The datagram breaks two rules at once, an unlisted sender and a comment over 4088
    // characters. The closing counts then show which check came first.
    const std::vector<std::uint8_t> oversize = CommandBytes(4, kPeerMagic, std::string(5000, 'z'));
    // The next time is reckoned from the schedule and not from the last send, so a late send is
    // caught up and the average rate holds.
    for (auto next = std::chrono::steady_clock::now(); flooding; next += 10ms) {
      outsider.SendTo("127.0.0.1", kCommandPort, oversize);
      std::this_thread::sleep_until(next);
    }
  });
  const std::string refused = "Command port: datagram from 10.1.2.3 refused, sender not allowed";
  // The refusal in the log proves that the flood is reaching the port before the first marker is
  // sent.
  EXPECT_TRUE(ui.RunUntil([&] { return testing::RunLogText().find(refused) != std::string::npos; }, 30s));

  // In bursts of ten, each burst carried out before the next goes.
  std::vector<std::string> expected;
  for (int burst = 0; burst < 20; ++burst) {
    for (int i = 0; i < 10; ++i) {
      // Numbers run on across bursts from 0 to 199, so burst 3 with i = 4 gives "marker 34" and a
      // lost or reordered marker can be identified.
      const std::string comment = "marker " + std::to_string(burst * 10 + i);
      ASSERT_TRUE(local.SendTo("127.0.0.1", kCommandPort, CommandBytes(5, kPeerMagic, comment)));
      expected.push_back("marker:" + comment);
    }
    ASSERT_TRUE(ui.RunUntil([&] { return target.calls.size() >= expected.size(); }, 30s)) << "burst " << burst;
  }
  const auto closeSent = std::chrono::steady_clock::now();
  ASSERT_TRUE(local.SendTo("127.0.0.1", kCommandPort, CommandBytes(4, kPeerMagic)));
  expected.push_back("close");
  EXPECT_TRUE(ui.RunUntil([&] { return target.calls.size() >= expected.size(); }, 30s));
  // This time is only printed. The limit that can fail the test is the 30 seconds of the wait
  // above.
  const auto closeTook = std::chrono::steady_clock::now() - closeSent;
  flooding = false;
  flood.join();
  std::cout << "close carried out "
            << std::chrono::duration_cast<std::chrono::microseconds>(closeTook).count() << " us after it was sent\n";
  EXPECT_EQ(target.calls, expected);

  // The counts are written as the port closes, so it must be stopped before the log is read.
  StopCommandPortThread();
  const std::map<std::string, unsigned> counts = ClosingCounts(testing::RunLogText());
  // Twenty bursts of ten markers plus the close make 201, so nothing from the flood was queued.
  EXPECT_EQ(counts.at("queued"), 201u);
  EXPECT_GT(counts.at("refused senders"), 0u);
  EXPECT_EQ(counts.at("too long"), 0u) << "every datagram of the flood was refused by its sender first";
  EXPECT_EQ(counts.at("event markers dropped"), 0u);
}

TEST_F(RemoteControlE2e, APortTakenByAnotherSocketIsReportedAndFreedLater) {
  {
    // Bound to the wildcard address, this socket holds the port until the inner scope ends, before
    // the second restart.
    UdpPeer other("0.0.0.0", kCommandPort);
    ASSERT_TRUE(other.Bound());
    RestartCommandPortThread();
    EXPECT_FALSE(CommandPortClaimed());
    // The number is reported even when the claim failed.
    EXPECT_EQ(CommandPortNumber(), kCommandPort);
  }
  RestartCommandPortThread();
  EXPECT_TRUE(CommandPortClaimed());
}

// The status datagram as a peer reads it, from the layout alone.
struct DecodedStatus {
  // As the tests below expect them: 0x1 while a live reader exists, 0x2 when frames arrived since
  // the previous datagram, 0x4 while recording.
  std::uint32_t flags = 0;
  std::uint32_t reserved = 0;
  std::uint64_t byteCount = 0;
  std::string name;  // all 256 bytes
};

// The caller must make sure that offset + width lies within the bytes and that width is at most 8.
// Each byte is widened before the shift because a shift of 32 or more would not fit an int. The
// bytes 00 10 50 00 give 0x501000.
std::uint64_t LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
  return value;
}

DecodedStatus Decode(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kFlagsAt = 0, kReservedAt = 4, kByteCountAt = 8, kNameAt = 16, kNameWidth = 256, kSize = 272;
  EXPECT_EQ(bytes.size(), kSize);
  DecodedStatus status;
  // EXPECT_EQ does not end the function, so this return keeps a short datagram from being read
  // past its end.
  if (bytes.size() != kSize) return status;
  status.flags = static_cast<std::uint32_t>(LittleEndian(bytes, kFlagsAt, 4));
  status.reserved = static_cast<std::uint32_t>(LittleEndian(bytes, kReservedAt, 4));
  status.byteCount = LittleEndian(bytes, kByteCountAt, 8);
  // The explicit length keeps the zero bytes after the text, so a comparison also covers the
  // padding.
  status.name.assign(reinterpret_cast<const char*>(bytes.data() + kNameAt), kNameWidth);
  return status;
}

std::vector<std::uint8_t> ReceiveStatus(UdpPeer& receiver) {
  for (int i = 0; i < 50; ++i) {
    auto bytes = receiver.Receive();
    if (!bytes.empty()) return bytes;
  }
  // An empty result means that all 50 tries came back empty. Decode then reports it as a wrong
  // size.
  return {};
}

// The next datagram certainly built after a change of state: the waiting ones and the one that may have
// been under way are passed over, and the one after, whose previous count may predate the change.
DecodedStatus StatusAfterChange(UdpPeer& receiver) {
  receiver.Drain();
  ReceiveStatus(receiver);
  ReceiveStatus(receiver);
  // If the state changes while datagram 7 is being built, 7 and 8 are dropped, and 9 compares two
  // counts both taken after the change.
  return Decode(ReceiveStatus(receiver));
}

// Frames counted as a live reader counts them, all the while, so that each status datagram has frames since
// the one before however the sender and the test are scheduled.
class ArrivingFrames {
 public:
  ArrivingFrames()
      : feeder_([this] {
          while (!stop_) {
            ++RunControl.AscbdDatagramCount;
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  ~ArrivingFrames() {
    stop_ = true;
    feeder_.join();
  }

 private:
  // Must stay declared before feeder_: members are initialised in this order, and the thread reads
  // the flag as soon as it starts.
  std::atomic<bool> stop_{false};
  std::thread feeder_;
};

// The text must not exceed 256 characters, or the unsigned subtraction wraps round to a huge
// length.
std::string Padded(const std::string& text) { return text + std::string(256 - text.size(), '\0'); }

TEST_F(RemoteControlE2e, StatusDatagramForIdleReceivingAndRecording) {
  UdpPeer receiver("127.0.0.1", kStatusPort);
  ASSERT_TRUE(receiver.Bound());
  LastSettings.StatusPeriodMs = 100;
  // Name and byte count are set with no recording active, since an idle status still carries those
  // of the last recording.
  RunControl.RecordingFileName.Store("/data/RECORDINGS/Capture_Frame_old.01");
  RunControl.RecordedByteCount = 123456789012ull;
  RestartStatusSendThread();

  const DecodedStatus idle = Decode(ReceiveStatus(receiver));
  EXPECT_EQ(idle.flags, 0u);
  EXPECT_EQ(idle.reserved, 0u);
  EXPECT_EQ(idle.byteCount, 123456789012ull);
  EXPECT_EQ(idle.name, Padded("/data/RECORDINGS/Capture_Frame_old.01"));

  // Frames arrive between every two datagrams.
  RunControl.AscbdLiveReaderExists = true;
  {
    ArrivingFrames frames;
    StatusAfterChange(receiver);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Decode(ReceiveStatus(receiver)).flags, 0x3u);
  }
  // The feeder has been joined by now, so the reader still exists but no frames arrive and 0x2
  // must drop out.
  EXPECT_EQ(StatusAfterChange(receiver).flags, 0x1u);
  EXPECT_EQ(Decode(ReceiveStatus(receiver)).flags, 0x1u);

  const std::string longName(256, 'r');
  // The stored name has 260 characters for a field of 256. The field is filled with no terminating
  // zero and "-cut" is lost.
  RunControl.RecordingFileName.Store(longName + "-cut");
  RunControl.RecordedByteCount = 0x501000;
  RunControl.RecordingActive = true;
  RunControl.RecordingFileOpen = true;
  ArrivingFrames frames;
  StatusAfterChange(receiver);
  for (int i = 0; i < 3; ++i) {
    const DecodedStatus recording = Decode(ReceiveStatus(receiver));
    EXPECT_EQ(recording.flags, 0x7u);
    EXPECT_EQ(recording.byteCount, 0x501000u);
    EXPECT_EQ(recording.name, longName);
  }
}

TEST_F(RemoteControlE2e, ARestartWithANewPeriodAndAddressTakesEffectAtOnce) {
  UdpPeer before("127.0.0.1", kStatusPort);
  UdpPeer after("127.0.0.2", 51302);
  ASSERT_TRUE(before.Bound() && after.Bound());
  LastSettings.StatusPeriodMs = 600'000;
  RestartStatusSendThread();
  // The first datagram goes out at the start and not after a period, otherwise this would wait ten
  // minutes.
  ASSERT_EQ(ReceiveStatus(before).size(), 272u);

  std::strcpy(LastSettings.StatusAddress, "127.0.0.2");
  LastSettings.StatusPort = 51302;
  LastSettings.StatusPeriodMs = 50;
  const auto restart = std::chrono::steady_clock::now();
  RestartStatusSendThread();
  // The old sender was in the middle of a ten-minute period.
  EXPECT_LT(std::chrono::steady_clock::now() - restart, 60s);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReceiveStatus(after).size(), 272u);
  EXPECT_TRUE(before.Receive().empty());

  // A period of zero means no sender: the restart ends the old thread and starts none.
  LastSettings.StatusPeriodMs = 0;
  RestartStatusSendThread();
  EXPECT_FALSE(StatusSendThreadExists());
  // Datagrams sent before the stop may still be waiting and would be mistaken for new ones.
  after.Drain();
  EXPECT_TRUE(after.Receive().empty());
}

}  // namespace
}  // namespace cvx
