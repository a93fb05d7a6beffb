// The adapters the ARINC tests talk to: live in the adapter tables at 127.0.0.N, each listening on its
// own address for what the program's real command sender sends it, and sending from any loopback address.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cvx {
class KEST10CmdThread;
}

namespace cvx::testing {

struct CapturedCommand {
  int adapter = 0;
  std::chrono::steady_clock::time_point at;
  std::uint32_t code = 0;
  // The payload's first five words.
  std::array<std::uint32_t, 5> words{};
};

class CommandCapture {
 public:
  explicit CommandCapture(std::initializer_list<int> adapters);
  ~CommandCapture();
  CommandCapture(const CommandCapture&) = delete;
  CommandCapture& operator=(const CommandCapture&) = delete;

  // The commands received so far, after waiting up to the time-out for at least count of them (and a
  // little longer, so that one too many shows).
  std::vector<CapturedCommand> Commands(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(3));
  void Clear();

 private:
  void Listen();

  std::vector<int> adapters_;
  std::vector<int> sockets_;
  std::unique_ptr<KEST10CmdThread> sender_;
  std::mutex lock_;
  std::vector<CapturedCommand> received_;
  std::atomic<bool> stop_{false};
  std::thread listener_;
};

// Makes the adapter live at 127.0.0.id, as one status datagram does.
void MakeAdapterLive(int id);
// A UDP port nothing holds now, for a receiver that binds every local address.
std::uint16_t FreeUdpPort();
// Sends one datagram from the loopback address (host byte order, any port) to 127.0.0.1 and the port.
void SendFromLoopback(std::uint32_t source, std::uint16_t port, const std::vector<std::uint8_t>& datagram);

}  // namespace cvx::testing
