// The parameter transmitter's pass back to back, without its 12 ms pause: 8,192 channels of every type
// stepped and their 32 blocks sent to a loopback receiver that drains them, against a bare loop that
// sends the same 32 blocks of 1,292 bytes. The ratio is the pass's time over the bare sends', each the
// best of 100 slices of 50 passes taken in turn.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "engine/Socketclass.h"
#include "transmit/ASCBParamTxThread.h"

namespace {

using namespace cvx;

// 32 sockets on consecutive ports, read by a thread of their own until it is told to end.
class DrainingReceiver {
 public:
  DrainingReceiver() {
    for (int attempt = 0; attempt < 50 && !Ready(); ++attempt) TakePorts();
    if (Ready()) reader_ = std::thread([this] { Drain(); });
  }
  ~DrainingReceiver() {
    done_ = true;
    if (reader_.joinable()) reader_.join();
  }
  bool Ready() const { return sockets_.size() == kParamTxBlocks; }
  std::uint16_t Base() const { return base_; }

 private:
  void TakePorts() {
    sockets_.clear();
    auto first = std::make_unique<SocketClass>(SocketClass::kUdp);
    if (first->Bind(0) != 0 || first->LocalPort() > 65535 - static_cast<int>(kParamTxBlocks)) return;
    base_ = static_cast<std::uint16_t>(first->LocalPort());
    sockets_.push_back(std::move(first));
    for (std::uint32_t b = 1; b < kParamTxBlocks; ++b) {
      auto next = std::make_unique<SocketClass>(SocketClass::kUdp);
      if (next->Bind(static_cast<std::uint16_t>(base_ + b)) != 0) {
        sockets_.clear();
        return;
      }
      sockets_.push_back(std::move(next));
    }
    for (auto& socket : sockets_) {
      socket->SetNonBlocking();
      socket->SetReceiveBuffer(1 << 20);
    }
  }
  void Drain() {
    std::vector<pollfd> polled;
    for (const auto& socket : sockets_) polled.push_back({socket->Handle(), POLLIN, 0});
    std::vector<std::uint8_t> buffer(65536);
    while (!done_) {
      if (::poll(polled.data(), polled.size(), 10) <= 0) continue;
      for (std::size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents & POLLIN) {
          while (sockets_[i]->Receive(buffer.data(), buffer.size()) > 0) {
          }
        }
      }
    }
  }

  std::vector<std::unique_ptr<SocketClass>> sockets_;
  std::uint16_t base_ = 0;
  std::atomic<bool> done_{false};
  std::thread reader_;
};

DrainingReceiver& Receiver() {
  static DrainingReceiver receiver;
  return receiver;
}

// Every channel of every block in use, the types in turn: ramps of each kind and fixed words.
std::unique_ptr<ASCBParamTxThread> MixedTransmitter(std::uint16_t base) {
  static const char* const kTypes[] = {"Float", "Integer", "Unsigned", "Status", "Enum", "Binary", "Text", "Bitfield"};
  auto thread = std::make_unique<ASCBParamTxThread>();
  if (thread->OpenDestination(base, "127.0.0.1") != 0) return nullptr;
  for (std::uint32_t channel = 0; channel < kParamTxChannels; ++channel) {
    const double low = -100.0 + channel % 50;
    thread->AddParameter(channel, kTypes[channel % 8], static_cast<std::uint8_t>(4 * (channel % 4)), channel * 7,
                         1.0 + channel % 300, low + 200.0, low);
  }
  return thread;
}

// The shortest of many slices of each, taken in turn, so that another program's load on the machine
// weighs on both alike and on neither's best slice.
constexpr int kPassesPerSlice = 50;

template <typename Pass>
double SliceNsPerPass(Pass&& pass) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPassesPerSlice; ++i) pass();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kPassesPerSlice;
}

void BM_PassesAgainstBareSends(benchmark::State& state) {
  if (!Receiver().Ready()) return state.SkipWithError("no 32 consecutive free ports");
  const std::unique_ptr<ASCBParamTxThread> thread = MixedTransmitter(Receiver().Base());
  if (!thread) return state.SkipWithError("no socket");
  SocketClass socket(SocketClass::kUdp);
  std::vector<std::array<std::uint8_t, kParamTxBlockBytes>> blocks(kParamTxBlocks);
  const auto stepAndSend = [&] {
    thread->StepValues();
    thread->SendBlocks();
  };
  const auto bareSends = [&] {
    for (std::uint32_t b = 0; b < kParamTxBlocks; ++b) {
      benchmark::DoNotOptimize(socket.SendToAddress(0x7F000001, static_cast<std::uint16_t>(Receiver().Base() + b),
                                                    kParamTxBlockBytes, blocks[b].data()));
    }
  };
  double pass = 1e18, bare = 1e18;
  for (auto _ : state) {
    pass = std::min(pass, SliceNsPerPass(stepAndSend));
    bare = std::min(bare, SliceNsPerPass(bareSends));
  }
  state.counters["pass_ns"] = pass;
  state.counters["bare_ns"] = bare;
}
BENCHMARK(BM_PassesAgainstBareSends)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return cvx::bench::RunWithSummary(argc, argv, "param_tx", [](const cvx::bench::BenchResults& results) {
    const std::string name = "BM_PassesAgainstBareSends/iterations:100";
    const double pass = results.Counter(name, "pass_ns");
    const double bare = results.Counter(name, "bare_ns");
    const auto blocksPerSecond = [](double ns) { return ns > 0 ? kParamTxBlocks * 1e9 / ns : 0; };
    char extra[256];
    std::snprintf(extra, sizeof extra,
                  "%.0f blocks/s in passes of 8,192 channels (%.1f us a pass), %.0f blocks/s bare (%.1f us)",
                  blocksPerSecond(pass), pass / 1e3, blocksPerSecond(bare), bare / 1e3);
    return cvx::bench::Summary{cvx::bench::Ratio(pass, bare), 1.6, extra};
  });
}
