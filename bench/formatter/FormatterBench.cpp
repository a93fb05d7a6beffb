// One formatter pass over a full map of 16,386 ASCB-D channels of mixed types whose values change every
// pass, against the same texts made with plain snprintf in the display's printf formats; the same pass
// with values that did not change, and with a CSV capture running.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/formatter/FullFormatterMap.h"
#include "bench/support/BenchSummary.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/CsvCapture.h"
#include "engine/channels/DisplayTable.h"
#include "tests/engine/FormatterRegistry.h"

namespace {

using namespace cvx;
using namespace cvx::testing;

constexpr std::int32_t kChannels = bench::kFormatterChannels;
using bench::Plain;

// Both ways of one pass over the same readings give the same texts in every row.
bool SameTexts() {
  bench::ClearCounters();
  FormatChannelValues();
  Plain().Pass();
  for (std::int32_t r = 1; r <= kLastDisplayRow; ++r) {
    if (!bench::SameRowTexts(r)) return false;
  }
  return true;
}

bool Ready(benchmark::State& state) {
  if (!bench::FullFormatterMapLoaded()) {
    state.SkipWithError("the registry was refused");
    return false;
  }
  if (!SameTexts()) {
    state.SkipWithError("the two ways disagree");
    return false;
  }
  return true;
}

void PerChannel(benchmark::State& state) {
  state.counters["ns_per_channel"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChannels,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FormatChannelValues(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    FlipReadBuffers();
    FormatChannelValues();
  }
  PerChannel(state);
}
BENCHMARK(BM_FormatChannelValues)->Unit(benchmark::kMicrosecond);

void BM_PlainSnprintf(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    FlipReadBuffers();
    Plain().Pass();
  }
  PerChannel(state);
}
BENCHMARK(BM_PlainSnprintf)->Unit(benchmark::kMicrosecond);

// Readings as the last pass saw them: most rows are left alone.
void BM_FormatUnchangedValues(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) FormatChannelValues();
  PerChannel(state);
}
BENCHMARK(BM_FormatUnchangedValues)->Unit(benchmark::kMicrosecond);

void BM_FormatWithCsvCapture(benchmark::State& state) {
  if (!Ready(state)) return;
  CsvCapture.Begin(std::fopen("/dev/null", "a"), "/dev/null", 0x3F);
  for (auto _ : state) {
    FlipReadBuffers();
    FormatChannelValues();
  }
  CsvCapture.End();
  PerChannel(state);
}
BENCHMARK(BM_FormatWithCsvCapture)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, "formatter", [](const bench::BenchResults& results) {
    const double pass = results.NsPerIteration("BM_FormatChannelValues");
    const double plain = results.NsPerIteration("BM_PlainSnprintf");
    char extra[320];
    std::snprintf(extra, sizeof extra,
                  "pass %.1f ns/channel (%.2f ms over %d channels, %.1f%% of one core at 100 passes/s), snprintf "
                  "%.1f ns/channel, unchanged values %.1f ns/channel, with CSV capture %.1f ns/channel",
                  pass / kChannels, pass / 1e6, kChannels, pass / 1e6 * 10.0, plain / kChannels,
                  results.NsPerIteration("BM_FormatUnchangedValues") / kChannels,
                  results.NsPerIteration("BM_FormatWithCsvCapture") / kChannels);
    return bench::Summary{bench::Ratio(pass, plain), 0.33, extra};
  });
}
