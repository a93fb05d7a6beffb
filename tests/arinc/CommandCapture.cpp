#include "tests/arinc/CommandCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"

namespace cvx::testing {

namespace {

using namespace std::chrono_literals;

sockaddr_in Address(std::uint32_t hostOrder, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(hostOrder);
  return address;
}

// A UDP socket on the loopback address and the port (0: any free one); its port.
int BindLoopback(std::uint32_t hostOrder, std::uint16_t port, std::uint16_t& bound) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Address(hostOrder, port);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a socket to a loopback address");
  }
  bound = ntohs(address.sin_port);
  return fd;
}

}  // namespace

void MakeAdapterLive(int id) {
  const std::uint8_t level[4] = {12, 0, 0, 0};
  AdapterLink.StoreStatusDatagram(0x7F000000u | static_cast<std::uint32_t>(id), level);
}

std::uint16_t FreeUdpPort() {
  std::uint16_t port = 0;
  ::close(BindLoopback(0, 0, port));
  return port;
}

void SendFromLoopback(std::uint32_t source, std::uint16_t port, const std::vector<std::uint8_t>& datagram) {
  std::uint16_t ignored = 0;
  const int fd = BindLoopback(source, 0, ignored);
  const sockaddr_in to = Address(0x7F000001u, port);
  const ssize_t sent =
      ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  ::close(fd);
  if (sent != static_cast<ssize_t>(datagram.size())) throw std::runtime_error("a datagram could not be sent");
}

CommandCapture::CommandCapture(std::initializer_list<int> adapters) : adapters_(adapters) {
  AdapterCommandMailboxes.DisarmAll();
  std::uint16_t port = 0;
  for (const int id : adapters_) {
    sockets_.push_back(BindLoopback(0x7F000000u | static_cast<std::uint32_t>(id), port, port));
    MakeAdapterLive(id);
  }
  sender_ = std::make_unique<KEST10CmdThread>(port);
  sender_->Start();
  // The sender's start clears the ARINC-429 mailboxes: commands are armed once it runs.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (sender_->PassCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  listener_ = std::thread([this] { Listen(); });
}

CommandCapture::~CommandCapture() {
  stop_ = true;
  listener_.join();
  sender_.reset();
  for (const int fd : sockets_) ::close(fd);
  AdapterCommandMailboxes.DisarmAll();
}

void CommandCapture::Listen() {
  std::vector<pollfd> waits;
  for (const int fd : sockets_) waits.push_back({fd, POLLIN, 0});
  while (!stop_) {
    if (::poll(waits.data(), waits.size(), 10) <= 0) continue;
    for (std::size_t i = 0; i < waits.size(); ++i) {
      if (!(waits[i].revents & POLLIN)) continue;
      std::uint8_t bytes[128];
      const ssize_t n = ::recv(waits[i].fd, bytes, sizeof bytes, 0);
      if (n < 24) continue;
      CapturedCommand command;
      command.adapter = adapters_[i];
      command.at = std::chrono::steady_clock::now();
      std::memcpy(&command.code, bytes, 4);
      // The sender's keep-alives are not what these tests look at.
      if (command.code == 0) continue;
      std::memcpy(command.words.data(), bytes + 4, sizeof command.words);
      std::lock_guard guard(lock_);
      received_.push_back(command);
    }
  }
}

std::vector<CapturedCommand> CommandCapture::Commands(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard guard(lock_);
      if (received_.size() >= count) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(50ms);
  std::lock_guard guard(lock_);
  return received_;
}

void CommandCapture::Clear() {
  std::lock_guard guard(lock_);
  received_.clear();
}

}  // namespace cvx::testing
