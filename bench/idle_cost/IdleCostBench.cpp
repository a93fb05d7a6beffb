// The program at idle: the release program started offscreen beside two simulated adapters that send
// their status datagrams, with no reception set up, for 20 s. The ratio is the processor time its threads
// used over the wall time (from /proc), followed by its wake-ups a second (the context switches of all its
// threads) and the threads that woke most, by the names they carry, with their share of a core. It runs in a network namespace of its
// own (tests/e2e/run-in-netns), so the adapters' fixed ports are free whatever else runs on the machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr auto kStartUp = 5s;
constexpr auto kMeasured = 20s;
constexpr const char* kIsolated = "CORVEXANTH_IDLE_COST_ISOLATED";

// A program run beside the measurement, its output to a file; stopped at the end.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& outputPath) {
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const Clock::time_point giveUp = Clock::now() + 3s;
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > giveUp) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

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

double FieldOf(const fs::path& status, const std::string& field) {
  std::ifstream in(status);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size()));
  }
  return 0;
}

Charged ChargedTo(pid_t pid) {
  Charged charged;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream schedstat(task.path() / "schedstat");
    double onCpuNs = 0;
    schedstat >> onCpuNs;
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    const Charge charge{onCpuNs / 1e9, FieldOf(task.path() / "status", "voluntary_ctxt_switches:") +
                                           FieldOf(task.path() / "status", "nonvoluntary_ctxt_switches:")};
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
    Child adapters({"/usr/bin/python3", std::string(CORVEXANTH_SOURCE_DIR) + "/tools/kestrel-sim/kestrel-sim",
                    "--adapter", "17", "--adapter", "18"},
                   folder.Root() + "/kestrel-sim.log");
    Child program({CORVEXANTH_PROGRAM}, folder.Root() + "/program.log");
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

// Runs this program again inside a network namespace of its own, unless it is there already.
void IsolateOnce(char** argv) {
  if (std::getenv(kIsolated)) return;
  ::setenv(kIsolated, "1", 1);
  // Its own path, read now: inside the script /proc/self/exe is the shell.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<char*> args = {const_cast<char*>(CORVEXANTH_SOURCE_DIR "/tests/e2e/run-in-netns"), self.data()};
  for (char** arg = argv + 1; *arg; ++arg) args.push_back(*arg);
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  std::perror("idle_cost: cannot run in a network namespace of its own");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  IsolateOnce(argv);
  return cvx::bench::RunWithSummary(argc, argv, "idle_cost", [](const cvx::bench::BenchResults& results) {
    const std::string name = "BM_IdleProgram/iterations:1/manual_time";
    char extra[128];
    std::snprintf(extra, sizeof extra, "%.0f wake-ups a second (goal at most 150)",
                  results.Counter(name, "wakeups_per_s"));
    return cvx::bench::Summary{results.Counter(name, "cpu_per_wall"), 0.015,
                               std::string(extra) + "; the threads that woke most: " + busiest};
  });
}
