// The ARINC-429 receiver: takes every adapter's label reports from the four receive-channel ports into
// the label table, for the whole life of the program.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/Socketclass.h"
#include "platform/WorkerThread.h"

namespace cvx {


// Receive channel n listens on the base port + n.
inline constexpr std::uint16_t kA429ReceiveBasePort = 51012;
// A datagram holds N and at most 383 (word, period) pairs.
inline constexpr std::size_t kA429DatagramCapacity = 3072;
inline constexpr std::uint32_t kA429FreshReception = 5000;
// A label loses one freshness step for each millisecond its adapter is the one that sent last, so that it
// goes stale 5 s after its last reception however long the receiver slept between passes.
inline constexpr std::chrono::milliseconds kA429FreshnessStep{1};
// Enough for a burst far above the busiest bus, yet every channel is heard each pass.
inline constexpr int kA429DatagramsPerChannelPass = 256;

// What the receiver took and left since it started; it writes them, anyone reads them.
struct A429ReceptionCounters {
  std::atomic<std::uint32_t> Datagrams{0};         // taken from live adapters
  std::atomic<std::uint32_t> Pairs{0};             // stored in the label table
  std::atomic<std::uint32_t> ShortDatagrams{0};    // under 4 bytes: ignored
  std::atomic<std::uint32_t> LongDatagrams{0};     // over 3,072 bytes: dropped
  std::atomic<std::uint32_t> UnknownSenders{0};    // not a live adapter at its own address: dropped
  std::atomic<std::uint32_t> ClampedDatagrams{0};  // N claimed more pairs than the datagram held
};

// The four receive sockets and one pass over them; the thread runs a pass whenever a datagram waits, and
// at least every 100 ms.
class A429Receiver {
 public:
  using Clock = std::chrono::steady_clock;
  // Datagrams taken with one call.
  static constexpr std::size_t kBatch = 8;

  // basePort 0 binds each channel to a free port of its own (for tests and benchmarks).
  explicit A429Receiver(std::uint16_t basePort = kA429ReceiveBasePort);
  ~A429Receiver();
  A429Receiver(const A429Receiver&) = delete;
  A429Receiver& operator=(const A429Receiver&) = delete;

  // Creates, binds and sizes the four sockets, one run-log line a step; on a failure every socket made
  // is closed again and false returned.
  bool Open();
  void Close();
  // Ages the labels of the adapter that sent last by the time since the last ageing, then takes what waits
  // on channels 0 to 3.
  void Pass(Clock::time_point now);
  // One datagram of a receive channel from a sender (host byte order): only a live adapter's, from the
  // address the adapter tables know for it, is stored, and only the pairs it holds.
  void Take(int channel, std::uint32_t sender, std::span<const std::uint8_t> datagram);
  // Every label of the adapter that sent last loses one freshness step for each whole millisecond since the
  // last ageing, the fraction carried over (the others keep theirs); the first call only starts the count.
  void AgeLastSender(Clock::time_point now);

  // The port channel n listens on once bound, else 0.
  int BoundPort(int channel) const { return boundPorts_[static_cast<std::size_t>(channel)].load(); }
  // The four sockets' descriptors, for a wait on all of them (-1 for a socket not open).
  std::array<int, 4> Handles() const;
  const A429ReceptionCounters& Counters() const { return counters_; }

 private:
  bool CreateSockets();
  bool BindSockets();
  void SizeReceiveBuffers();
  void DrainChannel(int channel);
  void AgeLastSenderBy(std::uint32_t steps);

  std::uint16_t basePort_;
  std::array<std::unique_ptr<SocketClass>, 4> sockets_;
  std::array<std::atomic<int>, 4> boundPorts_{};
  // The adapter id of the most recent datagram, -1 before the first.
  int lastSender_ = -1;
  // How far the ageing has counted, in whole steps; none before the first ageing.
  std::optional<Clock::time_point> agedUntil_;
  A429ReceptionCounters counters_;
  // A batch of datagrams taken with one call, each slot room for the largest an adapter sends: a larger
  // one is told by the system and dropped whole, never cut. The slots start on kilobyte boundaries of a
  // page: a receive of a full datagram takes a third longer when its slot lies a few bytes above the page
  // offset of the packet data the system copies from (each load of the copy then waits on the store
  // before it), which a buffer left wherever the object falls meets at some addresses.
  alignas(4096) std::array<std::uint8_t, kBatch * kA429DatagramCapacity> buffer_{};
  std::array<DatagramSlot, kBatch> slots_{};
};

class ARINC429RXReadThread final : public WorkerThread {
 public:
  explicit ARINC429RXReadThread(std::uint16_t basePort = kA429ReceiveBasePort);
  ~ARINC429RXReadThread() override;

  int BoundPort(int channel) const { return receiver_.BoundPort(channel); }
  const A429ReceptionCounters& Counters() const { return receiver_.Counters(); }

 protected:
  // The settings load, the sockets, then passes until terminated, asleep between them until a datagram
  // waits, 100 ms pass or the stop; no retry after a failed start-up.
  void Execute() override;

 private:
  A429Receiver receiver_;
};

// The program's one receiver, as the background-thread table starts and stops it.
void StartArinc429Receiver();
void StopArinc429Receiver();

}  // namespace cvx
