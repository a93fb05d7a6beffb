// The live ASCB-D reader receiving, decoding (the large registry of live_reception) and recording 4,800
// frames a second (a gigabit link full of eASCB frames) for 10 s while a second process writes 2 GB into
// the recording's folder and flushes it; against live_reception's bare recorder (receive, then append in
// 1 MiB writes on the same thread) on the same stream under the same stall. A run's time a frame is the
// processor time its threads spent (the reader's: the reader, the recording's writer and the thread that
// readies the ring's pages) over the frames it took; the ratio is the reader's over the bare recorder's.
// "lost" counts the frames sent that are not in the recording, once and in order, whether reception or
// the recording missed them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/LiveStream.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/RegistryLoad.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/Recording.h"
#include "platform/ByteRecord.h"

extern char** environ;

namespace {

using namespace cvx;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 4800;
constexpr std::uint32_t kFrames = 48000;
constexpr std::size_t kRecordBytes = 0x6200;
constexpr std::uint64_t kStallBytes = 2'000'000'000;
constexpr std::size_t kStallWrite = 1'000'000;
// The stream starts once the stall has written this much, so it meets the write-back and not the start.
constexpr std::uint64_t kStallUnderway = kStallBytes / 4;

// The second process: writes kStallBytes into the folder as fast as the page cache takes them, flushes
// them to the disk and ends. Its file is removed with it. It is a program of its own, not a fork of this
// one: a fork would share the reader's memory copy-on-write, so the reader's first write to each page of
// its ring would copy it, a cost no recorder beside a busy disk pays.
class Stall {
 public:
  explicit Stall(std::string path) : path_(std::move(path)) {
    const std::string output = "of=" + path_;
    const std::string count = "count=" + std::to_string(kStallBytes / kStallWrite);
    const std::string block = "bs=" + std::to_string(kStallWrite);
    const char* argv[] = {"dd", "if=/dev/zero", output.c_str(), block.c_str(), count.c_str(), "conv=fsync", "status=none",
                          nullptr};
    if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
  }
  ~Stall() {
    Finish();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  Stall(const Stall&) = delete;
  Stall& operator=(const Stall&) = delete;

  bool Started() const { return pid_ > 0; }
  // Until the stall has written this much (or has ended).
  void WaitWritten(std::uint64_t bytes) const {
    std::error_code error;
    while (Started() && std::filesystem::file_size(path_, error) < bytes && !Ended()) std::this_thread::sleep_for(10ms);
  }
  // Waits for the process to end; true when it wrote and flushed everything.
  bool Finish() {
    if (pid_ <= 0) return finished_;
    int status = 0;
    finished_ = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = -1;
    return finished_;
  }

 private:
  bool Ended() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
  }

  std::string path_;
  pid_t pid_ = -1;
  bool finished_ = false;
};

// The frames 1..sent found in the recording's file once and in order, after its header and image.
std::uint32_t FramesInOrder(const std::string& path, std::uint32_t sent) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char header[64] = {};
  const bool is5Mb = ::pread(fd, header, sizeof header, 0) == sizeof header && std::memcmp(header + 8, "ESCPE5MB", 8) == 0;
  std::uint32_t expected = 1, found = 0;
  std::uint32_t number = 0;
  for (off_t at = static_cast<off_t>(is5Mb ? 0x501000 : 0x401000);
       ::pread(fd, &number, sizeof number, at) == sizeof number; at += static_cast<off_t>(kRecordBytes)) {
    if (number < expected || number > sent) continue;
    expected = number + 1;
    ++found;
  }
  ::close(fd);
  return found;
}

std::string StallPath() { return bench::TheLiveSetup().root + "/stall.bin"; }

bool StartStall(benchmark::State& state, Stall& stall) {
  if (stall.Started()) {
    stall.WaitWritten(kStallUnderway);
    return true;
  }
  state.SkipWithError("the stall process could not be started");
  return false;
}

void BM_BareRecorderStalled(benchmark::State& state) {
  if (!bench::TheLiveSetup().ready) {
    state.SkipWithError("the base folder could not be made");
    return;
  }
  for (auto _ : state) {
    const std::string path = bench::TheLiveSetup().root + "/bare.rec";
    {
      bench::BareReceiver recorder(path);
      while (recorder.Thread() == 0) std::this_thread::sleep_for(1ms);
      Stall stall(StallPath());
      if (!StartStall(state, stall)) return;
      const double cpuBefore = bench::ThreadCpuNanoseconds(recorder.Thread());
      const bench::StreamResult result = bench::Stream(recorder.Port(), kFrames, kRate, [&] { return recorder.Handled(); });
      const double cpu = bench::ThreadCpuNanoseconds(recorder.Thread()) - cpuBefore;
      const std::uint32_t handled = recorder.Handled();
      state.SetIterationTime(result.seconds);
      state.counters["sent"] = result.sent;
      state.counters["handled"] = handled;
      state.counters["lost"] = result.sent - handled;
      state.counters["ns_per_frame"] = handled > 0 ? cpu / handled : 0;
      state.counters["stall_flushed"] = stall.Finish();
    }
    std::filesystem::remove(path);
  }
}

void BM_ReaderStalled(benchmark::State& state) {
  SetFixedText(LastSettings.EscapeRegistryPath, bench::TheLiveSetup().Registry());
  if (!bench::TheLiveSetup().ready || !LoadEscapeRegistry()) {
    state.SkipWithError("the registry could not be built or loaded");
    return;
  }
  for (auto _ : state) {
    AscbdLive.Reset();
    RunControl.AscbdDatagramCount = 0;
    ASCBD24KRAWReadThread reader(0);
    reader.Start();
    while (reader.BoundPort() == 0 && !reader.Finished()) std::this_thread::sleep_for(1ms);
    if (AscbdRecording.Start() != RecordingStart::Started) {
      state.SkipWithError("the recording could not be started");
      return;
    }
    const std::string recording = RunControl.RecordingFileName.Load();
    const std::vector<pid_t> named = bench::WaitForThreadsNamed({"ascbd-live", "rec-writer", "rec-pages"}, 5s);
    const pid_t readerThread = named[0], writerThread = named[1], pagesThread = named[2];
    if (readerThread == 0 || writerThread == 0 || pagesThread == 0) {
      state.SkipWithError("the reader's threads are not named \"ascbd-live\", \"rec-writer\", \"rec-pages\"");
      return;
    }
    Stall stall(StallPath());
    if (!StartStall(state, stall)) return;
    const double readerBefore = bench::ThreadCpuNanoseconds(readerThread);
    const double writerBefore = bench::ThreadCpuNanoseconds(writerThread);
    const double pagesBefore = bench::ThreadCpuNanoseconds(pagesThread);
    const bench::StreamResult result =
        bench::Stream(reader.BoundPort(), kFrames, kRate, [] { return RunControl.AscbdDatagramCount.load(); });
    // The writer may still be behind the reader by what its ring holds.
    const Clock::time_point deadline = Clock::now() + 60s;
    while (AscbdLive.RecordedFrames + RunControl.RecordingDroppedFrames < RunControl.AscbdDatagramCount &&
           Clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    const double readerCpu = bench::ThreadCpuNanoseconds(readerThread) - readerBefore;
    const double writerCpu = bench::ThreadCpuNanoseconds(writerThread) - writerBefore;
    const double pagesCpu = bench::ThreadCpuNanoseconds(pagesThread) - pagesBefore;
    AscbdRecording.Stop();
    const std::uint32_t received = RunControl.AscbdDatagramCount;
    const std::uint32_t inOrder = FramesInOrder(recording, result.sent);
    state.SetIterationTime(result.seconds);
    state.counters["sent"] = result.sent;
    state.counters["received"] = received;
    state.counters["decoded"] = AscbdLive.DecodedFrames.load();
    state.counters["recorded"] = inOrder;
    state.counters["dropped"] = RunControl.RecordingDroppedFrames.load();
    state.counters["lost"] = result.sent - inOrder;
    state.counters["reader_ns_per_frame"] = received > 0 ? readerCpu / received : 0;
    state.counters["writer_ns_per_frame"] = received > 0 ? writerCpu / received : 0;
    state.counters["pages_ns_per_frame"] = received > 0 ? pagesCpu / received : 0;
    state.counters["ns_per_frame"] = received > 0 ? (readerCpu + writerCpu + pagesCpu) / received : 0;
    state.counters["stall_flushed"] = stall.Finish();
    std::filesystem::remove(recording);
  }
}

BENCHMARK(BM_BareRecorderStalled)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderStalled)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, "recording_stall", [](const bench::BenchResults& results) {
    const auto counter = [&](const char* base, const char* name) {
      return results.Counter(std::string(base) + "/iterations:1/manual_time", name);
    };
    const double reader = counter("BM_ReaderStalled", "ns_per_frame");
    const double bare = counter("BM_BareRecorderStalled", "ns_per_frame");
    // A run that did not stream shows nothing kept.
    const double sent = counter("BM_ReaderStalled", "sent");
    const double lost = sent > 0 ? counter("BM_ReaderStalled", "lost") + (kFrames - sent) : kFrames;
    char extra[512];
    std::snprintf(extra, sizeof extra,
                  "lost %.0f; reader %.0f ns of processor time a frame (receiving and decoding %.0f, writing %.0f, "
                  "readying the ring's pages %.0f), "
                  "sent %.0f, received %.0f, recorded %.0f, dropped by its ring %.0f; bare recorder %.0f ns a frame, "
                  "took %.0f of %.0f; both stalls flushed: %s",
                  lost, reader, counter("BM_ReaderStalled", "reader_ns_per_frame"),
                  counter("BM_ReaderStalled", "writer_ns_per_frame"), counter("BM_ReaderStalled", "pages_ns_per_frame"),
                  counter("BM_ReaderStalled", "sent"),
                  counter("BM_ReaderStalled", "received"), counter("BM_ReaderStalled", "recorded"),
                  counter("BM_ReaderStalled", "dropped"), bare, counter("BM_BareRecorderStalled", "handled"),
                  counter("BM_BareRecorderStalled", "sent"),
                  counter("BM_ReaderStalled", "stall_flushed") > 0 && counter("BM_BareRecorderStalled", "stall_flushed") > 0
                      ? "yes"
                      : "no");
    return bench::Summary{bench::Ratio(reader, bare), 1.5, extra};
  });
}
