// The program's start: the release program offscreen on the demo workspace (tools/fixtures/demo.py), from
// its exec to the first remote command it takes (its run log's "Command port: start live reception"),
// against a Qt Widgets program whose window has the main window's shape (menu bar, a tool bar of ten text
// buttons, a status bar of three texts, a table of 20 rows by 7 columns of text) and that answers one
// datagram once it has painted, timed the same way:
// from its exec, a command datagram to the port every 2 ms until the answer. The two start in turns, nine
// times each, both of a turn on one processor and the turns on each processor in turn (on a virtual
// machine the processors' speeds differ, by half for a Qt program's start), and the ratio is the
// program's median time over the floor's: wall time, since a start that waits idle is as slow for
// the operator as one that computes. Then the program's resident memory once its start has settled
// (VmRSS, the median of its runs). Last line: "startup: ratio R (target 2.5) rss_mb M (at most 48), ...";
// the program exits with 1 when either misses. It runs in a network namespace of its own, so that the
// fixed command port is free whatever else runs on the machine. Another build of the program can be
// measured in its place: CORVEXANTH_STARTUP_PROGRAM=path.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/ChildProgram.h"
#include "bench/support/Processors.h"
#include "bench/support/Figures.h"
#include "bench/support/FixtureScript.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kIsolated = "CORVEXANTH_STARTUP_ISOLATED";
constexpr std::uint16_t kCommandPort = 51301;
constexpr std::uint32_t kStartLiveReception = 1;
constexpr std::uint32_t kCommandPortMagic = 0x43585643;
constexpr int kRuns = 9;
constexpr auto kResend = 2ms;
constexpr auto kGiveUp = 60s;
constexpr double kRatioTarget = 2.5;
constexpr double kRssLimitMb = 48;

// One start: the seconds from the exec to the command taken, the processor seconds the program had used
// by then, and its resident memory once settled.
struct Start {
  double seconds = 0;
  double cpuSeconds = 0;
  double rssMb = 0;
};

struct Starts {
  std::vector<Start> program;
  std::vector<Start> floor;
  std::string failure;
};
Starts starts;

// Sends the command datagram to the port on loopback; with the sender's answer read back, for the floor
// program.
class CommandSender {
 public:
  CommandSender() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~CommandSender() { ::close(fd_); }
  CommandSender(const CommandSender&) = delete;
  CommandSender& operator=(const CommandSender&) = delete;

  void Send() const {
    const std::array<std::uint32_t, 2> datagram = {kStartLiveReception, kCommandPortMagic};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kCommandPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, datagram.data(), sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  bool Answered() const {
    std::array<char, 64> answer{};
    return ::recv(fd_, answer.data(), answer.size(), 0) > 0;
  }

 private:
  int fd_;
};

// The run log from where it ended before the start: whether the program has written the line since.
class RunLogWatch {
 public:
  explicit RunLogWatch(std::string path) : path_(std::move(path)) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path_, error);
    if (!error) from_ = size;
  }
  bool Says(const std::string& line) {
    std::ifstream in(path_, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(from_))) return false;
    const std::string more{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    from_ += more.size();
    written_ += more;
    return written_.find(line) != std::string::npos;
  }

 private:
  std::string path_;
  std::uintmax_t from_ = 0;
  std::string written_;
};

// VmRSS in MiB once it has stayed within 1 % for a second (at most 10 s after the start was taken).
double SettledRssMb(pid_t pid) {
  std::vector<double> samples;
  const Clock::time_point giveUp = Clock::now() + 10s;
  for (;;) {
    samples.push_back(cvx::bench::StatusField("/proc/" + std::to_string(pid) + "/status", "VmRSS:") / 1024);
    if (samples.size() > 10) {
      const auto last = samples.end() - 11;
      const auto [low, high] = std::minmax_element(last, samples.end());
      if (*high <= *low * 1.01 || Clock::now() > giveUp) return samples.back();
    }
    std::this_thread::sleep_for(100ms);
  }
}

// Starts the program, sends the command until taken says so; nothing when it never was.
template <typename Taken>
std::optional<Start> TimeStart(const std::vector<std::string>& argv, const std::string& output, Taken taken,
                               const CommandSender& sender) {
  const Clock::time_point exec = Clock::now();
  const cvx::bench::ChildProgram child(argv, output);
  while (Clock::now() - exec < kGiveUp && child.Running()) {
    sender.Send();
    if (taken()) {
      Start start;
      start.seconds = std::chrono::duration<double>(Clock::now() - exec).count();
      start.cpuSeconds = cvx::bench::ProcessCpuSeconds(child.Pid());
      start.rssMb = SettledRssMb(child.Pid());
      return start;
    }
    std::this_thread::sleep_for(kResend);
  }
  return std::nullopt;
}

std::optional<Start> ProgramStart(const std::string& workspace) {
  RunLogWatch log(workspace + "/RUNLOGS/runlog.log");
  const CommandSender sender;
  // Another build of the program, for a figure of before and after a change.
  const char* other = std::getenv("CORVEXANTH_STARTUP_PROGRAM");
  return TimeStart({other ? other : CORVEXANTH_PROGRAM}, workspace + "/../program.log",
                   [&log] { return log.Says("Command port: start live reception"); }, sender);
}

std::optional<Start> FloorStart(const std::string& folder) {
  const CommandSender sender;
  return TimeStart({FLOOR_WINDOW_PROGRAM, std::to_string(kCommandPort)}, folder + "/floor.log",
                   [&sender] { return sender.Answered(); }, sender);
}

// A scratch folder with the demo workspace in it, the per-user settings beside it, offscreen.
std::string PrepareFolder() {
  std::string pattern = (fs::temp_directory_path() / "cvx-startup-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  ::setenv("HOME", pattern.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("CORVEXANTH_HOME", (pattern + "/demo").c_str(), 1);
  if (!cvx::bench::RunFixtureScript("tools/fixtures/demo.py", {pattern + "/demo", "--settings-tool",
                                                               CORVEXANTH_SETTINGS_TOOL, "--recording-seconds", "1"})) {
    return {};
  }
  return pattern;
}

template <typename Field>
double MedianOf(const std::vector<Start>& runs, Field field) {
  std::vector<double> values;
  for (const Start& start : runs) values.push_back(start.*field);
  return cvx::bench::Median(values);
}

void BM_Startup(benchmark::State& state) {
  for (auto _ : state) {
    const std::string folder = PrepareFolder();
    if (folder.empty()) {
      state.SkipWithError("the demo workspace could not be made");
      return;
    }
    // In turns, so that both see the same machine.
    const std::vector<int> processors = cvx::bench::AllowedProcessors();
    for (int run = 0; run < kRuns; ++run) {
      const cvx::bench::OnOneProcessor pinned(processors[static_cast<std::size_t>(run) % processors.size()]);
      const std::optional<Start> floor = FloorStart(folder);
      const std::optional<Start> program = ProgramStart(folder + "/demo");
      if (!floor || !program) {
        state.SkipWithError(!floor ? "the floor window never answered" : "the program never took the command");
        break;
      }
      starts.floor.push_back(*floor);
      starts.program.push_back(*program);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    state.SetIterationTime(MedianOf(starts.program, &Start::seconds));
  }
}

BENCHMARK(BM_Startup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string Seconds(const std::vector<Start>& runs) {
  std::string text;
  for (const Start& start : runs) text += (text.empty() ? "" : " ") + std::to_string(start.seconds).substr(0, 5);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  cvx::bench::IsolateInNetworkNamespace(argv, kIsolated);
  return cvx::bench::RunWithSummary(argc, argv, "startup", [](const cvx::bench::BenchResults&) {
    const double program = MedianOf(starts.program, &Start::seconds);
    const double floor = MedianOf(starts.floor, &Start::seconds);
    const double rss = MedianOf(starts.program, &Start::rssMb);
    cvx::bench::Summary summary;
    summary.ratio = cvx::bench::Ratio(program, floor);
    summary.target = kRatioTarget;
    char limits[64];
    std::snprintf(limits, sizeof limits, "rss_mb %.1f (at most %.0f)", rss, kRssLimitMb);
    summary.limits = limits;
    char extra[400];
    std::snprintf(extra, sizeof extra,
                  "program %.3f s (processor %.3f s; runs %s), floor window %.3f s (processor %.3f s, rss_mb %.1f; "
                  "runs %s)",
                  program, MedianOf(starts.program, &Start::cpuSeconds), Seconds(starts.program).c_str(), floor,
                  MedianOf(starts.floor, &Start::cpuSeconds), MedianOf(starts.floor, &Start::rssMb),
                  Seconds(starts.floor).c_str());
    summary.extra = extra;
    summary.passed = static_cast<int>(starts.program.size()) == kRuns && summary.ratio <= kRatioTarget && rss <= kRssLimitMb;
    return summary;
  });
}
