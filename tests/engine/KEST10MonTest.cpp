/*
 * Checks how status datagrams from adapters reach the shared AdapterLink table. Helpers send
 * records from chosen 127.0.0.x addresses, and the last byte of the source address is the adapter
 * id. Some tests run the receiver thread, whose port is known once BoundPort is positive; another
 * calls TakeStatusDatagrams on its own socket. The last follows the display refresh, which is
 * handed to the UI thread while reception continues. AdapterLink is process-wide, so the fixture
 * resets it around each test.
 */
#include "engine/adapter/KEST10Mon.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"
#include "tests/support/WaitUntil.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;

// Sends one datagram from a chosen loopback address, as an adapter at that address would.
void SendFrom(const char* address, int port, const void* bytes, std::size_t count) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, address, &local.sin_addr);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << address;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::sendto(fd, bytes, count, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), static_cast<ssize_t>(count));
  ::close(fd);
}

void SendStatusFrom(const char* address, int port, std::uint32_t level = 12) {
  AdapterStatusRecord record{};
  record.SoftwareLevel = level;
  SendFrom(address, port, &record, sizeof record);
}

class StatusReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override { AdapterLink.Reset(); }
  void TearDown() override { AdapterLink.Reset(); }
  testing::TempBaseFolder base_;
};

TEST_F(StatusReceiverTest, TakesAdaptersAtTheirAddressesAndLogsEachStep) {
  {
    KEST10MonReadThread receiver(0);
    receiver.Start();
    ASSERT_TRUE(WaitUntil([&] { return receiver.BoundPort() > 0; }));
    SendStatusFrom("127.0.0.9", receiver.BoundPort());
    SendStatusFrom("127.0.0.254", receiver.BoundPort());
    ASSERT_TRUE(WaitUntil([] { return AdapterLink.IsLive(9) && AdapterLink.IsLive(254); }));
    EXPECT_EQ(AdapterLink.Address(9), 0x7F000009u);
    EXPECT_EQ(AdapterLink.Address(254), 0x7F0000FEu);
    EXPECT_EQ(AdapterLink.StatusSnapshot(254).SoftwareLevel, 12u);
  }
  // Leaving the block destroys the receiver, and its line of totals is expected last, so the log
  // is read only now.
  const std::string log = testing::RunLogText();
  std::size_t at = 0;
  for (const char* line :
       {"ACK/Monitor THREAD ENTRY", "MON WINSOCK Startup OK", "MON Server Opened Socket", "MON BIND Successful",
        "MON SO_RCVBUF original Value: ", "MON SO_RCVBUF set to: 32768", "MON SO_RCVBUF New Value: ",
        "MON Status datagrams taken: 2, short: 0, ignored: 0"}) {
    at = log.find(line, at);
    EXPECT_NE(at, std::string::npos) << line;
  }
}

TEST_F(StatusReceiverTest, APortAlreadyTakenEndsTheReceiverWithItsLogLine) {
  // Holds the port for the whole test, so the receiver's bind must fail and its thread end without
  // a stop request.
  SocketClass holder(SocketClass::kUdp);
  ASSERT_EQ(holder.Bind(0), 0);
  KEST10MonReadThread receiver(static_cast<std::uint16_t>(holder.LocalPort()));
  receiver.Start();
  ASSERT_TRUE(WaitUntil([&] { return receiver.Finished(); }));
  const std::string log = testing::RunLogText();
  EXPECT_NE(log.find("MON BIND failed to get port"), std::string::npos);
  EXPECT_EQ(log.find("MON BIND Successful"), std::string::npos);
}

TEST_F(StatusReceiverTest, OnePassTakesEveryWaitingDatagramAndIgnoresBadSenders) {
  SocketClass socket(SocketClass::kUdp);
  ASSERT_EQ(socket.Bind(0), 0);
  ASSERT_EQ(socket.SetNonBlocking(), 0);
  const int port = socket.LocalPort();
  for (int id = 10; id < 22; ++id) SendStatusFrom(("127.0.0." + std::to_string(id)).c_str(), port);
  SendStatusFrom("127.0.0.255", port);
  SendStatusFrom("127.0.0.0", port);
  ASSERT_EQ(socket.WaitReadable(1000), 1);

  // Twelve of the fourteen count: ids 10 to 21 are stored, while the senders ending in 255 and 0
  // are ignored and counted apart. The non-blocking socket lets the later call return 0 instead of
  // waiting.
  EXPECT_EQ(TakeStatusDatagrams(socket), 12);
  for (int id = 10; id < 22; ++id) EXPECT_TRUE(AdapterLink.IsLive(id)) << id;
  EXPECT_EQ(AdapterLink.Address(0), 0u);
  EXPECT_FALSE(AdapterLink.IsLive(0));
  EXPECT_EQ(AdapterLink.IgnoredStatusDatagrams.load(), 2u);
  EXPECT_EQ(TakeStatusDatagrams(socket), 0);
}

TEST_F(StatusReceiverTest, ABusyUiThreadGetsOneRefreshAndReceptionGoesOn) {
  // Declared before the receiver, so the objects its callback refers to outlive it.
  testing::TestUiDispatcher ui;
  std::atomic<int> refreshes{0};
  std::atomic<bool> stateKept{true};
  KEST10MonReadThread receiver(0);
  receiver.SetStatusDisplayRefresh([&](StatusRefreshState& state) {
    // Successive refreshes must be given the same state; a fresh one would have its counter fall
    // behind.
    if (state.RefreshCounter != refreshes) stateKept = false;
    ++state.RefreshCounter;
    ++refreshes;
  });
  receiver.Start();
  ASSERT_TRUE(WaitUntil([&] { return receiver.BoundPort() > 0; }));

  // The UI thread serves nothing for a while; refreshes handed over meanwhile wait as one.
  SendStatusFrom("127.0.0.9", receiver.BoundPort());
  ASSERT_TRUE(WaitUntil([] { return AdapterLink.StatusPacketCounter.load() == 1; }));
  std::this_thread::sleep_for(400ms);
  SendStatusFrom("127.0.0.9", receiver.BoundPort());
  EXPECT_TRUE(WaitUntil([] { return AdapterLink.StatusPacketCounter.load() == 2; }))
      << "the receiver must not wait for the UI thread";
  EXPECT_EQ(refreshes.load(), 0);
  // A condition that is never met, with no time allowed, serves just what is already waiting: one
  // refresh, though two datagrams came.
  ui.RunUntil([] { return false; }, 0ms);
  EXPECT_EQ(refreshes.load(), 1);

  const auto start = std::chrono::steady_clock::now();
  ui.RunFor(1000ms);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(refreshes.load(), 2);
  // The measured duration is used because RunFor may take longer than asked. At exactly 1000 ms
  // the limit is 2 + 10 = 12.
  EXPECT_LE(refreshes.load(), 2 + static_cast<int>(elapsed / 100ms)) << "at most one refresh per 100 ms";
  EXPECT_TRUE(stateKept.load());
  receiver.Stop();
}

}  // namespace
}  // namespace cvx
