// The VKU input ports of live transmission: 32 UDP ports, each keeping the bytes of the parameter blocks
// it was sent, from which the transmit thread takes its input values at every trigger.
//
// Concurrency: the input thread writes the port buffers and the transmit thread reads them, both while
// holding Lock(); the counters are atomics read by anyone.
#pragma once

#include <poll.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/Socketclass.h"
#include "engine/remote/CmdMonitorThread.h"
#include "platform/WorkerThread.h"
#include "transmit/ParamTxBlock.h"

namespace cvx {

// The last bytes each port received: a datagram replaces as many bytes from the start as it holds, the
// rest keep their earlier values; a port that never received anything reads zeros.
class VkuPortBuffers {
 public:
  // Datagrams longer than a parameter block are never given here; a port past the 32 is ignored.
  void Take(std::uint32_t port, std::span<const std::uint8_t> datagram);
  // Changes with every datagram the port takes, to a value no port of any buffers has had: equal versions
  // mean equal bytes. 0 until the first datagram, while the port reads zeros.
  std::uint64_t Version(std::uint32_t port) const { return versions_[port]; }
  // Channel c: value word c & 255 and status byte c & 255 of port c >> 8; 0 from channel 8,192 on. Inline:
  // each trigger reads them for every input.
  std::uint32_t Word(std::uint32_t channel) const {
    if (channel >= kParamTxChannels) return 0;
    std::uint32_t word;
    const std::size_t at = offsetof(ParamTxBlock, Value) + 4 * std::size_t{channel % kParamTxBlockChannels};
    std::memcpy(&word, ports_[channel / kParamTxBlockChannels].data() + at, sizeof word);
    return word;
  }
  std::uint8_t Status(std::uint32_t channel) const {
    if (channel >= kParamTxChannels) return 0;
    return ports_[channel / kParamTxBlockChannels][offsetof(ParamTxBlock, Status) + channel % kParamTxBlockChannels];
  }

 private:
  std::array<std::array<std::uint8_t, kParamTxBlockBytes>, kParamTxBlocks> ports_{};
  std::array<std::uint64_t, kParamTxBlocks> versions_{};
};

struct VkuPortCounters {
  std::atomic<std::uint32_t> Taken{0};
  std::atomic<std::uint32_t> Foreign{0};   // refused for their sender
  std::atomic<std::uint32_t> OverLong{0};  // longer than a parameter block, not taken
};

class VkuUdpInputThread final : public WorkerThread {
 public:
  // Created suspended; time-critical where the system allows it.
  VkuUdpInputThread();
  ~VkuUdpInputThread() override;

  // Claims base + i, i < count (at most 32), on every local address, reads the per-user setting
  // "VkuAllowedSenders" and starts. -1 at the first port that cannot be claimed, named by failedPort; the
  // thread does not start then.
  std::int32_t OpenPorts(std::uint16_t base, std::uint32_t count, std::uint32_t& failedPort);

  // Held by the input thread for each copy into a port buffer and by the transmit thread while it reads.
  std::mutex& Lock() { return lock_; }
  // Read under Lock().
  const VkuPortBuffers& Ports() const { return ports_; }

  std::uint16_t BasePort() const { return base_; }
  std::uint32_t PortCount() const { return static_cast<std::uint32_t>(polled_.size()); }
  const VkuPortCounters& Counters(std::uint32_t port) const { return counters_[port]; }

 protected:
  // Every 5 ms one poll over the ports; of each port that has datagrams waiting all are taken in order, so
  // the newest stays in its buffer. Only loopback and the listed senders are taken.
  void Execute() override;

 private:
  void DrainPort(std::uint32_t port);
  void RefuseSender(std::uint32_t port, std::uint32_t sender);

  std::array<std::unique_ptr<SocketClass>, kParamTxBlocks> sockets_;
  std::vector<pollfd> polled_;
  std::uint16_t base_ = 0;
  std::mutex lock_;
  VkuPortBuffers ports_;
  std::vector<std::uint32_t> allowedSenders_;
  SenderLogLimiter refusedLog_;
  std::array<VkuPortCounters, kParamTxBlocks> counters_;
  // Large enough for any UDP datagram, so that an over-long one is seen whole with its sender.
  std::vector<std::uint8_t> scratch_;
};

}  // namespace cvx
