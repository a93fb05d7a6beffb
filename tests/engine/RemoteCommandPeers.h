// Test peers of the command port and the status sender: a stand-in for the main window's remote actions,
// and datagrams built byte by byte from the wire layout (not from the engine's structs).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/remote/CmdMonitorThread.h"

namespace cvx::testing {

// Installs itself as the command port's target and records each action, in the order carried out.
class RecordingCommandTarget final : public RemoteCommandTarget {
 public:
  RecordingCommandTarget() { SetRemoteCommandTarget(this); }
  ~RecordingCommandTarget() override { SetRemoteCommandTarget(nullptr); }

  bool RemoteCommandsReady() const override { return ready.load(); }
  int RemoteStartLive() override { return Record("start live"), 0; }
  void RemoteStartRecording() override { Record("start recording"); }
  void StopRecFrameBtnClick() override { Record("stop recording"); }
  void CloseMainWindow() override { Record("close"); }
  void RemoteAddEventMarker(const std::string& text) override { Record("marker:" + text); }

  std::atomic<bool> ready{true};
  // Runs inside every action after it is recorded, as a message box's nested event loop would.
  std::function<void(const std::string& call)> insideAction;
  // User-interface thread only.
  std::vector<std::string> calls;

 private:
  void Record(const std::string& call) {
    calls.push_back(call);
    if (insideAction) insideAction(call);
  }
};

inline void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Command word, protocol word, then the comment bytes as given.
inline std::vector<std::uint8_t> CommandBytes(std::uint32_t command, std::uint32_t magic, std::string_view comment = {}) {
  std::vector<std::uint8_t> bytes;
  PutU32(bytes, command);
  PutU32(bytes, magic);
  bytes.insert(bytes.end(), comment.begin(), comment.end());
  return bytes;
}

inline constexpr std::uint32_t kPeerMagic = 0x43585643;  // "CVXC", as a peer's documentation gives it

// A UDP socket bound to a chosen local address, to stand for a peer at that address.
class UdpPeer {
 public:
  explicit UdpPeer(const char* address, std::uint16_t port = 0) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    inet_pton(AF_INET, address, &local.sin_addr);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    const timeval wait{0, 100000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~UdpPeer() { ::close(fd_); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  bool Bound() const { return bound_; }
  std::uint16_t Port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
  }
  bool SendTo(const char* address, std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address, &to.sin_addr);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Throws away every datagram already waiting.
  void Drain() {
    std::uint8_t scratch[512];
    while (::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT) >= 0) {
    }
  }
  // One datagram, or an empty vector after about 100 ms without one.
  std::vector<std::uint8_t> Receive() {
    std::vector<std::uint8_t> bytes(65536);
    const ssize_t n = ::recv(fd_, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }

 private:
  int fd_;
  bool bound_ = false;
};

}  // namespace cvx::testing
