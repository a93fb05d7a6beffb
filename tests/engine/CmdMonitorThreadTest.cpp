/*
 * Exercises a UDP command port, from the bare checks of datagrams, senders and log lines up to
 * live commands over loopback. In the live tests a peer sends a datagram, the port counts it and
 * queues it or drops it, and the test's own thread plays the user-interface thread that carries
 * commands out on a recording target. Receiving and carrying out are thus separate steps. A test
 * waits on the port's counters before it changes a flag or checks a queue, and lets the dispatcher
 * run when it wants calls.
 */
#include "engine/remote/CmdMonitorThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/LastSettings.h"
#include "platform/RegistryStore.h"
#include "tests/engine/RemoteCommandPeers.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using testing::CommandBytes;
using testing::kPeerMagic;

std::uint32_t HostOrder(const char* dotted) {
  std::uint32_t networkOrder = 0;
  EXPECT_TRUE(ParseIpv4(dotted, networkOrder));
  return ntohl(networkOrder);
}

TEST(CommandPortDatagram, ChecksTable) {
  // The ten input bytes are a, LF, b, NUL, c, CR, d, DEL, e and 0xE9. The four control characters
  // turn into spaces one for one, and 0xE9 stays as it is.
  const std::string blanked = std::string("a b c d e") + static_cast<char>(0xE9);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int length;  // -1: as the socket reports a datagram longer than the 4,096 bytes read
    DatagramCheck check;
    std::uint32_t command;
    std::string comment;
  };
  // The length is given apart from the bytes, so a full buffer can be announced as seven bytes or
  // as -1. The header takes 8 bytes: 2008 is 8 plus 2,000 characters of text, of which 1,024 are
  // kept. The control character text needs its explicit size of 10 because it holds a NUL, and its
  // literal is split after \x7F because the following e would be read as another hex digit.
  const std::vector<Case> cases = {
      {"longer than read", CommandBytes(5, kPeerMagic), -1, DatagramCheck::TooLong, 0, ""},
      {"empty", {}, 0, DatagramCheck::Short, 0, ""},
      {"seven bytes", CommandBytes(1, kPeerMagic), 7, DatagramCheck::Short, 0, ""},
      {"marker without comment", CommandBytes(5, kPeerMagic), 8, DatagramCheck::Accepted, 5, ""},
      {"marker keeps 1,024 of 2,000", CommandBytes(5, kPeerMagic, std::string(1024, 'k') + std::string(976, 'x')), 2008,
       DatagramCheck::Accepted, 5, std::string(1024, 'k')},
      {"control characters blanked", CommandBytes(5, kPeerMagic, std::string("a\nb\0c\rd\x7F" "e\xE9", 10)), 18,
       DatagramCheck::Accepted, 5, blanked},
      {"other commands ignore the text", CommandBytes(2, kPeerMagic, "ignored"), 15, DatagramCheck::Accepted, 2, ""},
      {"command 0", CommandBytes(0, kPeerMagic), 8, DatagramCheck::Accepted, 0, ""},
      {"command 6", CommandBytes(6, kPeerMagic), 8, DatagramCheck::Accepted, 6, ""},
      {"wrong magic", CommandBytes(1, kPeerMagic + 1), 8, DatagramCheck::WrongMagic, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckedDatagram checked = CheckCommandDatagram(c.bytes.data(), c.length, kPeerMagic);
    EXPECT_EQ(checked.check, c.check);
    // A refused datagram must also come back with command 0 and no comment, whatever its bytes
    // held.
    EXPECT_EQ(checked.command.command, c.command);
    EXPECT_EQ(checked.command.comment, c.comment);
  }
  // Numbers outside 1 to 5 pass the datagram check above and are sorted out here, which lets the
  // port count them as unknown rather than as malformed.
  EXPECT_FALSE(IsRemoteCommand(0));
  EXPECT_FALSE(IsRemoteCommand(6));
  for (std::uint32_t command = 1; command <= 5; ++command) EXPECT_TRUE(IsRemoteCommand(command));
}

TEST(CommandPortSenders, LoopbackBlockAndListedAddressesOnly) {
  const AllowedSenderList list = ParseAllowedSenders(" 10.1.2.4, 192.168.7.9;bogus\t10.0.0.256 ");
  EXPECT_EQ(list.addresses, (std::vector<std::uint32_t>{HostOrder("10.1.2.4"), HostOrder("192.168.7.9")}));
  EXPECT_EQ(list.invalid, (std::vector<std::string>{"bogus", "10.0.0.256"}));
  EXPECT_TRUE(ParseAllowedSenders("").addresses.empty());

  const struct {
    const char* sender;
    bool allowed;
  } cases[] = {{"127.0.0.1", true},  {"127.0.0.2", true},     {"127.255.255.254", true}, {"10.1.2.4", true},
               {"192.168.7.9", true}, {"10.1.2.3", false},     {"128.0.0.1", false},      {"126.255.255.255", false},
               {"0.0.0.0", false},    {"255.255.255.255", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sender);
    EXPECT_EQ(CommandPortSenderAllowed(HostOrder(c.sender), list.addresses), c.allowed);
  }
}

TEST(SenderLogLimiter, OneLinePerSenderPerMinuteAndBoundedMemory) {
  SenderLogLimiter limiter;
  // Times are handed in, so the minute is tested without waiting for it.
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  EXPECT_TRUE(limiter.ShouldLog(1, t0));
  EXPECT_FALSE(limiter.ShouldLog(1, t0 + 59s));
  EXPECT_TRUE(limiter.ShouldLog(2, t0 + 59s));
  // The minute runs from the line logged at t0. Had the refused try at 59 s restarted it, this
  // call would come one second later and be refused too.
  EXPECT_TRUE(limiter.ShouldLog(1, t0 + 60s));
  EXPECT_FALSE(limiter.ShouldLog(1, t0 + 61s));

  SenderLogLimiter full;
  // Fills the limiter to its limit with senders logged at t0. The checks below mean nothing unless
  // it is full, hence the assertion.
  for (std::uint32_t s = 0; s < SenderLogLimiter::kMaxSenders; ++s) ASSERT_TRUE(full.ShouldLog(s, t0));
  // A new sender while every remembered one is recent: no line rather than a forgotten sender.
  EXPECT_FALSE(full.ShouldLog(SenderLogLimiter::kMaxSenders, t0 + 1s));
  // Sender 0 is still remembered; if the new sender had taken its place, this would be allowed.
  EXPECT_FALSE(full.ShouldLog(0, t0 + 1s));
  // The entries from t0 are now a minute old, so one can give way to the new sender.
  EXPECT_TRUE(full.ShouldLog(SenderLogLimiter::kMaxSenders, t0 + 60s));
}

// A command port on a free port with a recording target, served by the test's own thread.
class CommandPortTest : public ::testing::Test {
 protected:
  // A failed assertion in here leaves just this helper; the calling test goes on and notices at
  // its next wait on the counters.
  void SendFromLoopback(const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<std::uint16_t>(port.BoundPort()), bytes));
  }
  // Waits until the port has taken n datagrams, without serving the user-interface calls.
  bool PortReceived(std::uint32_t n) {
    // Gives up after 5,000 sleeps of a millisecond, so about five seconds or somewhat more. The
    // final comparison is exact: a datagram too many fails as well as one missing.
    for (int i = 0; i < 5000 && port.Counters().Received() < n; ++i) std::this_thread::sleep_for(1ms);
    return port.Counters().Received() == n;
  }
  // The number is the total since the fixture was built, so Serve(4) followed by Serve(5) waits
  // for one more call. The exact comparison also catches a command carried out too often by then.
  bool Serve(std::size_t calls) {
    return ui.RunUntil([&] { return target.calls.size() >= calls; }, 5s) && target.calls.size() == calls;
  }

  // Members are built in this order and destroyed in reverse. The port stays last so that it
  // starts after the dispatcher and the target exist and is gone before they are.
  testing::TempBaseFolder folder;
  testing::TestUiDispatcher ui;
  testing::RecordingCommandTarget target;
  testing::UdpPeer peer{"127.0.0.1"};
  CmdMonitorThread port{0};
};

TEST_F(CommandPortTest, AFloodOfCommandsKeepsAtMostFourWaitingAndCountsTheRest) {
  ASSERT_TRUE(port.HoldsSocket());
  // Nothing is carried out during the flood, because waiting with PortReceived does not serve the
  // queue: 4 commands are queued and the other 16 are counted as QueueFull. Equal commands are not
  // merged while they wait.
  for (int i = 0; i < 20; ++i) SendFromLoopback(CommandBytes(3, kPeerMagic));
  ASSERT_TRUE(PortReceived(20));
  EXPECT_EQ(port.Counters().Queued, 4u);
  EXPECT_EQ(port.Counters().QueueFull, 16u);

  ASSERT_TRUE(Serve(4));
  EXPECT_EQ(target.calls, std::vector<std::string>(4, "stop recording"));
  // With the queue emptied, the port accepts commands again.
  SendFromLoopback(CommandBytes(5, kPeerMagic, "after"));
  EXPECT_TRUE(Serve(5));
}

TEST_F(CommandPortTest, EachIgnoredDatagramCostsOnlyItsCounter) {
  std::vector<std::uint8_t> seven = CommandBytes(5, kPeerMagic);
  // One byte less than the header.
  seven.resize(7);
  // The second datagram has 8 + 4,089 = 4,097 bytes, one more than the port reads. The last one is
  // well formed but carries a command number outside 1 to 5.
  const std::vector<std::uint8_t> ignored[] = {seven, CommandBytes(5, kPeerMagic, std::string(4089, 'y')),
                                               CommandBytes(5, kPeerMagic + 1), CommandBytes(9, kPeerMagic)};
  // Held back: read and counted, never carried out.
  target.ready = false;
  SendFromLoopback(CommandBytes(5, kPeerMagic, "held back"));
  // The wait has to come before the flag is set again, otherwise the port might read the datagram
  // when commands are already allowed and queue it.
  ASSERT_TRUE(PortReceived(1));
  target.ready = true;
  for (int round = 0; round < 10; ++round) {
    for (const auto& datagram : ignored) SendFromLoopback(datagram);
  }
  SendFromLoopback(CommandBytes(5, kPeerMagic, "after"));
  ASSERT_TRUE(Serve(1));
  EXPECT_EQ(target.calls, std::vector<std::string>{"marker:after"});
  // The last marker was sent after the 40 ignored datagrams, so once it has run their counters are
  // complete: 4 kinds in 10 rounds give 10 each.
  const CommandPortCounters& c = port.Counters();
  EXPECT_EQ(c.NotReady, 1u);
  EXPECT_EQ(c.Short, 10u);
  EXPECT_EQ(c.TooLong, 10u);
  EXPECT_EQ(c.WrongMagic, 10u);
  EXPECT_EQ(c.Unknown, 10u);
  EXPECT_EQ(c.Queued, 1u);
}

TEST_F(CommandPortTest, TenQuickMarkersAreEachAddedWithTheirOwnCommentInOrder) {
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back("marker:m" + std::to_string(i));
  target.insideAction = [&](const std::string& call) {
    // Without this guard every later marker would send the nine again.
    if (call != "marker:m0") return;
    // The first marker is being carried out while the other nine arrive.
    for (int i = 1; i < 10; ++i) SendFromLoopback(CommandBytes(5, kPeerMagic, "m" + std::to_string(i)));
    // Waits without serving the dispatcher, so the nine pile up behind the running marker. That is
    // more than the four places other commands get, which shows that markers have a limit of their
    // own.
    ASSERT_TRUE(PortReceived(10));
  };
  SendFromLoopback(CommandBytes(5, kPeerMagic, "m0"));
  ASSERT_TRUE(Serve(10));
  EXPECT_EQ(target.calls, expected);
  EXPECT_EQ(port.Counters().Queued, 10u);
}

TEST_F(CommandPortTest, MarkersPastTheirQueueAreDroppedWithOneLinePerBurstAndCommandsStillWait) {
  // The log line checked below puts the limit at 256, so 276 markers are sent.
  const std::uint32_t sent = kMaxWaitingEventMarkers + 20;
  for (std::uint32_t i = 0; i < sent; ++i) {
    SendFromLoopback(CommandBytes(5, kPeerMagic, "m" + std::to_string(i)));
    // Paced, so the loopback socket's buffer never overflows.
    if (i % 32 == 31) {
      ASSERT_TRUE(PortReceived(i + 1));
    }
  }
  // The stop still finds a place although the markers are at their limit. Received is then 277, of
  // which 257 are queued and 20 dropped.
  SendFromLoopback(CommandBytes(3, kPeerMagic));
  ASSERT_TRUE(PortReceived(sent + 1));
  EXPECT_EQ(port.Counters().Queued, kMaxWaitingEventMarkers + 1);
  EXPECT_EQ(port.Counters().MarkersDropped, 20u);

  ASSERT_TRUE(Serve(kMaxWaitingEventMarkers + 1));
  // The oldest markers are kept and the newest dropped: m0 to m255 run, m256 to m275 do not. The
  // stop, sent after them, runs last.
  for (std::size_t i = 0; i < kMaxWaitingEventMarkers; ++i) ASSERT_EQ(target.calls[i], "marker:m" + std::to_string(i));
  EXPECT_EQ(target.calls.back(), "stop recording");
  const std::string log = testing::RunLogText();
  const std::string dropped = "Command port: 256 event markers waiting, further markers dropped";
  const auto first = log.find(dropped);
  ASSERT_NE(first, std::string::npos);
  // The 20 drops share a single log line.
  EXPECT_EQ(log.find(dropped, first + 1), std::string::npos);
}

TEST_F(CommandPortTest, ACommandInABoxIsNeitherOvertakenNorQueuedAgain) {
  bool ranInsideStop = false;
  target.insideAction = [&](const std::string& call) {
    if (call != "stop recording") return;
    // The command's box is up: its nested event loop serves the user-interface thread meanwhile.
    SendFromLoopback(CommandBytes(3, kPeerMagic));
    SendFromLoopback(CommandBytes(5, kPeerMagic, "second"));
    ui.RunUntil([&] { return port.Counters().Received() == 3; }, 5s);
    // Gives a marker that wrongly overtakes the stop some time to show itself, since its arrival
    // alone proves nothing.
    ui.RunFor(50ms);
    ranInsideStop = target.calls.size() > 1;
  };
  SendFromLoopback(CommandBytes(3, kPeerMagic));
  // Three datagrams lead to two calls: the second stop is dropped and counted as AlreadyRunning,
  // while the marker waits until the first stop has returned.
  ASSERT_TRUE(Serve(2));
  EXPECT_FALSE(ranInsideStop);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"stop recording", "marker:second"}));
  EXPECT_EQ(port.Counters().AlreadyRunning, 1u);
}

TEST_F(CommandPortTest, ACloseIsCarriedOutInsideTheBoxOfTheCommandBeforeIt) {
  std::vector<std::string> insideStart;
  target.insideAction = [&](const std::string& call) {
    if (call != "start live") return;
    // The start's refusal box is up; a marker waits behind it, the close ends it.
    SendFromLoopback(CommandBytes(5, kPeerMagic, "later"));
    SendFromLoopback(CommandBytes(4, kPeerMagic));
    // The nested loop ends as soon as a second call is recorded. The copy taken next shows that it
    // was the close, although the marker was sent before it.
    ui.RunUntil([&] { return target.calls.size() == 2; }, 5s);
    insideStart = target.calls;
  };
  SendFromLoopback(CommandBytes(1, kPeerMagic));
  ASSERT_TRUE(Serve(3));
  EXPECT_EQ(insideStart, (std::vector<std::string>{"start live", "close"}));
  EXPECT_EQ(target.calls.back(), "marker:later");
  ASSERT_TRUE(PortReceived(3));
  // The close counts as queued like the other two, even though it did not wait its turn.
  EXPECT_EQ(port.Counters().Queued, 3u);
}

TEST_F(CommandPortTest, NothingRunsWhileRemoteCommandsAreHeldBack) {
  // Readiness is checked twice, on receipt (NotReady) and again just before a command is carried
  // out (NotReadyAtRun).
  target.ready = false;
  SendFromLoopback(CommandBytes(1, kPeerMagic));
  ASSERT_TRUE(PortReceived(1));
  EXPECT_EQ(port.Counters().NotReady, 1u);

  // Taken while ready, but the flag is cleared before the user-interface thread comes to it.
  target.ready = true;
  SendFromLoopback(CommandBytes(2, kPeerMagic));
  // Makes sure the port took the command while the flag was set; cleared earlier, the flag would
  // lead to NotReady instead.
  ASSERT_TRUE(PortReceived(2));
  target.ready = false;
  EXPECT_TRUE(ui.RunUntil([&] { return port.Counters().NotReadyAtRun == 1u; }, 10s));

  // The command refused at its run is gone for good, so the later stop is the one call recorded.
  target.ready = true;
  SendFromLoopback(CommandBytes(3, kPeerMagic));
  ASSERT_TRUE(Serve(1));
  EXPECT_EQ(target.calls, (std::vector<std::string>{"stop recording"}));
}

TEST_F(CommandPortTest, ACommandWaitsWhileTheUserInterfaceThreadWaitsAndRunsAtTheTopOfItsLoop) {
  SendFromLoopback(CommandBytes(2, kPeerMagic));
  ASSERT_TRUE(PortReceived(1));
  // A wait of the user-interface thread (a stop that waits for a thread, a start that waits for a status)
  // serves the calls handed to it, but never the command port's.
  EXPECT_FALSE(ui.ServeUntil([&] { return !target.calls.empty(); }, 300ms));
  EXPECT_TRUE(target.calls.empty());
  ASSERT_TRUE(Serve(1));
  EXPECT_EQ(target.calls, std::vector<std::string>{"start recording"});
}

TEST_F(CommandPortTest, ACloseIsTakenWhileRemoteCommandsAreHeldBackAndInsideAWait) {
  // A recording start of the operator's waits in its box, remote commands held back meanwhile.
  target.ready = false;
  SendFromLoopback(CommandBytes(3, kPeerMagic));
  // The close passes both barriers, the flag and the wait. The stop sent before it is refused on
  // receipt and makes up the single NotReady.
  SendFromLoopback(CommandBytes(4, kPeerMagic));
  ASSERT_TRUE(PortReceived(2));
  EXPECT_TRUE(ui.ServeUntil([&] { return !target.calls.empty(); }, 5s));
  EXPECT_EQ(target.calls, std::vector<std::string>{"close"});
  EXPECT_EQ(port.Counters().NotReady, 1u);
}

TEST(CmdMonitorThread, MagicAndAllowedSendersComeFromTheSettingsStore) {
  testing::TempBaseFolder folder;
  MemoryRegistryStore store;
  // The store must be in place before the port is built, and it is withdrawn after the inner block
  // has destroyed the port and before the store itself goes out of scope.
  SetAppRegistry(&store);
  store.WriteString("", "CommandPortMagic", "0x12345678");
  store.WriteString("", "CommandPortAllowedSenders", "10.9.9.9, not-an-address");
  {
    testing::TestUiDispatcher ui;
    testing::RecordingCommandTarget target;
    testing::UdpPeer peer{"127.0.0.1"};
    CmdMonitorThread port(0);
    const auto to = static_cast<std::uint16_t>(port.BoundPort());
    // The two datagrams carry different commands, so the recorded call tells which magic was
    // accepted: the stop with the configured one. The loopback sender passes although the setting
    // does not list it.
    ASSERT_TRUE(peer.SendTo("127.0.0.1", to, CommandBytes(1, kPeerMagic)));
    ASSERT_TRUE(peer.SendTo("127.0.0.1", to, CommandBytes(3, 0x12345678)));
    ASSERT_TRUE(ui.RunUntil([&] { return !target.calls.empty(); }, 5s));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"stop recording"}));
    EXPECT_EQ(port.Counters().WrongMagic, 1u);
  }
  SetAppRegistry(nullptr);
  EXPECT_NE(testing::RunLogText().find("allowed sender \"not-an-address\" is not an IPv4 address"), std::string::npos);
}

TEST(RestartCommandPortThread, APortOutsideSixteenBitsOrOneTheSystemBindsIsRefusedWithALine) {
  testing::TempBaseFolder folder;
  const struct {
    std::uint32_t port;
    CommandPortRefusal refusal;
    const char* logged;
  } cases[] = {
      {0, CommandPortRefusal::InvalidPort, "CommandPort 0 is not a UDP port (1 to 65535); the command port stays closed"},
      {70000, CommandPortRefusal::InvalidPort, "CommandPort 70000 is not a UDP port (1 to 65535)"},
      {51000, CommandPortRefusal::SystemPort, "CommandPort 51000 is the port of the adapters' status; the command port"},
      {51008, CommandPortRefusal::SystemPort, "CommandPort 51008 is the port of ASCB-D frames"},
      {51012, CommandPortRefusal::SystemPort, "CommandPort 51012 is the port of ARINC-429 reception"},
      {51015, CommandPortRefusal::SystemPort, "CommandPort 51015 is the port of ARINC-429 reception"},
      {51016, CommandPortRefusal::SystemPort, "CommandPort 51016 is the port of ARINC-717 reception"},
      {51028, CommandPortRefusal::SystemPort, "CommandPort 51028 is the port of ASCB-A/B/C frames"},
      {51029, CommandPortRefusal::SystemPort, "CommandPort 51029 is the port of ASCB-A/B/C frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // A refused port stays visible through CommandPortNumber although nothing is claimed. The log
    // grows from case to case, but the expected texts name their own port, so an earlier line
    // cannot satisfy a later case.
    LastSettings.CommandPort = c.port;
    RestartCommandPortThread();
    EXPECT_FALSE(CommandPortClaimed());
    EXPECT_EQ(CommandPortNumber(), c.port);
    EXPECT_EQ(LastCommandPortRefusal(), c.refusal);
    EXPECT_NE(testing::RunLogText().find(std::string("Command port: ") + c.logged), std::string::npos);
  }
  // These ports lie directly beside system ports, for example 51011 and 51017 around 51012 to
  // 51016, and must stay usable.
  for (const std::uint32_t free : {51001u, 51011u, 51017u, 51027u, 51030u}) EXPECT_FALSE(SystemUdpPortUse(free)) << free;
  StopCommandPortThread();
  // The settings are global, so they are put back for the tests that follow.
  LastSettings = LastSettingsRecord{};
}

TEST(CmdMonitorThread, AMistypedMagicFallsBackToTheDefaultWithALine) {
  testing::TempBaseFolder folder;
  MemoryRegistryStore store;
  SetAppRegistry(&store);
  // G is not a hex digit. The whole text is refused; its valid leading digits are not taken as a
  // shorter number.
  store.WriteString("", "CommandPortMagic", "0x4358564G");
  {
    testing::TestUiDispatcher ui;
    testing::RecordingCommandTarget target;
    testing::UdpPeer peer{"127.0.0.1"};
    CmdMonitorThread port(0);
    ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<std::uint16_t>(port.BoundPort()), CommandBytes(3, kPeerMagic)));
    // The command is sent with the default magic, so its arrival shows that the port really uses
    // it and does not just log it.
    ASSERT_TRUE(ui.RunUntil([&] { return !target.calls.empty(); }, 5s));
  }
  SetAppRegistry(nullptr);
  EXPECT_NE(testing::RunLogText().find("Command port: CommandPortMagic \"0x4358564G\" is not a number; the default "
                                       "0x43585643 is used"),
            std::string::npos);
}

}  // namespace
}  // namespace cvx
