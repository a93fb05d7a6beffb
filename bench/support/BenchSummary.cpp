#include "bench/support/BenchSummary.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace cvx::bench {

namespace {

class RecordingReporter final : public benchmark::ConsoleReporter {
 public:
  explicit RecordingReporter(BenchResults& results) : results_(results) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      BenchResults::Run& kept = results_.runs_[run.benchmark_name()];
      kept.nsPerIteration = run.GetAdjustedRealTime() * NanosecondsPer(run.time_unit);
      kept.cpuNsPerIteration = run.GetAdjustedCPUTime() * NanosecondsPer(run.time_unit);
      for (const auto& [counter, value] : run.counters) kept.counters[counter] = value.value;
    }
  }

 private:
  static double NanosecondsPer(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kSecond: return 1e9;
    }
    return 1;
  }
  BenchResults& results_;
};

}  // namespace

double BenchResults::NsPerIteration(const std::string& name) const {
  const auto it = runs_.find(name);
  return it == runs_.end() ? 0 : it->second.nsPerIteration;
}

double BenchResults::CpuNsPerIteration(const std::string& name) const {
  const auto it = runs_.find(name);
  return it == runs_.end() ? 0 : it->second.cpuNsPerIteration;
}

double BenchResults::Counter(const std::string& name, const std::string& counter) const {
  const auto it = runs_.find(name);
  if (it == runs_.end()) return 0;
  const auto c = it->second.counters.find(counter);
  return c == it->second.counters.end() ? 0 : c->second;
}

double Ratio(double measured, double baseline) { return baseline > 0 ? measured / baseline : 0; }

namespace {

// A whole target keeps its decimal point ("1.0", not "1"), as the targets are written.
std::string TargetText(double target) {
  char text[32];
  std::snprintf(text, sizeof text, target == std::floor(target) ? "%.1f" : "%.3g", target);
  return text;
}

}  // namespace

int RunWithSummary(int argc, char** argv, const std::string& name,
                   const std::function<Summary(const BenchResults&)>& summarize) {
  benchmark::Initialize(&argc, argv);
  BenchResults results;
  RecordingReporter reporter(results);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const Summary summary = summarize(results);
  std::printf("%s: ratio %.3f (target %s)%s%s%s%s\n", name.c_str(), summary.ratio, TargetText(summary.target).c_str(),
              summary.limits.empty() ? "" : " ", summary.limits.c_str(), summary.extra.empty() ? "" : ", ",
              summary.extra.c_str());
  return summary.passed ? 0 : 1;
}

}  // namespace cvx::bench
