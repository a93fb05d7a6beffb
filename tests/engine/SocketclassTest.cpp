#include "engine/Socketclass.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace cvx {
namespace {

using namespace std::chrono_literals;
constexpr std::uint32_t kLoopback = 0x7F000001;

// A UDP sender bound to a chosen loopback address, to stand for a peer at that address.
class PeerSocket {
 public:
  explicit PeerSocket(const char* address) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  }
  ~PeerSocket() { ::close(fd_); }
  void SendTo(int port, const void* bytes, std::size_t count) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(kLoopback);
    ASSERT_EQ(::sendto(fd_, bytes, count, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(count));
  }

 private:
  int fd_;
};

// Receives, retrying for a moment, until something other than "nothing yet" comes.
template <typename F>
int ReceiveSoon(F receive) {
  int n = -1;
  for (int i = 0; i < 200; ++i) {
    n = receive();
    if (n != -1 && n != 0) return n;
    std::this_thread::sleep_for(1ms);
  }
  return n;
}

TEST(SocketClass, UdpReceiveResults) {
  SocketClass receiver(SocketClass::kUdp);
  ASSERT_EQ(receiver.SetNonBlocking(), 0);
  ASSERT_EQ(receiver.Bind(0), 0);
  const int port = receiver.LocalPort();
  ASSERT_GT(port, 0);
  char buffer[16];
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer), -1);

  SocketClass sender(SocketClass::kUdp);
  EXPECT_EQ(sender.SendTo("127.0.0.1", static_cast<std::uint16_t>(port), 5, "hello"), 5);
  EXPECT_EQ(ReceiveSoon([&] { return receiver.Receive(buffer, sizeof buffer); }), 5);
  EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);

  EXPECT_EQ(sender.SendToAddress(kLoopback, static_cast<std::uint16_t>(port), 0, ""), 0);
  EXPECT_EQ(receiver.WaitReadable(1000), 1);
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer), 0);

  const std::vector<char> oversized(64, 'x');
  EXPECT_EQ(sender.SendToAddress(kLoopback, static_cast<std::uint16_t>(port), oversized.size(), oversized.data()), 64);
  EXPECT_EQ(receiver.WaitReadable(1000), 1);
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer), -1);
  EXPECT_EQ(receiver.WaitReadable(0), 0);
}

TEST(SocketClass, ReceiveManyTakesWhatWaitsInOneCallAndRefusesADatagramLargerThanItsSlot) {
  SocketClass receiver(SocketClass::kUdp);
  ASSERT_EQ(receiver.Bind(0), 0);
  const int port = receiver.LocalPort();
  std::array<std::array<std::uint8_t, 8>, 4> rooms{};
  std::array<DatagramSlot, 4> slots{};
  for (std::size_t k = 0; k < slots.size(); ++k) slots[k].room = rooms[k];
  EXPECT_EQ(receiver.ReceiveMany(slots), 0) << "nothing waits, and the call does not wait";

  PeerSocket peer("127.0.0.4");
  peer.SendTo(port, "one", 3);
  peer.SendTo(port, "too long!", 9);
  peer.SendTo(port, "three", 5);
  ASSERT_EQ(receiver.WaitReadable(1000), 1);
  int received = 0;
  for (int i = 0; i < 200 && received < 3; ++i) {
    const int n = receiver.ReceiveMany(std::span(slots).subspan(static_cast<std::size_t>(received)));
    ASSERT_GE(n, 0);
    received += n;
    if (received < 3) std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(received, 3);
  EXPECT_EQ(slots[0].length, 3);
  EXPECT_EQ(std::memcmp(rooms[0].data(), "one", 3), 0);
  EXPECT_EQ(slots[1].length, -1) << "cut datagrams are never handed out";
  EXPECT_EQ(slots[2].length, 5);
  EXPECT_EQ(std::memcmp(rooms[2].data(), "three", 5), 0);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(slots[k].senderHostOrder, 0x7F000004u);
  EXPECT_EQ(receiver.ReceiveMany(slots), 0);
}

TEST(SocketClass, BindToAPortInUseFails) {
  SocketClass first(SocketClass::kUdp);
  ASSERT_EQ(first.Bind(0), 0);
  SocketClass second(SocketClass::kUdp);
  EXPECT_EQ(second.Bind(static_cast<std::uint16_t>(first.LocalPort())), -1);
}

TEST(SocketClass, ReceiveFromDiscardsAnotherSendersDatagram) {
  SocketClass receiver(SocketClass::kUdp);
  ASSERT_EQ(receiver.SetNonBlocking(), 0);
  ASSERT_EQ(receiver.Bind(0), 0);
  const int port = receiver.LocalPort();
  std::uint32_t wanted = 0;
  ASSERT_TRUE(ParseIpv4("127.0.0.2", wanted));
  char buffer[16];
  EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, wanted), 0);

  PeerSocket other("127.0.0.3");
  PeerSocket adapter("127.0.0.2");
  other.SendTo(port, "other", 5);
  ASSERT_EQ(receiver.WaitReadable(1000), 1);
  EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, wanted), 0);
  adapter.SendTo(port, "mine!!", 6);
  EXPECT_EQ(ReceiveSoon([&] { return receiver.ReceiveFrom(buffer, sizeof buffer, wanted); }), 6);
  EXPECT_EQ(std::memcmp(buffer, "mine!!", 6), 0);
}

TEST(SocketClass, TcpReceiveResultsAndAClosedPeer) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(kLoopback);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof local;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);

  SocketClass client(SocketClass::kTcp);
  ASSERT_EQ(client.Connect(kLoopback, ntohs(local.sin_port), 2000), 0);
  ASSERT_EQ(client.SetNonBlocking(), 0);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  char buffer[16];
  EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
  ASSERT_EQ(::send(peer, "data", 4, 0), 4);
  EXPECT_EQ(ReceiveSoon([&] { return client.Receive(buffer, sizeof buffer); }), 4);
  EXPECT_EQ(client.Send("back", 4), 4);

  ::close(peer);
  EXPECT_EQ(ReceiveSoon([&] { return client.Receive(buffer, sizeof buffer); }), -1);
  // Sends to a peer that has gone fail; the process survives them.
  int result = 0;
  for (int i = 0; i < 50 && result >= 0; ++i) {
    result = client.Send("more", 4);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(result, -1);
  ::close(listener);
}

TEST(SocketClass, ConnectToNothingFailsWithinItsTimeOut) {
  SocketClass lone(SocketClass::kUdp);
  ASSERT_EQ(lone.Bind(0), 0);
  const auto freePort = static_cast<std::uint16_t>(lone.LocalPort());
  SocketClass client(SocketClass::kTcp);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Connect(kLoopback, freePort, 500), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(SocketClass, AnAddressTextThatDoesNotParseIsRefused) {
  SocketClass sender(SocketClass::kUdp);
  EXPECT_EQ(sender.SendTo("not.an.address", 9, 1, "x"), -1);
  EXPECT_EQ(sender.SendTo("127.1", 9, 1, "x"), -1);
  std::uint32_t address = 0;
  EXPECT_TRUE(ParseIpv4("192.168.1.17", address));
  EXPECT_EQ(FormatIpv4(ntohl(address)), "192.168.1.17");
}

TEST(SocketClass, EveryOperationOnAFailedConstructionGivesMinusOne) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_NOFILE, &none);
    SocketClass broken(SocketClass::kUdp);
    char buffer[4];
    std::uint32_t sender = 0;
    std::uint16_t port = 0;
    const bool allFail = !broken.Valid() && broken.Bind(0) == -1 && broken.Connect(kLoopback, 9) == -1 &&
                         broken.SetNonBlocking() == -1 && broken.SetBroadcast() == -1 &&
                         broken.Receive(buffer, 4) == -1 && broken.ReceiveFrom(buffer, 4, 0) == -1 &&
                         broken.ReceiveFromAny(buffer, 4, sender, port) == -1 && broken.ReceiveMany({}) == -1 &&
                         broken.SendTo("127.0.0.1", 9, 1, "x") == -1 &&
                         broken.SendToAddress(kLoopback, 9, 1, "x") == -1 && broken.Send("x", 1) == -1 &&
                         broken.LocalPort() == -1 && broken.WaitReadable(0) == -1;
    ::_exit(allFail ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace cvx
