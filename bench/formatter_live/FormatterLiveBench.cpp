// The live display's formatter pass over a full map of 16,386 ASCB-D channels whose values change every
// pass, with the grid showing 25 rows and no CSV capture: every value, status count and shared-memory slot
// kept, the texts made only for the rows in view. Against the snprintf baseline of a full pass, which makes
// every row's texts. The ratio is the live pass's time over the baseline's, each the best of 100 slices of
// 10 passes taken in turn.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/formatter/FullFormatterMap.h"
#include "bench/support/BenchSummary.h"
#include "bench/support/InTurns.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/DisplayTable.h"
#include "tests/engine/FormatterRegistry.h"

namespace {

using namespace cvx;

constexpr std::int32_t kFirstShown = 1;
constexpr std::int32_t kRowsShown = 25;
constexpr int kPassesPerSlice = 10;

// After one pass each over the same readings, the rows in view read as the baseline's, and every entry
// has counted its status errors alike.
bool SameShownTextsAndCounts() {
  bench::ClearCounters();
  FormatChannelValues();
  bench::Plain().Pass();
  for (std::int32_t r = kFirstShown; r < kFirstShown + kRowsShown; ++r) {
    if (!bench::SameRowTexts(r)) return false;
  }
  for (std::int32_t i = 0; i < bench::kFormatterChannels; ++i) {
    if (ChannelMap.StatusErrorCounter(i) != bench::Plain().counters[static_cast<std::size_t>(i)]) {
      std::fprintf(stderr, "entry %d: %u status errors against %u\n", i, ChannelMap.StatusErrorCounter(i),
                   bench::Plain().counters[static_cast<std::size_t>(i)]);
      return false;
    }
  }
  return true;
}

void BM_LivePassAgainstFullSnprintf(benchmark::State& state) {
  if (!bench::FullFormatterMapLoaded()) return state.SkipWithError("the registry was refused");
  DisplayReaders.GridShows(kFirstShown, kFirstShown + kRowsShown - 1);
  if (!SameShownTextsAndCounts()) return state.SkipWithError("the live pass and the baseline disagree");
  // Every pass reads values that changed.
  const auto [live, plain] = bench::QuickestInTurns(
      state, kPassesPerSlice,
      [] {
        testing::FlipReadBuffers();
        FormatChannelValues();
      },
      [] {
        testing::FlipReadBuffers();
        bench::Plain().Pass();
      });
  DisplayReaders.GridGone();
  state.counters["live_ns"] = live;
  state.counters["plain_ns"] = plain;
}
BENCHMARK(BM_LivePassAgainstFullSnprintf)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, "formatter_live", [](const bench::BenchResults& results) {
    const std::string name = "BM_LivePassAgainstFullSnprintf/iterations:100";
    const double live = results.Counter(name, "live_ns");
    const double plain = results.Counter(name, "plain_ns");
    const double channels = bench::kFormatterChannels;
    char extra[256];
    std::snprintf(extra, sizeof extra,
                  "live pass %.1f ns/channel (%.3f ms, %.2f%% of one core at 100 passes/s) with %d rows shown, "
                  "full snprintf pass %.1f ns/channel (%.3f ms)",
                  live / channels, live / 1e6, live / 1e6 * 10.0, kRowsShown, plain / channels, plain / 1e6);
    return bench::Summary{bench::Ratio(live, plain), 0.1, extra};
  });
}
