#include "arinc/ARINC429RXReadThread.h"

#include <algorithm>
#include <cstring>

#include "arinc/Arinc429Settings.h"
#include "engine/A429LabelTable.h"
#include "engine/RunLog.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "platform/ByteRecord.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr auto kSettleTime = 300ms;
// A pass at least this often ages the labels of an adapter that fell silent.
constexpr auto kIdleWait = 100ms;
constexpr std::size_t kPairBytes = 8;

std::unique_ptr<ARINC429RXReadThread> TheReceiver;

// The table holds a channel's 256 labels one after another, and an adapter's four channels likewise, so
// a pass finds its rows once rather than once a label.
A429LabelEntry* ChannelLabels(int adapter, int channel) { return A429LabelTable.Find(adapter, channel, 0); }

void StorePair(A429LabelEntry& entry, std::uint64_t wordPeriod) {
  entry.WordPeriod.store(wordPeriod, std::memory_order_relaxed);
  // The receiver is the table's only writer, so the count needs no read-modify-write; it wraps in its
  // own half.
  const std::uint32_t count = A429LowHalf(entry.CountFreshness.load(std::memory_order_relaxed)) + 1;
  entry.CountFreshness.store(A429Halves(count, kA429FreshReception), std::memory_order_relaxed);
}

void Increment(std::atomic<std::uint32_t>& counter, std::uint32_t by = 1) {
  counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

}  // namespace

A429Receiver::A429Receiver(std::uint16_t basePort) : basePort_(basePort) {
  static_assert(kA429DatagramCapacity % 1024 == 0, "every slot starts on a kilobyte boundary of its page");
  for (std::size_t k = 0; k < kBatch; ++k) {
    slots_[k].room = std::span(buffer_).subspan(k * kA429DatagramCapacity, kA429DatagramCapacity);
  }
}

A429Receiver::~A429Receiver() { Close(); }

bool A429Receiver::Open() {
  if (CreateSockets() && BindSockets()) {
    SizeReceiveBuffers();
    return true;
  }
  Close();
  return false;
}

void A429Receiver::Close() {
  for (std::size_t n = 0; n < sockets_.size(); ++n) {
    sockets_[n].reset();
    boundPorts_[n] = 0;
  }
}

bool A429Receiver::CreateSockets() {
  for (std::size_t n = 0; n < sockets_.size(); ++n) {
    sockets_[n] = std::make_unique<SocketClass>(SocketClass::kUdp);
    if (!sockets_[n]->Valid()) {
      RunLogWrite("\n%-25s ARINC429 RX%zu Server Can't Open Socket", LogTimeNow().text, n);
      return false;
    }
    RunLogWrite("\n%-25s ARINC429 RX%zu Server Opened Socket", LogTimeNow().text, n);
    sockets_[n]->SetNonBlocking();
  }
  return true;
}

bool A429Receiver::BindSockets() {
  for (std::size_t n = 0; n < sockets_.size(); ++n) {
    const auto port = static_cast<std::uint16_t>(basePort_ == 0 ? 0 : basePort_ + n);
    if (sockets_[n]->Bind(port) != 0) {
      RunLogWrite("\n%-25s ARINC429 RX%zu BIND failed to get port", LogTimeNow().text, n);
      return false;
    }
    RunLogWrite("\n%-25s ARINC429 RX%zu BIND Successful", LogTimeNow().text, n);
    boundPorts_[n] = sockets_[n]->LocalPort();
  }
  return true;
}

void A429Receiver::SizeReceiveBuffers() {
  for (std::size_t n = 0; n < sockets_.size(); ++n) {
    const std::string channel = "ARINC429 RX" + std::to_string(n);
    RaiseReceiveBuffer(*sockets_[n], {channel + " SO_RCVBUF", "set to", channel});
  }
}

std::array<int, 4> A429Receiver::Handles() const {
  std::array<int, 4> handles{};
  for (std::size_t n = 0; n < sockets_.size(); ++n) handles[n] = sockets_[n] ? sockets_[n]->Handle() : -1;
  return handles;
}

void A429Receiver::Pass(Clock::time_point now) {
  AgeLastSender(now);
  for (int channel = 0; channel < kA429ReceiveChannels; ++channel) DrainChannel(channel);
}

void A429Receiver::DrainChannel(int channel) {
  SocketClass* socket = sockets_[static_cast<std::size_t>(channel)].get();
  if (!socket) return;
  for (int taken = 0; taken < kA429DatagramsPerChannelPass;) {
    const std::size_t asked = std::min<std::size_t>(kBatch, static_cast<std::size_t>(kA429DatagramsPerChannelPass - taken));
    const int received = socket->ReceiveMany(std::span(slots_).first(asked));
    if (received <= 0) return;
    for (int k = 0; k < received; ++k) {
      const DatagramSlot& slot = slots_[static_cast<std::size_t>(k)];
      if (slot.length < 0) {
        Increment(counters_.LongDatagrams);
        continue;
      }
      Take(channel, slot.senderHostOrder, slot.room.first(static_cast<std::size_t>(slot.length)));
    }
    // Fewer than asked: nothing more waited.
    if (static_cast<std::size_t>(received) < asked) return;
    taken += received;
  }
}

void A429Receiver::Take(int channel, std::uint32_t sender, std::span<const std::uint8_t> datagram) {
  const RecordReader reader(datagram);
  std::uint32_t claimed = 0;
  if (!reader.Read(0, claimed)) {
    Increment(counters_.ShortDatagrams);
    return;
  }
  const int adapter = static_cast<int>(sender & 0xFF);
  if (!IsAdapterId(adapter) || !AdapterLink.IsLive(adapter) || AdapterLink.Address(adapter) != sender) {
    Increment(counters_.UnknownSenders);
    return;
  }
  lastSender_ = adapter;
  const auto held = static_cast<std::uint32_t>((datagram.size() - 4) / kPairBytes);
  if (claimed > held) Increment(counters_.ClampedDatagrams);
  const std::uint32_t pairs = std::min(claimed, held);
  A429LabelEntry* labels = ChannelLabels(adapter, channel);
  // Bounded once for all its pairs.
  const std::uint8_t* pair = reader.Bytes(4, pairs * kPairBytes).data();
  // A pair is a handful of instructions: stepping and branching once every four pairs rather than every
  // pair saves a tenth of them.
#pragma GCC unroll 4
  for (std::uint32_t i = 0; i < pairs; ++i, pair += kPairBytes) {
    // The table keeps the pair as it came: word in the low half, period in the high one.
    std::uint64_t wordPeriod = 0;
    std::memcpy(&wordPeriod, pair, kPairBytes);
    StorePair(labels[wordPeriod & 0xFF], wordPeriod);
  }
  Increment(counters_.Datagrams);
  Increment(counters_.Pairs, pairs);
}

void A429Receiver::AgeLastSender(Clock::time_point now) {
  if (!agedUntil_) {
    agedUntil_ = now;
    return;
  }
  const auto steps = (now - *agedUntil_) / kA429FreshnessStep;
  if (steps <= 0) return;
  *agedUntil_ += steps * kA429FreshnessStep;
  // The time since the last ageing is the last sender's: any other sender's datagram wakes the thread,
  // and its pass ages before it takes that datagram.
  AgeLastSenderBy(static_cast<std::uint32_t>(std::min<decltype(steps)>(steps, kA429FreshReception)));
}

void A429Receiver::AgeLastSenderBy(std::uint32_t steps) {
  if (lastSender_ < 0) return;
  A429LabelEntry* labels = ChannelLabels(lastSender_, 0);
  for (int i = 0; i < kA429ReceiveChannels * kA429Labels; ++i) {
    std::atomic<std::uint64_t>& countFreshness = labels[i].CountFreshness;
    const std::uint64_t value = countFreshness.load(std::memory_order_relaxed);
    const std::uint32_t freshness = A429HighHalf(value);
    if (freshness != 0) {
      const std::uint32_t aged = freshness > steps ? freshness - steps : 0;
      countFreshness.store(A429Halves(A429LowHalf(value), aged), std::memory_order_relaxed);
    }
  }
}

ARINC429RXReadThread::ARINC429RXReadThread(std::uint16_t basePort) : receiver_(basePort) { SetName("a429-receiver"); }

ARINC429RXReadThread::~ARINC429RXReadThread() { Stop(); }

void ARINC429RXReadThread::Execute() {
  RunLogWrite("\n\n%-25s ARINC429 RX Monitor THREAD ENTRY", LogTimeNow().text);
  Initialize_ARINC429_settings();
  if (!SleepFor(kSettleTime)) return;
  // Linux sockets need no library start-up; the line stays so that run logs read as they always have.
  RunLogWrite("\n\n%-25s ARINC429 RX WINSOCK Startup OK", LogTimeNow().text);
  A429LabelTable.Clear();
  if (!receiver_.Open()) return;
  const std::array<int, 4> sockets = receiver_.Handles();
  while (!Terminated()) {
    receiver_.Pass(A429Receiver::Clock::now());
    // A channel left with datagrams waiting after its 256 ends the wait at once.
    WaitReadable(sockets, kIdleWait);
  }
  const A429ReceptionCounters& c = receiver_.Counters();
  RunLogWrite("\n%-25s ARINC429 RX datagrams taken: %u, pairs stored: %u, under 4 bytes: %u, over 3072 bytes: %u, "
              "from unknown senders: %u, claiming more pairs than held: %u",
              LogTimeNow().text, c.Datagrams.load(), c.Pairs.load(), c.ShortDatagrams.load(), c.LongDatagrams.load(),
              c.UnknownSenders.load(), c.ClampedDatagrams.load());
  receiver_.Close();
}

void StartArinc429Receiver() {
  StopArinc429Receiver();
  TheReceiver = std::make_unique<ARINC429RXReadThread>();
  TheReceiver->Start();
}

void StopArinc429Receiver() { TheReceiver.reset(); }

}  // namespace cvx
