// Building the transmit frame of each trigger (80 slots whose transmit lists fill 12,056 of the 12,288
// bytes with CRC-checked blocks), against a baseline that only copies and checks the same pieces into a
// zeroed frame; and writing every input of an 8,192-entry produce configuration, as after every port
// took a block.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/TransmitBenchRegistry.h"
#include "engine/Crc32.h"
#include "transmit/PddTransmitThread.h"

namespace {

using namespace cvx;
using namespace cvx::bench;

constexpr unsigned kMessageBytes = 8 + kTransmitBenchBlocksPerMessage * kTransmitBenchBlockBytes;
constexpr unsigned kBlocks = kTransmitBenchSlots * kTransmitBenchMessagesPerSlot * kTransmitBenchBlocksPerMessage;

// The bus's transmit thread, loaded but never started; nullptr when the registry could not be built.
PddTransmitThread* LoadedThread() {
  static const std::unique_ptr<PddTransmitThread> thread = [] {
    const TransmitBenchFiles& files = TransmitBenchRegistry();
    auto loaded = std::make_unique<PddTransmitThread>(0);
    if (!files.built || loaded->LoadRegistry(files.registry) != 0 ||
        loaded->LoadProduceConfiguration(files.config) != static_cast<std::int32_t>(kTransmitBenchParameters)) {
      return std::unique_ptr<PddTransmitThread>();
    }
    return loaded;
  }();
  return thread.get();
}

void BM_BuildTransmitFrame(benchmark::State& state) {
  PddTransmitThread* thread = LoadedThread();
  if (!thread) {
    state.SkipWithError("the registry could not be built or loaded");
    return;
  }
  auto frame = std::make_unique<PddTransmitFrame>();
  std::uint32_t number = 0;
  for (auto _ : state) {
    thread->BuildFrame(number++, *frame);
    benchmark::DoNotOptimize(frame->Data[100]);
  }
}
BENCHMARK(BM_BuildTransmitFrame);

// The same frame made by hand: zeroed, each message's header, each block's sequence and CRC check word,
// each block copied to its place.
void BM_CopyAndCheckPieces(benchmark::State& state) {
  std::vector<std::uint8_t> blocks(std::size_t{kBlocks} * kTransmitBenchBlockBytes);
  std::mt19937 random(3);
  for (auto& byte : blocks) byte = static_cast<std::uint8_t>(random());
  auto frame = std::make_unique<PddTransmitFrame>();
  auto* out = reinterpret_cast<std::uint8_t*>(frame.get());
  const std::uint32_t header[2] = {0x01000021, 0x00070001};
  std::uint32_t number = 0;
  for (auto _ : state) {
    const std::uint32_t slot = number % kTransmitBenchSlots;
    std::memset(out, 0, sizeof(PddTransmitFrame));
    std::memcpy(out, &number, 4);
    for (unsigned m = 0; m < kTransmitBenchMessagesPerSlot; ++m) {
      std::uint8_t* message = out + 16 + m * kMessageBytes;
      std::memcpy(message, header, sizeof header);
      for (unsigned k = 0; k < kTransmitBenchBlocksPerMessage; ++k) {
        const unsigned group = (slot * kTransmitBenchMessagesPerSlot + m) * kTransmitBenchBlocksPerMessage + k;
        std::uint8_t* block = blocks.data() + std::size_t{group} * kTransmitBenchBlockBytes;
        std::memcpy(block + kTransmitBenchBlockBytes - 8, &number, 4);
        const std::uint32_t check = BlockCheckStep(kBlockCheckStart, block, kTransmitBenchBlockBytes - 4);
        std::memcpy(block + kTransmitBenchBlockBytes - 4, &check, 4);
        std::memcpy(message + 8 + k * kTransmitBenchBlockBytes, block, kTransmitBenchBlockBytes);
      }
    }
    ++number;
    benchmark::DoNotOptimize(out[100]);
  }
}
BENCHMARK(BM_CopyAndCheckPieces);

void BM_ApplyInputValues(benchmark::State& state) {
  PddTransmitThread* thread = LoadedThread();
  if (!thread) {
    state.SkipWithError("the registry could not be built or loaded");
    return;
  }
  auto ports = std::make_unique<VkuPortBuffers>();
  std::mt19937 random(5);
  std::vector<std::uint8_t> block(kParamTxBlockBytes);
  for (std::size_t i = 8; i < 1032; ++i) block[i] = static_cast<std::uint8_t>(random());
  // Every port takes a block before each application, so that every input is written.
  for (auto _ : state) {
    state.PauseTiming();
    for (std::uint32_t port = 0; port < kParamTxBlocks; ++port) ports->Take(port, block);
    state.ResumeTiming();
    thread->ApplyInputValues(*ports);
  }
}
BENCHMARK(BM_ApplyInputValues)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, "transmit_build", [](const bench::BenchResults& results) {
    const double build = results.NsPerIteration("BM_BuildTransmitFrame");
    const double baseline = results.NsPerIteration("BM_CopyAndCheckPieces");
    char extra[256];
    std::snprintf(extra, sizeof extra,
                  "%.0f frames/s (build %.0f ns/frame, copy and check %.0f ns/frame), ApplyInputValues of 8,192 "
                  "entries %.1f us",
                  build > 0 ? 1e9 / build : 0, build, baseline, results.NsPerIteration("BM_ApplyInputValues") / 1e3);
    return bench::Summary{bench::Ratio(build, baseline), 2.0, extra};
  });
}
