// Runs a benchmark program's cases and ends its output with the one summary line the project reads:
// "NAME: ratio R (target T)", R being the measured time divided by its baseline's from the same run,
// followed by the benchmark's own figures and limits where it has them.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace cvx::bench {

class BenchResults {
 public:
  // Real time per iteration in nanoseconds of the named case ("Name/arg" as Google Benchmark names it).
  double NsPerIteration(const std::string& name) const;
  // Processor time per iteration in nanoseconds: of the thread that ran the case, or of the whole process
  // for a case registered with MeasureProcessCPUTime().
  double CpuNsPerIteration(const std::string& name) const;
  // A user counter of the named case, or 0.
  double Counter(const std::string& name, const std::string& counter) const;
  bool Has(const std::string& name) const { return runs_.count(name) != 0; }

  struct Run {
    double nsPerIteration = 0;
    double cpuNsPerIteration = 0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Run> runs_;
};

struct Summary {
  double ratio = 0;
  double target = 0;
  // Further figures for the same line, for example "lost 0 at 10x".
  std::string extra;
  // Figures with limits of their own, right after the target: "rss_mb 41.2 (at most 48)".
  std::string limits;
  // False when a figure missed the limit that fails the benchmark: the program then exits with 1.
  bool passed = true;
};

// A measured time over its baseline's from the same run; 0 when the baseline did not run.
double Ratio(double measured, double baseline);

// Runs every registered case, then prints the summary line that summarize computes from the results;
// returns the program's exit code.
int RunWithSummary(int argc, char** argv, const std::string& name,
                   const std::function<Summary(const BenchResults&)>& summarize);

}  // namespace cvx::bench
