// The ARINC-429 receiver against a bare recvmmsg loop on the same stream, in the same run: adapters 17 and
// 254 reporting on all four receive channels, full datagrams of 383 pairs. The ratio is the receiver's
// processor time a pair over the bare loop's, each draining sockets that were filled while it did not
// read, so the sender's own speed does not enter it; the bare loop takes as many datagrams a call as the
// receiver does, each with its sender's address, which the receiver needs to check it. Then the receiver thread itself under ten times a full high-speed
// bus on every channel (2,778 words a second each), where none may be lost, and under a stream as fast as
// loopback takes it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "arinc/ARINC429RXReadThread.h"
#include "bench/support/BenchSummary.h"
#include "bench/support/Figures.h"
#include "engine/A429LabelTable.h"
#include "engine/FolderTree.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"

namespace {

using namespace cvx;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::array<std::uint32_t, 2> kAdapters = {0x7F000011, 0x7F0000FE};
constexpr std::uint32_t kPairsPerDatagram = 383;
constexpr double kFullBusWordsPerSecond = 2778;
constexpr double kPollSeconds = 0.05;
constexpr auto kTenTimesDuration = 3s;
constexpr std::uint32_t kFullSpeedDatagrams = 40000;
// What a socket of the receiver's size holds of full datagrams with room to spare.
constexpr std::uint32_t kDrainDatagramsPerChannel = 10;
constexpr int kDrainRounds = 1000;

// The program's state for the runs: a base folder of its own and the two adapters live.
struct Setup {
  std::string root;
  Setup() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cvx-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    root = pattern;
    ::setenv("CORVEXANTH_HOME", (root + "/CORVEXANTH").c_str(), 1);
    CreateFolderTree();
    const std::uint8_t level[4] = {12, 0, 0, 0};
    for (const std::uint32_t adapter : kAdapters) AdapterLink.StoreStatusDatagram(adapter, level);
  }
  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

void TheSetup() { static Setup setup; }

// One adapter's sending socket on its own address.
class AdapterSocket {
 public:
  explicit AdapterSocket(std::uint32_t address) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(address);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    const int buffer = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  }
  ~AdapterSocket() { ::close(fd_); }
  bool Send(const std::vector<std::uint8_t>& datagram, std::uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(datagram.size());
  }

 private:
  int fd_;
};

// A report of count pairs, labels running on from first.
std::vector<std::uint8_t> Report(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(4 + 8 * count);
  std::memcpy(bytes.data(), &count, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t word = ((first + i) & 0xFF) | ((first + i) << 10);
    const std::uint32_t period = 92000;
    std::memcpy(bytes.data() + 4 + 8 * i, &word, 4);
    std::memcpy(bytes.data() + 8 + 8 * i, &period, 4);
  }
  return bytes;
}

using Ports = std::array<std::uint16_t, 4>;

// Sends the reports of both adapters on the four channels, pairsPerPoll a channel every poll period
// (0 seconds: as fast as it goes) until the count of datagrams; the pairs sent.
std::uint64_t SendReports(const Ports& ports, std::uint32_t pairsPerPoll, double pollSeconds, std::uint64_t datagrams) {
  const AdapterSocket sockets[] = {AdapterSocket(kAdapters[0]), AdapterSocket(kAdapters[1])};
  const Clock::time_point start = Clock::now();
  std::uint64_t sent = 0;
  std::uint64_t pairs = 0;
  for (std::uint64_t poll = 0; sent < datagrams; ++poll) {
    if (pollSeconds > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(poll * pollSeconds));
    for (const AdapterSocket& socket : sockets) {
      for (const std::uint16_t port : ports) {
        for (std::uint32_t left = pairsPerPoll; left > 0 && sent < datagrams;) {
          const std::uint32_t count = std::min(left, kPairsPerDatagram);
          if (socket.Send(Report(static_cast<std::uint32_t>(poll * 7), count), port)) pairs += count;
          ++sent;
          left -= count;
        }
      }
    }
  }
  return pairs;
}

// The bare loop: the same four sockets, receive in batches of the receiver's size with the senders'
// addresses, and nothing else.
class BareLoop {
 public:
  BareLoop() {
    for (std::size_t n = 0; n < sockets_.size(); ++n) {
      sockets_[n] = std::make_unique<SocketClass>(SocketClass::kUdp);
      sockets_[n]->Bind(0);
      sockets_[n]->SetReceiveBuffer(32768);
      sockets_[n]->SetNonBlocking();
      ports_[n] = static_cast<std::uint16_t>(sockets_[n]->LocalPort());
    }
    for (std::size_t k = 0; k < kBatch; ++k) {
      vectors_[k] = {buffer_.data() + k * kA429DatagramCapacity, kA429DatagramCapacity};
      messages_[k].msg_hdr.msg_iov = &vectors_[k];
      messages_[k].msg_hdr.msg_iovlen = 1;
    }
  }
  const Ports& GetPorts() const { return ports_; }
  // Every channel until nothing waits; the pairs taken.
  std::uint64_t Drain() {
    std::uint64_t pairs = 0;
    for (auto& socket : sockets_) {
      for (int n; (n = ReceiveBatch(socket->Handle())) > 0;) {
        for (int k = 0; k < n; ++k) {
          std::uint32_t claimed = 0;
          if (messages_[static_cast<std::size_t>(k)].msg_len >= 4) {
            std::memcpy(&claimed, buffer_.data() + static_cast<std::size_t>(k) * kA429DatagramCapacity, 4);
          }
          pairs += claimed;
        }
        if (static_cast<std::size_t>(n) < kBatch) break;
      }
    }
    return pairs;
  }

 private:
  static constexpr std::size_t kBatch = A429Receiver::kBatch;
  // The system writes each address's length back: it is set anew before every call.
  int ReceiveBatch(int handle) {
    for (std::size_t k = 0; k < kBatch; ++k) {
      messages_[k].msg_hdr.msg_name = &senders_[k];
      messages_[k].msg_hdr.msg_namelen = sizeof senders_[k];
    }
    return ::recvmmsg(handle, messages_.data(), kBatch, MSG_DONTWAIT, nullptr);
  }

  std::array<std::unique_ptr<SocketClass>, 4> sockets_;
  Ports ports_{};
  // Placed as the receiver's: where a buffer falls in its page can make each receive a third slower.
  alignas(4096) std::array<std::uint8_t, kBatch * kA429DatagramCapacity> buffer_{};
  std::array<iovec, kBatch> vectors_{};
  std::array<mmsghdr, kBatch> messages_{};
  std::array<sockaddr_in, kBatch> senders_{};
};

Ports PortsOf(const A429Receiver& receiver) {
  Ports ports{};
  for (int n = 0; n < 4; ++n) ports[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(receiver.BoundPort(n));
  return ports;
}

// One channel set's drains: the pairs taken and the seconds they took.
struct Drains {
  std::uint64_t pairs = 0;
  double seconds = 0;
  double NsPerPair() const { return pairs ? 1e9 * seconds / static_cast<double>(pairs) : 0; }
};

// Fills every channel's socket with full reports from one adapter, then times its drain by the processor
// time it took: the machine's other work does not enter it.
template <typename DrainOnce>
void FillAndDrain(const AdapterSocket& socket, const Ports& ports, Drains& drains, DrainOnce drain) {
  static const std::vector<std::uint8_t> report = Report(0, kPairsPerDatagram);
  for (const std::uint16_t port : ports) {
    for (std::uint32_t k = 0; k < kDrainDatagramsPerChannel; ++k) socket.Send(report, port);
  }
  const double start = bench::ThreadCpuSeconds();
  drains.pairs += drain();
  drains.seconds += bench::ThreadCpuSeconds() - start;
}

// The receiver's pass and the bare loop drain in turns, round after round, so that both see the same
// machine.
void BM_Drain(benchmark::State& state) {
  TheSetup();
  for (auto _ : state) {
    A429Receiver receiver(0);
    if (!receiver.Open()) {
      state.SkipWithError("the receiver's sockets could not be opened");
      return;
    }
    BareLoop loop;
    const AdapterSocket socket(kAdapters[0]);
    Drains taken, bare;
    for (int round = 0; round < kDrainRounds; ++round) {
      FillAndDrain(socket, PortsOf(receiver), taken, [&] {
        const std::uint32_t before = receiver.Counters().Pairs;
        receiver.Pass(Clock::now());
        return static_cast<std::uint64_t>(receiver.Counters().Pairs - before);
      });
      FillAndDrain(socket, loop.GetPorts(), bare, [&] { return loop.Drain(); });
    }
    state.SetIterationTime(taken.seconds + bare.seconds);
    state.counters["queued"] = static_cast<double>(kDrainRounds) * 4 * kDrainDatagramsPerChannel * kPairsPerDatagram;
    state.counters["receiver_pairs"] = static_cast<double>(taken.pairs);
    state.counters["receiver_ns_per_pair"] = taken.NsPerPair();
    state.counters["bare_pairs"] = static_cast<double>(bare.pairs);
    state.counters["bare_ns_per_pair"] = bare.NsPerPair();
  }
}

// The receiver thread under a stream; sent and stored pairs, and the stored pairs a second.
void ThreadRun(benchmark::State& state, std::uint32_t pairsPerPoll, double pollSeconds, std::uint64_t datagrams) {
  TheSetup();
  for (auto _ : state) {
    ARINC429RXReadThread receiver(0);
    receiver.Start();
    while (receiver.BoundPort(3) == 0 && !receiver.Finished()) std::this_thread::sleep_for(1ms);
    Ports ports{};
    for (int n = 0; n < 4; ++n) ports[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(receiver.BoundPort(n));
    const Clock::time_point start = Clock::now();
    const std::uint64_t sent = SendReports(ports, pairsPerPoll, pollSeconds, datagrams);
    // What is still queued is taken within a few passes.
    std::this_thread::sleep_for(200ms);
    const double stored = receiver.Counters().Pairs;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() - 0.2;
    state.SetIterationTime(seconds);
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["stored"] = stored;
    state.counters["lost"] = static_cast<double>(sent) - stored;
    state.counters["pairs_per_s"] = stored / seconds;
  }
}

void BM_Receiver10x(benchmark::State& state) {
  const auto pairsPerPoll = static_cast<std::uint32_t>(10 * kFullBusWordsPerSecond * kPollSeconds);
  const std::uint32_t datagramsPerPoll = 2 * 4 * ((pairsPerPoll + kPairsPerDatagram - 1) / kPairsPerDatagram);
  const auto polls =
      static_cast<std::uint64_t>(std::chrono::duration<double>(kTenTimesDuration).count() / kPollSeconds);
  ThreadRun(state, pairsPerPoll, kPollSeconds, polls * datagramsPerPoll);
}

void BM_ReceiverFullSpeed(benchmark::State& state) { ThreadRun(state, kPairsPerDatagram, 0, kFullSpeedDatagrams); }

BENCHMARK(BM_Drain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receiver10x)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiverFullSpeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, "arinc429_reception", [](const bench::BenchResults& results) {
    const auto counter = [&](const char* base, const char* name) {
      return results.Counter(std::string(base) + "/iterations:1/manual_time", name);
    };
    const double receiver = counter("BM_Drain", "receiver_ns_per_pair");
    const double bare = counter("BM_Drain", "bare_ns_per_pair");
    char extra[400];
    std::snprintf(extra, sizeof extra,
                  "lost %.0f at 10x (%.0f pairs sent, %.0f a second stored); full speed: %.0f of %.0f pairs stored, "
                  "%.0f a second; draining full sockets: receiver %.1f ns a pair (%.0f of %.0f), bare loop %.1f ns "
                  "a pair (%.0f of %.0f)",
                  counter("BM_Receiver10x", "lost"), counter("BM_Receiver10x", "sent"),
                  counter("BM_Receiver10x", "pairs_per_s"), counter("BM_ReceiverFullSpeed", "stored"),
                  counter("BM_ReceiverFullSpeed", "sent"), counter("BM_ReceiverFullSpeed", "pairs_per_s"), receiver,
                  counter("BM_Drain", "receiver_pairs"), counter("BM_Drain", "queued"), bare,
                  counter("BM_Drain", "bare_pairs"), counter("BM_Drain", "queued"));
    return bench::Summary{bench::Ratio(receiver, bare), 1.5, extra};
  });
}
