/*
 * Exercises the path of an adapter command from a Post function to the bytes on a UDP socket.
 * Posting arms a mailbox, a pass of the sender takes what is armed and sends it as a 100-byte
 * datagram, and a loopback listener reads it back for comparison. The fixtures drive passes by
 * hand or run the real sender thread. AdapterLink, which holds addresses and liveness, and
 * AdapterCommandMailboxes are process-wide, so set-up clears both before an adapter is made live.
 * Direct sends skip the mailboxes and need no pass.
 */
#include "engine/adapter/KEST10Cmd.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using Datagram = std::vector<std::uint8_t>;

constexpr int kAdapter = 17;
constexpr int kUnknownAdapter = 40;

// Expected bytes written field by field, little-endian, independently of the code under test.
struct Field {
  std::size_t offset;
  int width;
  std::uint32_t value;
};

// The zero-filled 100 bytes mean that a field left out of the list is expected to be zero, and
// that a stray byte elsewhere fails the comparison. Text longer than 84 characters would run past
// the end.
Datagram Expected(std::uint32_t code, std::initializer_list<Field> fields, const std::string& textAt16 = "") {
  Datagram bytes(100, 0);
  const auto put = [&](std::size_t offset, int width, std::uint32_t value) {
    // Lowest byte first: 10000 is 0x2710, so width 4 at offset 12 gives 10 27 00 00 in hex.
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(0, 4, code);
  for (const Field& f : fields) put(f.offset, f.width, f.value);
  std::memcpy(bytes.data() + 16, textAt16.data(), textAt16.size());
  return bytes;
}

// The sender under test, sending to a listener on a free loopback port that stands for every adapter's
// command port; adapter 17 is live at 127.0.0.17.
class CommandSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
    ASSERT_EQ(listener_.Bind(0), 0);
    ASSERT_EQ(listener_.SetNonBlocking(), 0);
    // Port 0 lets the system choose a free port, which is known only after the bind; the sender
    // must therefore be built after it.
    port_ = static_cast<std::uint16_t>(listener_.LocalPort());
    sender_ = std::make_unique<AdapterCommandSender>(port_);
    ASSERT_TRUE(sender_->Open());
    MakeLive(kAdapter);
  }
  void TearDown() override {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
  }

  static void MakeLive(int id) {
    // Level 12 as four little-endian bytes is the whole status datagram. Its source address
    // carries the id in the last byte: 17 gives 0x7F000011, which is 127.0.0.17.
    const std::uint8_t level[4] = {12, 0, 0, 0};
    ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000000u | static_cast<std::uint32_t>(id), level));
  }

  // Every datagram that reaches the listener within a short wait.
  std::vector<Datagram> Received(std::chrono::milliseconds wait = 200ms) {
    std::vector<Datagram> datagrams;
    // The full wait applies to the first datagram only; after one arrives, 20 ms of silence ends
    // the collection. With 0 ms the call returns at once if nothing is queued.
    while (listener_.WaitReadable(static_cast<int>(wait.count())) == 1) {
      Datagram bytes(512);
      std::uint32_t sender = 0;
      std::uint16_t port = 0;
      const int n = listener_.ReceiveFromAny(bytes.data(), bytes.size(), sender, port);
      if (n < 0) break;
      bytes.resize(static_cast<std::size_t>(n));
      datagrams.push_back(bytes);
      wait = 20ms;
    }
    return datagrams;
  }

  testing::TempBaseFolder base_;
  SocketClass listener_{SocketClass::kUdp};
  std::uint16_t port_ = 0;
  std::unique_ptr<AdapterCommandSender> sender_;
};

struct SetterCase {
  const char* sentLine;
  const char* errorLine;
  std::function<bool(int id)> post;
  Datagram expected;
};

std::vector<SetterCase> SetterCases() {
  // One hundred characters do not fit between offset 16 and the end at 100. The row that uses this
  // name expects 83 of them, which leaves byte 99 as the terminating zero.
  const std::string longName(100, 'N');
  // The expected fields follow the wire order, not the argument order: the playback row passes
  // 0x07123456 before 0x03662359, yet the latter lies at offset 8 and the former at 12. An
  // argument of 0, like the first of the ARINC-717 receive row, needs no field.
  return {
      {"CMD RX Switch CMD Sent: ", "CMD Error during RX SW CMD sendto: ",
       [](int id) { return PostRxSwitchCommand(8, id); }, Expected(2, {{4, 1, 8}})},
      {"KS10 RESET CMD Sent: ", "KS10 RESET CMD Error during CMD sendto: ",
       [](int id) { return PostAdapterReset(0x5A, id); }, Expected(1, {{4, 1, 0x5A}})},
      {"KS10 ARINC-429 RX CTL CMD Sent: ", "KS10 ARINC-429 RX CTL CMD Error during CMD sendto: ",
       [](int id) { return PostA429RxControl(3, 0x11, 10000, id); },
       Expected(9, {{4, 4, 3}, {8, 4, 0x11}, {12, 4, 10000}})},
      {"KS10 ARINC-429 TX CTL CMD Sent: ", "KS10 ARINC-429 TX CTL CMD Error during CMD sendto: ",
       [](int id) { return PostA429TxControl(1, 0x3, 12500, 16, 4, id); },
       Expected(7, {{4, 4, 1}, {8, 4, 3}, {12, 4, 12500}, {16, 4, 16}, {20, 4, 4}})},
      {"KS10 ARINC-429 TX DATA CMD Sent: ", "KS10 ARINC-429 TX DATA CMD Error during CMD sendto: ",
       [](int id) { return PostA429TxData(1, 7, 2, 0x80001234, id); },
       Expected(8, {{4, 4, 1}, {8, 4, 7}, {12, 4, 2}, {16, 4, 0x80001234}})},
      {"KS10 ARINC-429 REC CTL CMD Sent: ", "KS10 ARINC-429 REC CTL CMD Error during CMD sendto: ",
       [](int id) { return PostA429RecordControl(1, 2, 0203, id); },
       Expected(15, {{4, 4, 1}, {8, 4, 2}, {12, 4, 0203}})},
      {"KS10 ASCB REC CTL CMD Sent: ", "KS10 ASCB REC CTL CMD Error during CMD sendto: ",
       [](int id) { return PostAscbRecordControl(1, 2, id); }, Expected(16, {{4, 4, 1}, {8, 4, 2}})},
      {"KS10 ARINC-717 RX CTL CMD Sent: ", "KS10 ARINC-717 RX CTL CMD Error during CMD sendto: ",
       [](int id) { return PostA717RxControl(0, 1, 256, id); }, Expected(12, {{8, 4, 1}, {12, 4, 256}})},
      {"KS10 NIC IDS CMD Sent: ", "KS10 NIC IDS CMD Error during CMD sendto: ",
       [](int id) { return PostNicIds(0x0000000F, 0x00F00000, id); },
       Expected(14, {{4, 4, 0x0F}, {8, 4, 0x00F00000}})},
      {"ASCB Playback Control CMD Sent: ", "ASCB Playback Control CMD Error during CMD sendto: ",
       [](int id) { return PostPlaybackControl(1, 0x07123456, 0x03662359, "REC_0001.raw", id); },
       Expected(17, {{4, 4, 1}, {8, 4, 0x03662359}, {12, 4, 0x07123456}}, "REC_0001.raw")},
      {"ASCB Playback Control CMD Sent: ", "ASCB Playback Control CMD Error during CMD sendto: ",
       [](int id) { return PostPlaybackControl(4, 0, 0, "", id); }, Expected(17, {{4, 4, 4}})},
      {"ASCB Playback Control CMD Sent: ", "ASCB Playback Control CMD Error during CMD sendto: ",
       [longName](int id) { return PostPlaybackControl(16, 0, 0, longName, id); },
       Expected(17, {{4, 4, 16}}, std::string(83, 'N'))},
      {"KS10 ARINC-717 REC CTL CMD Sent: ", "KS10 ARINC-717 REC CTL CMD Error during CMD sendto: ",
       [](int id) { return PostA717RecordControl(2, id); }, Expected(20, {{4, 4, 2}})},
      {"KS10 MULT REC CTL CMD Sent: ", "KS10 MULT REC CTL CMD Error during CMD sendto: ",
       [](int id) { return PostMultiRecordControl(1, 0xF, id); }, Expected(21, {{4, 4, 1}, {8, 4, 0xF}})},
      {"KS10 EXCEED CLEAR CMD Sent: ", "KS10 EXCEED CLEAR CMD Error during CMD sendto: ",
       [](int id) { return PostExceedClear(id); }, Expected(22, {})},
  };
}

TEST_F(CommandSenderTest, EverySetterSendsItsPayloadWithoutTheAdapterIdAndLogsItsLine) {
  for (const SetterCase& c : SetterCases()) {
    SCOPED_TRACE(c.sentLine);
    ASSERT_TRUE(c.post(kAdapter));
    sender_->Pass();
    const std::vector<Datagram> received = Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], c.expected);
    // The number after the text is the send result, here the 100 bytes of the datagram.
    EXPECT_NE(testing::RunLogText().find(std::string(c.sentLine) + "100"), std::string::npos);
    sender_->Pass();
    EXPECT_TRUE(Received(20ms).empty()) << "sent once, then disarmed";
  }
}

TEST_F(CommandSenderTest, ACommandForAnAdapterWithNoAddressIsRefusedWithItsErrorLine) {
  for (const SetterCase& c : SetterCases()) {
    SCOPED_TRACE(c.errorLine);
    // Id 40 is within range, so posting succeeds; the absent address shows as the result -1 in
    // both log lines after the pass.
    ASSERT_TRUE(c.post(kUnknownAdapter));
    sender_->Pass();
    EXPECT_TRUE(Received(20ms).empty()) << "nothing may go to 0.0.0.0, which is this machine";
    const std::string log = testing::RunLogText();
    EXPECT_NE(log.find(std::string(c.sentLine) + "-1"), std::string::npos);
    EXPECT_NE(log.find(std::string(c.errorLine) + "-1"), std::string::npos);
  }
  sender_->Pass();
  EXPECT_TRUE(Received(20ms).empty()) << "a failed command is not repeated";
}

TEST_F(CommandSenderTest, SettersRefuseIdsOutsideTheAdapterRange) {
  // The ids lie outside both ends of the range, and 273 is 256 + 17: cut to one byte it would turn
  // into the live adapter 17.
  for (const int id : {0, 255, -1, 273}) {
    EXPECT_FALSE(PostAdapterReset(0, id)) << id;
    EXPECT_NE(testing::RunLogText().find("KS10 RESET CMD refused: adapter id " + std::to_string(id) + " is not 1..254"),
              std::string::npos);
  }
  EXPECT_FALSE(PostNicIds(1, 2, 0));
  sender_->Pass();
  EXPECT_TRUE(Received(20ms).empty());
}

TEST_F(CommandSenderTest, ArmingTwiceBeforeAPassSendsOnlyTheLatestCommand) {
  ASSERT_TRUE(PostA429TxData(0, 1, 1, 0x11111111, kAdapter));
  ASSERT_TRUE(PostA429TxData(1, 2, 4, 0x22222222, kAdapter));
  sender_->Pass();
  const std::vector<Datagram> received = Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], Expected(8, {{4, 4, 1}, {8, 4, 2}, {12, 4, 4}, {16, 4, 0x22222222}}));
}

// A sender thread as the mailboxes know it; the passes themselves are the fixture's.
class IdleSenderThread final : public WorkerThread {
 protected:
  void Execute() override {}
};

TEST_F(CommandSenderTest, ACallerWaitsUntilTheSenderHasTakenWhatWasArmedAndNotWhenNoSenderRuns) {
  ASSERT_TRUE(PostA429RxControl(0, 0, 0, kAdapter));
  // Without a registered sender nobody is expected to empty the mailboxes, so the call returns
  // true although the command is still armed.
  EXPECT_TRUE(AdapterCommandMailboxes.WaitAllTaken(0ms)) << "no sender runs";
  IdleSenderThread thread;
  // Registering this thread, which is never started, is enough to make the wait real; it now runs
  // out after 10 ms.
  AdapterCommandMailboxes.SetWakeOnArm(&thread);
  EXPECT_FALSE(AdapterCommandMailboxes.WaitAllTaken(10ms)) << "nothing was taken";
  std::thread pass([&] { sender_->Pass(); });
  EXPECT_TRUE(AdapterCommandMailboxes.WaitAllTaken(10s));
  pass.join();
  // The mailboxes were given a pointer to a local object, so it has to be withdrawn before the
  // object goes out of scope.
  AdapterCommandMailboxes.ClearWakeOnArm(&thread);
  EXPECT_EQ(Received().size(), 1u);
}

TEST_F(CommandSenderTest, CommandsGoOutInTheFixedOrder) {
  // Armed in the reverse of the expected order, so that sending in order of arrival would fail.
  // These codes stay below 256, which lets the first byte stand for the whole code field.
  ASSERT_TRUE(PostExceedClear(kAdapter));
  ASSERT_TRUE(PostNicIds(1, 2, kAdapter));
  ASSERT_TRUE(PostA429RxControl(0, 0, 0, kAdapter));
  ASSERT_TRUE(PostRxSwitchCommand(1, kAdapter));
  sender_->Pass();
  std::vector<std::uint8_t> codes;
  for (const Datagram& d : Received()) codes.push_back(d[0]);
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{2, 9, 14, 22}));
}

TEST_F(CommandSenderTest, CommandsArmedWhileTheSenderRunsArriveWhole) {
  // Each command carries its sequence number in two fields; a torn one would show two numbers.
  std::atomic<bool> done{false};
  std::thread setter([&] {
    // Posts may outrun the passes, and a newer command replaces one not yet taken, so fewer than
    // 3000 datagrams may arrive; only wholeness and the last number are checked.
    for (std::uint32_t i = 1; i <= 3000; ++i) PostA429TxData(i, i, 0, 0, kAdapter);
    done = true;
  });
  std::vector<Datagram> received;
  while (!done) {
    sender_->Pass();
    for (Datagram& d : Received(0ms)) received.push_back(std::move(d));
  }
  setter.join();
  // The final post can come after the loop's last pass, so one more pass is needed once the setter
  // has ended.
  sender_->Pass();
  for (Datagram& d : Received()) received.push_back(std::move(d));
  ASSERT_FALSE(received.empty());
  for (const Datagram& d : received) ASSERT_EQ(std::memcmp(&d[4], &d[8], 4), 0);
  std::uint32_t last = 0;
  std::memcpy(&last, &received.back()[4], 4);
  EXPECT_EQ(last, 3000u) << "the last command armed is never lost";
}

TEST_F(CommandSenderTest, KeepAlivesGoEvery500thPassToLiveAdaptersOnly) {
  MakeLive(18);
  // Both adapters age by 20 ticks, then only 17 reports again, which leaves 18 no longer live.
  for (int tick = 0; tick < 20; ++tick) AdapterLink.AgeLiveness();
  MakeLive(kAdapter);
  ASSERT_FALSE(AdapterLink.IsLive(18));

  for (int pass = 1; pass < 500; ++pass) sender_->Pass();
  EXPECT_TRUE(Received(20ms).empty());
  sender_->Pass();
  std::vector<Datagram> received = Received();
  ASSERT_EQ(received.size(), 1u) << "adapter 17 only";
  // A keep-alive is a full-length datagram of zeros, thus command code 0.
  EXPECT_EQ(received[0], Datagram(100, 0));

  for (int pass = 501; pass < 1000; ++pass) sender_->Pass();
  EXPECT_TRUE(Received(20ms).empty());
  sender_->Pass();
  EXPECT_EQ(Received().size(), 1u);
  EXPECT_EQ(sender_->PassCount(), 1000u);
}

TEST_F(CommandSenderTest, PassesSleptThroughCountTowardsTheKeepAliveWhichGoesOnceAPass) {
  // The argument is how many passes this call counts for, so the total goes to 499, then 502, then
  // 1502. Crossing 500 sends one keep-alive, and crossing both 1000 and 1500 in a single call
  // still sends one.
  sender_->Pass(499);
  EXPECT_TRUE(Received(20ms).empty());
  sender_->Pass(3);
  EXPECT_EQ(Received().size(), 1u);
  sender_->Pass(1000);
  EXPECT_EQ(Received().size(), 1u) << "past 1000 and 1500 in one pass";
  EXPECT_EQ(sender_->PassCount(), 1502u);
}

TEST_F(CommandSenderTest, DirectSendsLeaveAtOnce) {
  EXPECT_EQ(SendHostPlaybackMode(kAdapter, port_), 100);
  EXPECT_EQ(SendSwitchToLiveMode(kAdapter, port_), 100);
  EXPECT_EQ(SendSetTimeFromPc(kAdapter, port_), 100);
  const std::vector<Datagram> received = Received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0], Expected(17, {{4, 1, 0x20}}));
  EXPECT_EQ(received[1], Expected(23, {}));
  // The clock decides the time fields, so only the code and the word at offset 8, which stays
  // zero, are compared. The or of its two bytes is zero only when both are.
  EXPECT_EQ(received[2][0], 24);
  EXPECT_EQ(received[2][8] | received[2][9], 0);
}

TEST_F(CommandSenderTest, DirectSendsRefuseAdaptersWithoutAnAddress) {
  EXPECT_EQ(SendSwitchToLiveMode(kUnknownAdapter, port_), -1);
  EXPECT_EQ(SendSetTimeFromPc(0, port_), -1);
  EXPECT_TRUE(Received(50ms).empty());
  const std::string log = testing::RunLogText();
  EXPECT_NE(log.find("KS10 SWITCH TO LIVE CMD refused: adapter 40 has no address"), std::string::npos);
  EXPECT_NE(log.find("KS10 SET TIME CMD refused: adapter id 0 is not 1..254"), std::string::npos);
}

TEST(SetTimeCommand, CarriesBcdTimeAndDayOfYearFromOne) {
  std::tm newYearsEve{};
  newYearsEve.tm_year = 2024 - 1900;
  newYearsEve.tm_mon = 11;
  newYearsEve.tm_mday = 31;
  // tm_yday counts from 0, so 365 has to become day 366, BCD 0x0366. The 7 seconds go into the
  // upper byte of the word at offset 10: 0x0700, sent as 00 07.
  newYearsEve.tm_yday = 365;
  newYearsEve.tm_hour = 23;
  newYearsEve.tm_min = 59;
  newYearsEve.tm_sec = 7;
  const AdapterCommandDatagram command = MakeSetTimeCommand(newYearsEve);
  Datagram bytes(100);
  std::memcpy(bytes.data(), &command, sizeof command);
  EXPECT_EQ(bytes, Expected(24, {{4, 2, 0x2359}, {6, 2, 0x0366}, {8, 2, 0}, {10, 2, 0x0700}}));
}

// The sender thread on its own, sending to a listener that stands for adapter 5, live.
class CommandThread : public ::testing::Test {
 protected:
  void SetUp() override {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
    ASSERT_EQ(listener_.Bind(0), 0);
    const std::uint8_t level[4] = {12, 0, 0, 0};
    ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000005, level));
  }
  void TearDown() override { AdapterLink.Reset(); }

  std::uint16_t Port() const { return static_cast<std::uint16_t>(listener_.LocalPort()); }
  // The next datagram, waited for up to 10 s.
  Datagram Next() {
    Datagram bytes(100);
    EXPECT_EQ(listener_.WaitReadable(10000), 1);
    EXPECT_EQ(listener_.Receive(bytes.data(), bytes.size()), 100);
    return bytes;
  }

  testing::TempBaseFolder base_;
  SocketClass listener_{SocketClass::kUdp};
};

TEST_F(CommandThread, SendsWhatIsArmedAndStopsOnRequest) {
  // The sender's start clears the mailboxes of the receive switch, the reset and the ARINC set-ups.
  ASSERT_TRUE(PostRxSwitchCommand(1, 5));
  // Both are armed before the thread exists. Only the NIC ids survive its start, so they are the
  // first datagram, and the 50 ms of silence after them shows that the switch command was dropped.
  ASSERT_TRUE(PostNicIds(3, 4, 5));

  KEST10CmdThread thread(Port());
  thread.Start();
  EXPECT_EQ(Next(), Expected(14, {{4, 4, 3}, {8, 4, 4}}));
  EXPECT_EQ(listener_.WaitReadable(50), 0);
  thread.Stop();
  EXPECT_TRUE(thread.Finished());

  const std::string log = testing::RunLogText();
  std::size_t at = 0;
  for (const char* line : {"Corvexanth CMD THREAD ENTRY", "CMD Datagram Socket Opened Successfully",
                           "CMD Set Socket Option Successful", "CMD Bind OK on CMD/Keepalive Socket",
                           "KS10 NIC IDS CMD Sent: 100"}) {
    // Each search starts at the previous match, so the lines must appear in this order.
    at = log.find(line, at);
    EXPECT_NE(at, std::string::npos) << line;
  }
  EXPECT_EQ(log.find("CMD RX Switch CMD Sent"), std::string::npos);
}

TEST_F(CommandThread, ACommandArmedBetweenKeepAlivesLeavesBeforeTheNext) {
  KEST10CmdThread thread(Port());
  thread.Start();
  // The first keep-alive goes about a second after the start; the sender sleeps until the next.
  ASSERT_EQ(Next(), Expected(0, {}));
  // Posting has to wake the sleeping sender: were the command to wait for the next keep-alive, a
  // datagram of zeros could arrive first.
  ASSERT_TRUE(PostNicIds(3, 4, 5));
  EXPECT_EQ(Next(), Expected(14, {{4, 4, 3}, {8, 4, 4}}));
}

}  // namespace
}  // namespace cvx
