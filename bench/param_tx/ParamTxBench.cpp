// The parameter transmitter's pass back to back, without its 12 ms pause: 8,192 channels of every type
// stepped and their 32 blocks sent to a loopback receiver that drains them, against a bare loop that
// sends the same 32 blocks of 1,292 bytes. The sends are most of a pass, so the ratio is the stepping's
// own: the 8,192 values stepped alone against a plain loop that steps the same ramps into the same
// words, each the best of 400 slices of 50 steps taken in turn. The whole pass against the bare sends
// follows it.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/InTurns.h"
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

constexpr int kPassesPerSlice = 50;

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
  const auto [pass, bare] = bench::QuickestInTurns(state, kPassesPerSlice, stepAndSend, bareSends);
  state.counters["pass_ns"] = pass;
  state.counters["bare_ns"] = bare;
}
BENCHMARK(BM_PassesAgainstBareSends)->Iterations(100)->Unit(benchmark::kMillisecond);

// The ramps MixedTransmitter adds, stepped as plainly as the rule reads: up by the step to the maximum,
// down to the minimum; a Float's word its single, any other type's the rounded value under its mask. Its
// ramps all lie between -100 and 150, where the truncation less one for a negative fraction is the floor.
// Each word goes where the transmitter's go: into its block and into the copy the window shows.
class PlainRamps {
 public:
  PlainRamps() {
    static const std::uint32_t kMasks[] = {0, 0xFFFFFFFF, 0xFFFFFFFF, 3, 0xFF};
    for (std::uint32_t channel = 0; channel < kParamTxChannels; ++channel) {
      if (channel % 8 > 4) continue;  // Binary, Text and Bitfield send fixed words
      const double low = -100.0 + channel % 50;
      ramps_.push_back({low, low + 200.0, (1.0 + channel % 300) / kParamTxStepsPerSecond, low, channel,
                        kMasks[channel % 8], channel % 8 == 0, true});
    }
  }
  void Step() {
    for (Ramp& r : ramps_) {
      r.current += r.rising ? r.step : -r.step;
      if (r.rising && r.current > r.maximum) {
        r.current = r.maximum;
        r.rising = false;
      } else if (!r.rising && r.current <= r.minimum) {
        r.current = r.minimum;
        r.rising = true;
      }
      const double half = r.current + 0.5;
      const auto truncated = static_cast<std::int64_t>(half);
      const std::int64_t rounded = truncated - (static_cast<double>(truncated) > half ? 1 : 0);
      const std::uint32_t word = r.isFloat ? std::bit_cast<std::uint32_t>(static_cast<float>(r.current))
                                           : static_cast<std::uint32_t>(rounded) & r.mask;
      blocks_[r.channel >> 8].Value[r.channel & 255] = word;
      shown_[r.channel] = word;
    }
    benchmark::DoNotOptimize(blocks_.data());
    benchmark::DoNotOptimize(shown_.data());
  }

 private:
  struct Ramp {
    double minimum, maximum, step, current;
    std::uint32_t channel, mask;
    bool isFloat, rising;
  };
  std::vector<Ramp> ramps_;
  std::vector<ParamTxBlock> blocks_ = std::vector<ParamTxBlock>(kParamTxBlocks);
  std::vector<std::uint32_t> shown_ = std::vector<std::uint32_t>(kParamTxChannels);
};

void BM_SteppingAgainstPlainLoop(benchmark::State& state) {
  if (!Receiver().Ready()) return state.SkipWithError("no 32 consecutive free ports");
  const std::unique_ptr<ASCBParamTxThread> thread = MixedTransmitter(Receiver().Base());
  if (!thread) return state.SkipWithError("no socket");
  // The first step writes the steady words; the steps timed are the ones every pass makes.
  thread->StepValues();
  PlainRamps plain;
  const auto [stepping, loop] =
      bench::QuickestInTurns(state, kPassesPerSlice, [&] { thread->StepValues(); }, [&] { plain.Step(); });
  state.counters["step_ns"] = stepping;
  state.counters["plain_ns"] = loop;
}
BENCHMARK(BM_SteppingAgainstPlainLoop)->Iterations(400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return cvx::bench::RunWithSummary(argc, argv, "param_tx", [](const cvx::bench::BenchResults& results) {
    const std::string name = "BM_PassesAgainstBareSends/iterations:100";
    const std::string stepName = "BM_SteppingAgainstPlainLoop/iterations:400";
    const double pass = results.Counter(name, "pass_ns");
    const double bare = results.Counter(name, "bare_ns");
    const double stepping = results.Counter(stepName, "step_ns");
    const double plain = results.Counter(stepName, "plain_ns");
    const auto blocksPerSecond = [](double ns) { return ns > 0 ? kParamTxBlocks * 1e9 / ns : 0; };
    char extra[320];
    std::snprintf(extra, sizeof extra,
                  "stepping %.1f us, plain loop %.1f us; pass ratio %.3f: %.0f blocks/s in passes of 8,192 "
                  "channels (%.1f us a pass), %.0f blocks/s bare (%.1f us)",
                  stepping / 1e3, plain / 1e3, cvx::bench::Ratio(pass, bare), blocksPerSecond(pass), pass / 1e3,
                  blocksPerSecond(bare), bare / 1e3);
    return cvx::bench::Summary{cvx::bench::Ratio(stepping, plain), 2, extra};
  });
}
