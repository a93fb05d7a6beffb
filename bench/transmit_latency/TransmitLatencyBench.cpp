// Trigger to frame: both buses' transmit threads (the full frames of the transmit_build registry, with its
// 8,192-entry produce configuration and, for comparison, with none) answering 80 triggers a second each on
// loopback while every VKU port of both takes a parameter block with new values every 12 ms, as from the
// parameter transmitter; against a bare UDP echo that answers each 4-byte datagram with 12,288 bytes,
// timed the same way in the same run. Reports the median, the 99th percentile, the maximum and the
// triggers that got no answer; the ratio is the configured transmission's median over the echo's.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/TransmitBenchRegistry.h"
#include "engine/Socketclass.h"
#include "transmit/ParamTxBlock.h"
#include "transmit/PddTransmitThread.h"

namespace {

using namespace cvx;
using namespace cvx::bench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kTriggersPerSecond = 80;
constexpr std::uint32_t kTriggers = 400;  // a bus: 5 s
constexpr auto kLastAnswerWait = 200ms;
constexpr std::size_t kFrameBytes = sizeof(PddTransmitFrame);
constexpr auto kBlockPeriod = 12ms;  // the parameter transmitter's
// VKU bases are tried at random from here, 32 ports apart, below the ephemeral ports.
constexpr std::uint16_t kFirstVkuBase = 20000;
constexpr unsigned kVkuBases = 375;

// Where the answers arrive: one socket a bus.
struct Receivers {
  std::array<std::unique_ptr<SocketClass>, 2> sockets;
  Receivers() {
    for (auto& socket : sockets) {
      socket = std::make_unique<SocketClass>(SocketClass::kUdp);
      socket->Bind(0);
      socket->SetReceiveBuffer(4 << 20);
      socket->SetNonBlocking();
    }
  }
  std::uint16_t Port(int bus) const { return static_cast<std::uint16_t>(sockets[bus]->LocalPort()); }
};

struct Latencies {
  std::vector<double> us;
  std::uint32_t sent = 0;
  std::uint32_t lost = 0;
};

// Sends trigger k of both buses every 12.5 ms to the ports and times each answer whose first word is k.
Latencies Measure(const std::array<std::uint16_t, 2>& triggerPorts, Receivers& receivers) {
  std::array<std::vector<Clock::time_point>, 2> sentAt, answeredAt;
  for (int bus = 0; bus < 2; ++bus) {
    sentAt[bus].resize(kTriggers);
    answeredAt[bus].assign(kTriggers, Clock::time_point{});
  }
  std::atomic<bool> listening{true};
  std::thread listener([&] {
    std::vector<std::uint8_t> buffer(65536);
    std::array<pollfd, 2> waiting = {pollfd{receivers.sockets[0]->Handle(), POLLIN, 0},
                                     pollfd{receivers.sockets[1]->Handle(), POLLIN, 0}};
    while (listening) {
      if (::poll(waiting.data(), waiting.size(), 1) <= 0) continue;
      const Clock::time_point now = Clock::now();
      for (int bus = 0; bus < 2; ++bus) {
        std::uint32_t sender = 0;
        std::uint16_t port = 0;
        while (receivers.sockets[bus]->ReceiveFromAny(buffer.data(), buffer.size(), sender, port) >= 4) {
          std::uint32_t number = 0;
          std::memcpy(&number, buffer.data(), 4);
          if (number < kTriggers) answeredAt[bus][number] = now;
        }
      }
    }
  });
  SocketClass sender(SocketClass::kUdp);
  const Clock::time_point start = Clock::now();
  Latencies result;
  for (std::uint32_t k = 0; k < kTriggers; ++k) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(k / kTriggersPerSecond)));
    for (int bus = 0; bus < 2; ++bus) {
      sentAt[bus][k] = Clock::now();
      if (sender.SendTo("127.0.0.1", triggerPorts[bus], 4, &k) == 4) ++result.sent;
    }
  }
  std::this_thread::sleep_for(kLastAnswerWait);
  listening = false;
  listener.join();
  for (int bus = 0; bus < 2; ++bus) {
    for (std::uint32_t k = 0; k < kTriggers; ++k) {
      if (answeredAt[bus][k] == Clock::time_point{}) {
        ++result.lost;
      } else {
        result.us.push_back(std::chrono::duration<double, std::micro>(answeredAt[bus][k] - sentAt[bus][k]).count());
      }
    }
  }
  return result;
}

// Sends each of the 32 VKU ports of both buses a whole parameter block every 12 ms, each time with new
// values, until destroyed.
class VkuFeeder {
 public:
  explicit VkuFeeder(const std::array<std::uint16_t, 2>& bases) : bases_(bases) {
    thread_ = std::thread([this] { Run(); });
  }
  ~VkuFeeder() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    SocketClass socket(SocketClass::kUdp);
    ParamTxBlock block{};
    block.Length = kParamTxBlockBytes;
    const Clock::time_point start = Clock::now();
    for (std::uint32_t tick = 0; !stop_; ++tick) {
      for (const std::uint16_t base : bases_) {
        for (std::uint32_t port = 0; port < kParamTxBlocks; ++port) {
          for (std::uint32_t slot = 0; slot < kParamTxBlockChannels; ++slot) {
            block.Value[slot] = std::bit_cast<std::uint32_t>(static_cast<float>(tick + port * kParamTxBlockChannels + slot));
          }
          socket.SendTo("127.0.0.1", static_cast<std::uint16_t>(base + port), sizeof block, &block);
        }
      }
      std::this_thread::sleep_until(start + (tick + 1) * kBlockPeriod);
    }
  }
  std::array<std::uint16_t, 2> bases_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void Report(benchmark::State& state, Latencies latencies, double seconds) {
  std::sort(latencies.us.begin(), latencies.us.end());
  const auto at = [&](double fraction) {
    if (latencies.us.empty()) return 0.0;
    const auto index = static_cast<std::size_t>(std::ceil(fraction * latencies.us.size())) - 1;
    return latencies.us[std::min(index, latencies.us.size() - 1)];
  };
  state.SetIterationTime(seconds);
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = latencies.us.empty() ? 0 : latencies.us.back();
  state.counters["sent"] = latencies.sent;
  state.counters["lost"] = latencies.lost;
}

// One bus started with triggers on an ephemeral port and its 32 VKU ports from a free base (vkuBase);
// nullptr when it could not be.
std::unique_ptr<PddTransmitThread> StartBus(std::uint8_t bus, bool configured, std::uint16_t replyPort,
                                            std::uint16_t& vkuBase) {
  const TransmitBenchFiles& files = TransmitBenchRegistry();
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; files.built && attempt < 20; ++attempt) {
    vkuBase = static_cast<std::uint16_t>(kFirstVkuBase + kParamTxBlocks * (random() % kVkuBases));
    auto thread = std::make_unique<PddTransmitThread>(bus);
    std::uint32_t failedPort = 0;
    if (thread->LoadRegistry(files.registry) != 0 || (configured && thread->LoadProduceConfiguration(files.config) < 0)) {
      return nullptr;
    }
    if (thread->OpenSockets("127.0.0.1", replyPort, kParamTxBlocks, vkuBase, 0, failedPort) == 0 &&
        thread->StartTransmit() == 0) {
      return thread;
    }
  }
  return nullptr;
}

// Argument 1: with the produce configuration; 0: without, every block keeping its first contents.
void BM_TransmitLatency(benchmark::State& state) {
  const bool configured = state.range(0) == 1;
  for (auto _ : state) {
    Receivers receivers;
    std::array<std::unique_ptr<PddTransmitThread>, 2> buses;
    std::array<std::uint16_t, 2> triggerPorts{};
    std::array<std::uint16_t, 2> vkuBases{};
    for (std::uint8_t bus = 0; bus < 2; ++bus) {
      buses[bus] = StartBus(bus, configured, receivers.Port(bus), vkuBases[bus]);
      if (!buses[bus]) {
        state.SkipWithError("the transmit threads could not be started");
        return;
      }
      triggerPorts[bus] = static_cast<std::uint16_t>(buses[bus]->TriggerPort());
    }
    const VkuFeeder feeder(vkuBases);
    const Clock::time_point start = Clock::now();
    const Latencies latencies = Measure(triggerPorts, receivers);
    Report(state, latencies, std::chrono::duration<double>(Clock::now() - start).count());
  }
}

// Answers each datagram with a 12,288-byte one to the receiver's port, nothing else.
class Echo {
 public:
  explicit Echo(std::uint16_t replyPort) : replyPort_(replyPort) {
    socket_.Bind(0);
    socket_.SetNonBlocking();
    thread_ = std::thread([this] { Run(); });
  }
  ~Echo() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t Port() const { return static_cast<std::uint16_t>(socket_.LocalPort()); }

 private:
  void Run() {
    std::vector<std::uint8_t> in(65536), out(kFrameBytes, 0);
    while (!stop_) {
      if (socket_.WaitReadable(1) <= 0) continue;
      std::uint32_t sender = 0;
      std::uint16_t port = 0;
      const int n = socket_.ReceiveFromAny(in.data(), in.size(), sender, port);
      if (n < 4) continue;
      std::memcpy(out.data(), in.data(), 4);
      socket_.SendTo("127.0.0.1", replyPort_, out.size(), out.data());
    }
  }
  SocketClass socket_{SocketClass::kUdp};
  std::uint16_t replyPort_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_EchoLatency(benchmark::State& state) {
  for (auto _ : state) {
    Receivers receivers;
    Echo bus0(receivers.Port(0));
    Echo bus1(receivers.Port(1));
    const Clock::time_point start = Clock::now();
    const Latencies latencies = Measure({bus0.Port(), bus1.Port()}, receivers);
    Report(state, latencies, std::chrono::duration<double>(Clock::now() - start).count());
  }
}

BENCHMARK(BM_EchoLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransmitLatency)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, "transmit_latency", [](const bench::BenchResults& results) {
    const auto counter = [&](const char* base, const char* name) {
      return results.Counter(std::string(base) + "/iterations:1/manual_time", name);
    };
    const auto figures = [&](const char* base) {
      char text[160];
      std::snprintf(text, sizeof text, "p50 %.0f us, p99 %.0f us, max %.0f us, lost %.0f of %.0f", counter(base, "p50_us"),
                    counter(base, "p99_us"), counter(base, "max_us"), counter(base, "lost"), counter(base, "sent"));
      return std::string(text);
    };
    const double transmit = counter("BM_TransmitLatency/1", "p50_us");
    const double echo = counter("BM_EchoLatency", "p50_us");
    const std::string extra = "on medians; VKU blocks every 12 ms; transmit with 8,192 inputs " + figures("BM_TransmitLatency/1") +
                              "; without inputs " + figures("BM_TransmitLatency/0") + "; bare echo " +
                              figures("BM_EchoLatency");
    return bench::Summary{bench::Ratio(transmit, echo), 2.0, extra};
  });
}
