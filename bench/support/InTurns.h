// Timing two or more works in turns, for the benchmarks whose floor runs in the same program: another
// program's load on the machine then weighs on all of them alike and on none's quickest slice.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

namespace cvx::bench {

// Nanoseconds a run of work, over a slice of runs back to back.
template <typename Work>
double SliceNsPerRun(int runs, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) work();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / runs;
}

// For every iteration of the state, one slice of each work in the order given; the quickest slice of
// each, in nanoseconds a run.
template <typename... Works>
std::array<double, sizeof...(Works)> QuickestInTurns(benchmark::State& state, int runsPerSlice, Works&&... works) {
  std::array<double, sizeof...(Works)> quickest;
  quickest.fill(std::numeric_limits<double>::infinity());
  for (auto _ : state) {
    std::size_t k = 0;
    ((quickest[k] = std::min(quickest[k], SliceNsPerRun(runsPerSlice, works)), ++k), ...);
  }
  return quickest;
}

}  // namespace cvx::bench
