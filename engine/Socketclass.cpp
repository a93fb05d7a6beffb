#include "engine/Socketclass.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "engine/RunLog.h"

namespace cvx {

namespace {

sockaddr_in MakeAddress(std::uint32_t networkOrderAddress, std::uint16_t port) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = networkOrderAddress;
  return address;
}

// A send to a TCP peer that has gone would otherwise end the process.
void IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int AsResult(ssize_t n) { return n < 0 ? -1 : static_cast<int>(n); }

}  // namespace

void RaiseReceiveBuffer(SocketClass& socket, const ReceiveBufferLines& lines) {
  const char* head = lines.head.c_str();
  if (const int original = socket.ReceiveBufferSize(); original >= 0) {
    RunLogWrite("\n%-25s %s original Value: %ld", LogTimeNow().text, head, long{original});
  }
  if (socket.SetReceiveBuffer(kRequestedReceiveBuffer) == 0) {
    RunLogWrite("\n%-25s %s %s: %ld", LogTimeNow().text, head, lines.asked, long{kRequestedReceiveBuffer});
  }
  if (const int granted = socket.ReceiveBufferSize(); granted >= 0) {
    RunLogWrite("\n%-25s %s New Value: %ld", LogTimeNow().text, head, long{granted});
    if (const std::string advice = ReceiveBufferAdvice(lines.reader, kRequestedReceiveBuffer, granted);
        !advice.empty()) {
      RunLogWrite("\n%-25s %s", LogTimeNow().text, advice.c_str());
    }
  }
}

std::string ReceiveBufferAdvice(const std::string& reader, int asked, int granted) {
  if (granted >= kSufficientReceiveBuffer) return {};
  return "UDP " + reader + " receive buffer: asked for " + std::to_string(asked) + " bytes, granted " +
         std::to_string(granted) + "; below 4 MiB frames are lost in bursts. The system's limit net.core.rmem_max "
         "caps it: raise it as root with \"sysctl -w net.core.rmem_max=" + std::to_string(asked) +
         "\" (a file in /etc/sysctl.d keeps it).";
}

bool ParseIpv4(const std::string& dotted, std::uint32_t& networkOrder) {
  in_addr address{};
  if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) return false;
  networkOrder = address.s_addr;
  return true;
}

std::string FormatIpv4(std::uint32_t hostOrderAddress) {
  in_addr address{};
  address.s_addr = htonl(hostOrderAddress);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

SocketClass::SocketClass(std::uint8_t kind) : kind_(kind == kUdp ? kUdp : kTcp) {
  IgnoreBrokenPipes();
  const int type = (kind_ == kUdp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC;
  fd_ = ::socket(AF_INET, type, 0);
}

SocketClass::~SocketClass() {
  if (fd_ >= 0) ::close(fd_);
}

int SocketClass::Bind(std::uint16_t port) {
  if (fd_ < 0) return -1;
  const sockaddr_in address = MakeAddress(htonl(INADDR_ANY), port);
  return ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
}

int SocketClass::Connect(std::uint32_t hostOrderAddress, std::uint16_t port, int timeoutMs) {
  if (fd_ < 0) return -1;
  const sockaddr_in address = MakeAddress(htonl(hostOrderAddress), port);
  if (timeoutMs <= 0) {
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  int result = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (result != 0 && errno == EINPROGRESS) {
    pollfd waiter{fd_, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    result = (::poll(&waiter, 1, timeoutMs) == 1 &&
              ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                 ? 0
                 : -1;
  }
  if (!nonBlocking_) ::fcntl(fd_, F_SETFL, flags);
  return result == 0 ? 0 : -1;
}

int SocketClass::SetNonBlocking() {
  if (fd_ < 0) return -1;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  nonBlocking_ = true;
  return 0;
}

int SocketClass::SetBroadcast() {
  if (fd_ < 0) return -1;
  const int on = 1;
  return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : -1;
}

int SocketClass::SetReceiveBuffer(int bytes) {
  if (fd_ < 0) return -1;
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return 0;
  return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 0 : -1;
}

int SocketClass::ReceiveBufferSize() const {
  if (fd_ < 0) return -1;
  int bytes = 0;
  socklen_t length = sizeof bytes;
  return ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, &length) == 0 ? bytes : -1;
}

int SocketClass::LocalPort() const {
  if (fd_ < 0) return -1;
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  return ntohs(address.sin_port);
}

int SocketClass::WaitReadable(int timeoutMs) const {
  if (fd_ < 0) return -1;
  pollfd waiter{fd_, POLLIN, 0};
  const int ready = ::poll(&waiter, 1, timeoutMs);
  return ready < 0 ? -1 : (ready > 0 ? 1 : 0);
}

int SocketClass::ReceiveFromAny(void* buffer, std::size_t capacity, std::uint32_t& senderHostOrder,
                                std::uint16_t& senderPort) {
  iovec part{buffer, capacity};
  return ReceiveScattered({&part, 1}, senderHostOrder, senderPort);
}

int SocketClass::ReceiveScattered(std::span<iovec> parts, std::uint32_t& senderHostOrder, std::uint16_t& senderPort) {
  if (fd_ < 0) return -1;
  sockaddr_in sender{};
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  const ssize_t n = ::recvmsg(fd_, &message, 0);
  // A datagram larger than the buffer is refused whole, as the original platform did, never taken cut.
  if (n < 0 || (message.msg_flags & MSG_TRUNC)) return -1;
  senderHostOrder = ntohl(sender.sin_addr.s_addr);
  senderPort = ntohs(sender.sin_port);
  return static_cast<int>(n);
}

int SocketClass::ReceiveMany(std::span<DatagramSlot> slots) {
  if (fd_ < 0) return -1;
  const std::size_t count = std::min(slots.size(), kMostDatagramsAtOnce);
  // Only the headers of the slots asked for are set: a receiver calls this on every pass, mostly when
  // little or nothing waits.
  std::array<mmsghdr, kMostDatagramsAtOnce> messages;
  std::array<iovec, kMostDatagramsAtOnce> parts;
  std::array<sockaddr_in, kMostDatagramsAtOnce> senders;
  for (std::size_t k = 0; k < count; ++k) {
    parts[k] = {slots[k].room.data(), slots[k].room.size()};
    const bool scattered = !slots[k].parts.empty();
    messages[k] = {};
    messages[k].msg_hdr.msg_name = &senders[k];
    messages[k].msg_hdr.msg_namelen = sizeof senders[k];
    messages[k].msg_hdr.msg_iov = scattered ? slots[k].parts.data() : &parts[k];
    messages[k].msg_hdr.msg_iovlen = scattered ? slots[k].parts.size() : 1;
  }
  const int n = ::recvmmsg(fd_, messages.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  for (int k = 0; k < n; ++k) {
    DatagramSlot& slot = slots[static_cast<std::size_t>(k)];
    const mmsghdr& message = messages[static_cast<std::size_t>(k)];
    // As with one datagram: one larger than its room is refused whole, never taken cut.
    slot.length = (message.msg_hdr.msg_flags & MSG_TRUNC) ? -1 : static_cast<int>(message.msg_len);
    slot.senderHostOrder = ntohl(senders[static_cast<std::size_t>(k)].sin_addr.s_addr);
    slot.senderPort = ntohs(senders[static_cast<std::size_t>(k)].sin_port);
  }
  return n;
}

int SocketClass::Receive(void* buffer, std::size_t capacity) {
  if (fd_ < 0) return -1;
  if (kind_ == kUdp) {
    std::uint32_t sender = 0;
    std::uint16_t port = 0;
    return ReceiveFromAny(buffer, capacity, sender, port);
  }
  if (nonBlocking_) {
    pollfd waiter{fd_, POLLIN, 0};
    // poll counts in milliseconds; a readiness wait of a few microseconds is a poll that does not wait.
    const int ready = ::poll(&waiter, 1, readinessTimeoutUs_ >= 1000 ? readinessTimeoutUs_ / 1000 : 0);
    if (ready <= 0) return ready;
  }
  const ssize_t n = ::recv(fd_, buffer, capacity, 0);
  return n > 0 ? static_cast<int>(n) : -1;
}

int SocketClass::ReceiveFrom(void* buffer, std::size_t capacity, std::uint32_t senderNetworkOrder) {
  if (fd_ < 0) return -1;
  std::uint32_t sender = 0;
  std::uint16_t port = 0;
  const int n = ReceiveFromAny(buffer, capacity, sender, port);
  if (n < 0) return 0;
  return htonl(sender) == senderNetworkOrder ? n : 0;
}

int SocketClass::SendTo(const std::string& dottedAddress, std::uint16_t port, std::size_t count,
                        const void* bytes) {
  if (fd_ < 0) return -1;
  std::uint32_t address = 0;
  if (!ParseIpv4(dottedAddress, address)) return -1;
  return SendToAddress(ntohl(address), port, count, bytes);
}

int SocketClass::SendToAddress(std::uint32_t hostOrderAddress, std::uint16_t port, std::size_t count,
                               const void* bytes) {
  if (fd_ < 0) return -1;
  const sockaddr_in address = MakeAddress(htonl(hostOrderAddress), port);
  return AsResult(::sendto(fd_, bytes, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                           sizeof address));
}

int SocketClass::Send(const void* bytes, std::size_t count) {
  if (fd_ < 0) return -1;
  return AsResult(::send(fd_, bytes, count, MSG_NOSIGNAL));
}

}  // namespace cvx
