// The program at idle: the release program started offscreen beside two simulated adapters that send
// their status datagrams, with no reception set up, for 20 s. The ratio is its wake-ups a second (the
// context switches of all its threads) over the limit of 150, followed by the processor time its threads
// used over the wall time (from /proc) and the threads that woke most, by the names they carry, with their
// share of a core. Last line: "idle_cost: ratio R (target 1) wakeups_per_s W (at most 150), cpu_per_wall C,
// ..."; the program exits with 1 when the wake-ups are over. The processor share follows the machine's
// load (a busy machine makes every switch dearer), so it is shown, not held to a limit. It runs in a network namespace of its own, so the adapters' fixed ports are free
// whatever else runs on the machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchFolder.h"
#include "bench/support/BenchSummary.h"
#include "bench/support/ChildProgram.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr auto kStartUp = 5s;
constexpr auto kMeasured = 20s;
constexpr const char* kIsolated = "CORVEXANTH_IDLE_COST_ISOLATED";
// The wake-ups a second stay the same at any load of the machine; over the limit they fail the benchmark.
constexpr double kWakeupsLimit = 150;

// What the system has charged a process's threads so far: processor time and context switches, in all
// and by thread name.
struct Charge {
  double cpuSeconds = 0;
  double switches = 0;
};
struct Charged {
  Charge all;
  std::map<std::string, Charge> byThread;
};

Charged ChargedTo(pid_t pid) {
  Charged charged;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream schedstat(task.path() / "schedstat");
    double onCpuNs = 0;
    schedstat >> onCpuNs;
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    const std::string status = task.path() / "status";
    const Charge charge{onCpuNs / 1e9, cvx::bench::StatusField(status, "voluntary_ctxt_switches:") +
                                           cvx::bench::StatusField(status, "nonvoluntary_ctxt_switches:")};
    for (Charge* sum : {&charged.all, &charged.byThread[name]}) {
      sum->cpuSeconds += charge.cpuSeconds;
      sum->switches += charge.switches;
    }
  }
  return charged;
}

// The threads that woke most in the window: "name N/s (P % of a core)" each.
std::string Busiest(const Charged& before, const Charged& after, double seconds) {
  struct Rate {
    double wakes, cpu;
    std::string name;
  };
  std::vector<Rate> rates;
  for (const auto& [name, charge] : after.byThread) {
    const auto was = before.byThread.find(name);
    const Charge earlier = was == before.byThread.end() ? Charge{} : was->second;
    rates.push_back({(charge.switches - earlier.switches) / seconds, (charge.cpuSeconds - earlier.cpuSeconds) / seconds,
                     name});
  }
  std::sort(rates.begin(), rates.end(), [](const Rate& a, const Rate& b) { return a.wakes > b.wakes; });
  std::string text;
  for (std::size_t i = 0; i < std::min<std::size_t>(rates.size(), 6); ++i) {
    char item[128];
    std::snprintf(item, sizeof item, "%s%s %.0f/s (%.2f %%)", i ? ", " : "", rates[i].name.c_str(), rates[i].wakes,
                  100 * rates[i].cpu);
    text += item;
  }
  return text;
}

std::string busiest;

void BM_IdleProgram(benchmark::State& state) {
  for (auto _ : state) {
    cvx::bench::BenchBaseFolder folder;
    if (!folder.Made()) {
      state.SkipWithError("no base folder");
      return;
    }
    // The program's per-user settings go to the bench's folder, not to the user's own.
    ::setenv("HOME", folder.Root().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.Root() + "/config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    cvx::bench::ChildProgram adapters({"/usr/bin/python3", std::string(CORVEXANTH_SOURCE_DIR) + "/tools/kestrel-sim/kestrel-sim",
                    "--adapter", "17", "--adapter", "18"},
                   folder.Root() + "/kestrel-sim.log");
    cvx::bench::ChildProgram program({CORVEXANTH_PROGRAM}, folder.Root() + "/program.log");
    std::this_thread::sleep_for(kStartUp);
    if (!program.Running() || !adapters.Running()) {
      state.SkipWithError("the program or the simulator did not start");
      return;
    }
    const Charged before = ChargedTo(program.Pid());
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(kMeasured);
    const Charged after = ChargedTo(program.Pid());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["cpu_per_wall"] = (after.all.cpuSeconds - before.all.cpuSeconds) / seconds;
    state.counters["wakeups_per_s"] = (after.all.switches - before.all.switches) / seconds;
    busiest = Busiest(before, after, seconds);
  }
}

BENCHMARK(BM_IdleProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  cvx::bench::IsolateInNetworkNamespace(argv, kIsolated);
  return cvx::bench::RunWithSummary(argc, argv, "idle_cost", [](const cvx::bench::BenchResults& results) {
    const std::string name = "BM_IdleProgram/iterations:1/manual_time";
    cvx::bench::Summary summary;
    const double wakeups = results.Counter(name, "wakeups_per_s");
    summary.ratio = wakeups / kWakeupsLimit;
    summary.target = 1;
    char limits[64];
    std::snprintf(limits, sizeof limits, "wakeups_per_s %.0f (at most %.0f)", wakeups, kWakeupsLimit);
    summary.limits = limits;
    char share[48];
    std::snprintf(share, sizeof share, "cpu_per_wall %.4f", results.Counter(name, "cpu_per_wall"));
    summary.extra = std::string(share) + ", the threads that woke most: " + busiest;
    summary.passed = results.Has(name) && wakeups <= kWakeupsLimit;
    return summary;
  });
}
