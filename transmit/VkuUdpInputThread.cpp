#include "transmit/VkuUdpInputThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/RunLog.h"
#include "platform/RegistryStore.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr auto kPassPeriod = 5ms;
constexpr std::size_t kLargestUdpDatagram = 65536;

}  // namespace

void VkuPortBuffers::Take(std::uint32_t port, std::span<const std::uint8_t> datagram) {
  // Shared by every port of every set of buffers, so that a version stands for one datagram taken.
  static std::atomic<std::uint64_t> lastVersion{0};
  if (port >= kParamTxBlocks) return;
  const std::size_t taken = std::min<std::size_t>(datagram.size(), kParamTxBlockBytes);
  if (taken > 0) std::memcpy(ports_[port].data(), datagram.data(), taken);
  versions_[port] = ++lastVersion;
}

VkuUdpInputThread::VkuUdpInputThread() : scratch_(kLargestUdpDatagram) { SetPriority(ThreadPriority::TimeCritical); }

VkuUdpInputThread::~VkuUdpInputThread() { Stop(); }

std::int32_t VkuUdpInputThread::OpenPorts(std::uint16_t base, std::uint32_t count, std::uint32_t& failedPort) {
  base_ = base;
  for (std::uint32_t i = 0; i < std::min(count, kParamTxBlocks); ++i) {
    if (sockets_[i]) continue;
    const std::uint32_t port = std::uint32_t{base} + i;
    auto socket = std::make_unique<SocketClass>(SocketClass::kUdp);
    // No address reuse: a port another program holds must fail here rather than share its datagrams.
    if (port > 0xFFFF || socket->SetNonBlocking() != 0 || socket->Bind(static_cast<std::uint16_t>(port)) != 0) {
      failedPort = port;
      return -1;
    }
    polled_.push_back({socket->Handle(), POLLIN, 0});
    sockets_[i] = std::move(socket);
  }
  const AllowedSenderList allowed = ParseAllowedSenders(AppRegistry().ReadString("", "VkuAllowedSenders").value_or(""));
  allowedSenders_ = allowed.addresses;
  for (const std::string& entry : allowed.invalid) {
    RunLogWrite("\n%-25s VKU input: allowed sender \"%s\" is not an IPv4 address and is ignored", LogTimeNow().text,
                entry.c_str());
  }
  Start();
  return 0;
}

void VkuUdpInputThread::Execute() {
  while (!Terminated()) {
    if (::poll(polled_.data(), polled_.size(), 0) > 0) {
      for (std::uint32_t port = 0; port < polled_.size(); ++port) {
        if (polled_[port].revents & POLLIN) DrainPort(port);
      }
    }
    SleepFor(kPassPeriod);
  }
}

void VkuUdpInputThread::DrainPort(std::uint32_t port) {
  SocketClass& socket = *sockets_[port];
  for (;;) {
    std::uint32_t sender = 0;
    std::uint16_t senderPort = 0;
    const int length = socket.ReceiveFromAny(scratch_.data(), scratch_.size(), sender, senderPort);
    if (length < 0) return;
    if (!CommandPortSenderAllowed(sender, allowedSenders_)) {
      RefuseSender(port, sender);
    } else if (static_cast<std::uint32_t>(length) > kParamTxBlockBytes) {
      ++counters_[port].OverLong;
    } else {
      std::lock_guard lock(lock_);
      ports_.Take(port, std::span<const std::uint8_t>(scratch_.data(), static_cast<std::size_t>(length)));
      ++counters_[port].Taken;
    }
  }
}

void VkuUdpInputThread::RefuseSender(std::uint32_t port, std::uint32_t sender) {
  ++counters_[port].Foreign;
  if (!refusedLog_.ShouldLog(sender, std::chrono::steady_clock::now())) return;
  RunLogWrite("\n%-25s VKU input: datagram from %s to port %u refused, sender not allowed", LogTimeNow().text,
              FormatIpv4(sender).c_str(), static_cast<unsigned>(base_ + port));
}

}  // namespace cvx
