// The live ASCB-D reader with the decoder (a large registry: 4,000 CRC-checked blocks filling each frame's
// NIC data) and the recording on, against two baselines on the same stream: a bare recorder (receive,
// then append to a file in 1 MiB writes) and a bare recvfrom loop. Each is held the same way (asleep in
// 50 ms steps) while a queue of frames fills its socket, then let go to take it all and write what it
// batched; its time a frame is the processor time its threads spent on that, so neither the sender's
// speed, the wake-up nor the other programs of a shared machine enter it. The program's recording path
// is the reader ("ascbd-live"), the recording's writer ("rec-writer") and the thread that readies the
// ring's pages ("rec-pages"), and a frame counts once it is in the file; each bare receiver is one thread
// that writes its own file. The rounds of the three alternate, the median of each counting. The ratio is
// the recording path's time a frame over the bare recorder's; the reader's thread alone is shown beside. Then the reader records a stream at ten times the bus rate (800 frames a second)
// and one at 4,800 frames a second (a gigabit link full of eASCB frames), sent from this process to
// ephemeral ports, and says how many frames it lost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/Figures.h"
#include "bench/support/LiveStream.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/RegistryLoad.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/Recording.h"
#include "platform/ByteRecord.h"

namespace {

using namespace cvx;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kTenTimesRate = 800;
constexpr std::uint32_t kTenTimesFrames = 2400;
constexpr double kLinkRate = 4800;
constexpr std::uint32_t kLinkFrames = 9600;

void SetCounters(benchmark::State& state, const bench::StreamResult& result, double received, double decoded,
                 double recorded) {
  state.counters["sent"] = result.sent;
  state.counters["received"] = received;
  state.counters["decoded"] = decoded;
  state.counters["recorded"] = recorded;
  state.counters["lost"] = result.sent - recorded;
  state.counters["frames_per_s"] = result.seconds > 0 ? recorded / result.seconds : 0;
}

void ReaderRun(benchmark::State& state, std::uint32_t count, double rate) {
  if (!bench::LoadLargeRegistry(state)) return;
  for (auto _ : state) {
    RunControl.AscbdDatagramCount = 0;
    ASCBD24KRAWReadThread reader(0);
    if (!bench::StartRecordingReader(state, reader)) return;
    const bench::StreamResult result = bench::Stream(reader.BoundPort(), count, rate, [] { return AscbdLive.RecordedFrames.load(); });
    bench::EndRecording();
    state.SetIterationTime(result.seconds);
    SetCounters(state, result, RunControl.AscbdDatagramCount, AscbdLive.DecodedFrames, AscbdLive.RecordedFrames);
  }
}

// The drain: a receiver is held while a queue of frames fills its socket, then let go; its time a frame
// is its thread's processor time from before the queue came to after it wrote the last frame.
constexpr std::uint32_t kDrainFrames = 120;
constexpr int kDrainRounds = 15;
// Rounds first taken and not counted, so that the rounds counted are a recording's steady state: past
// them the ring has gone round its front, where it stays while the writer keeps up, and has its pages.
constexpr int kWarmRounds = 16;
// Long enough for a receiver let go earlier to be asleep in its hold before the queue is sent.
constexpr auto kHoldSettle = 150ms;
// Long enough for a receiver that took its last frame to write its batch and wait again.
constexpr auto kWriteSettle = 30ms;

struct Drained {
  std::uint32_t queued = 0;
  std::uint32_t handled = 0;
  // Of all the receiver's threads, and of its first alone.
  double nsPerFrame = 0;
  double firstThreadNsPerFrame = 0;
};

// One receiver's part of the drain: its port, its threads (the one that receives first), its hold and
// its count of frames handled.
struct DrainedReceiver {
  std::uint16_t port;
  std::vector<pid_t> threads;
  std::function<void(bool)> hold;
  std::function<std::uint32_t()> handled;
  std::vector<Drained> rounds;
};

Drained DrainOnce(DrainedReceiver& receiver) {
  Drained result;
  receiver.hold(true);
  std::this_thread::sleep_for(kHoldSettle);
  const std::uint32_t before = receiver.handled();
  std::vector<double> cpuBefore;
  for (const pid_t thread : receiver.threads) cpuBefore.push_back(bench::ThreadCpuNanoseconds(thread));
  result.queued = bench::SendFrames(receiver.port, kDrainFrames, 0);
  std::this_thread::sleep_for(20ms);
  receiver.hold(false);
  std::uint32_t seen = before;
  Clock::time_point last = Clock::now();
  while (seen - before < result.queued && Clock::now() - last < bench::kQuiet) {
    std::this_thread::sleep_for(1ms);
    if (const std::uint32_t now = receiver.handled(); now != seen) {
      seen = now;
      last = Clock::now();
    }
  }
  std::this_thread::sleep_for(kWriteSettle);
  result.handled = seen - before;
  if (result.handled == 0) return result;
  double total = 0;
  for (std::size_t k = 0; k < receiver.threads.size(); ++k) {
    const double spent = bench::ThreadCpuNanoseconds(receiver.threads[k]) - cpuBefore[k];
    if (k == 0) result.firstThreadNsPerFrame = spent / result.handled;
    total += spent;
  }
  result.nsPerFrame = total / result.handled;
  return result;
}

void SetDrainCounters(benchmark::State& state, const std::string& name, const std::vector<Drained>& rounds) {
  std::vector<double> times;
  std::vector<double> firstThreadTimes;
  double queued = 0;
  double handled = 0;
  for (const Drained& round : rounds) {
    times.push_back(round.nsPerFrame);
    firstThreadTimes.push_back(round.firstThreadNsPerFrame);
    queued += round.queued;
    handled += round.handled;
  }
  state.counters[name + "_ns_per_frame"] = bench::Median(std::move(times));
  state.counters[name + "_first_thread_ns_per_frame"] = bench::Median(std::move(firstThreadTimes));
  state.counters[name + "_queued"] = queued;
  state.counters[name + "_handled"] = handled;
}

void BM_Drain(benchmark::State& state) {
  if (!bench::LoadLargeRegistry(state)) return;
  for (auto _ : state) {
    ASCBD24KRAWReadThread reader(0);
    if (!bench::StartRecordingReader(state, reader)) return;
    bench::BareReceiver recorder(bench::TheLiveSetup().root + "/bare.rec");
    bench::BareReceiver loop("");
    while (recorder.Thread() == 0 || loop.Thread() == 0) std::this_thread::sleep_for(1ms);
    const std::vector<std::string> names = {"ascbd-live", "rec-writer", "rec-pages"};
    const std::vector<pid_t> recordingPath = bench::WaitForThreadsNamed(names, 5s);
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (recordingPath[k] != 0) continue;
      state.SkipWithError(("no thread of the recording path is named \"" + names[k] + "\"").c_str());
      return;
    }
    std::vector<DrainedReceiver> receivers = {
        {reader.BoundPort(), recordingPath,
         [](bool held) { LastSettings.AcquisitionMode = held ? kModeAscbDPlayback : kModeAscbDLive; },
         [] { return AscbdLive.RecordedFrames.load(); },
         {}},
        {recorder.Port(), {recorder.Thread()}, [&](bool held) { recorder.Hold(held); }, [&] { return recorder.Handled(); }, {}},
        {loop.Port(), {loop.Thread()}, [&](bool held) { loop.Hold(held); }, [&] { return loop.Handled(); }, {}}};
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < kWarmRounds + kDrainRounds; ++round) {
      // Each takes its turn first, so that none always follows the same one.
      for (std::size_t k = 0; k < receivers.size(); ++k) {
        DrainedReceiver& receiver = receivers[(k + static_cast<std::size_t>(round)) % receivers.size()];
        const Drained drained = DrainOnce(receiver);
        if (round >= kWarmRounds) receiver.rounds.push_back(drained);
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    bench::EndRecording();
    SetDrainCounters(state, "reader", receivers[0].rounds);
    SetDrainCounters(state, "recorder", receivers[1].rounds);
    SetDrainCounters(state, "loop", receivers[2].rounds);
  }
}

void BM_Reader10x(benchmark::State& state) { ReaderRun(state, kTenTimesFrames, kTenTimesRate); }
void BM_ReaderAtLinkRate(benchmark::State& state) { ReaderRun(state, kLinkFrames, kLinkRate); }

BENCHMARK(BM_Drain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader10x)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderAtLinkRate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string Figures(const bench::BenchResults& results, const std::string& base) {
  const std::string name = base + "/iterations:1/manual_time";
  char text[160];
  std::snprintf(text, sizeof text, "sent %.0f, received %.0f, decoded %.0f, recorded %.0f, %.0f frames/s",
                results.Counter(name, "sent"), results.Counter(name, "received"), results.Counter(name, "decoded"),
                results.Counter(name, "recorded"), results.Counter(name, "frames_per_s"));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, "live_reception", [](const bench::BenchResults& results) {
    const auto counter = [&](const char* base, const std::string& name) {
      return results.Counter(std::string(base) + "/iterations:1/manual_time", name);
    };
    const auto lost = [&](const char* base) { return std::to_string(static_cast<long>(counter(base, "lost"))); };
    const double reader = counter("BM_Drain", "reader_ns_per_frame");
    const double readerThread = counter("BM_Drain", "reader_first_thread_ns_per_frame");
    const double recorder = counter("BM_Drain", "recorder_ns_per_frame");
    const double loop = counter("BM_Drain", "loop_ns_per_frame");
    std::string extra = "lost " + lost("BM_Reader10x") + " at 10x, lost " + lost("BM_ReaderAtLinkRate") + " at 4800/s";
    char drain[480];
    std::snprintf(drain, sizeof drain,
                  "; draining a full socket, median of %d rounds: recording path (reader, writer, pages) %.0f ns of "
                  "processor time a frame recorded (%.0f of %.0f), of which the reader's thread %.0f (its ratio alone "
                  "%.2f), bare recorder %.0f (%.0f of %.0f), bare recvfrom loop %.0f (%.0f of %.0f), recording path / "
                  "bare loop %.2f",
                  kDrainRounds, reader, counter("BM_Drain", "reader_handled"), counter("BM_Drain", "reader_queued"),
                  readerThread, bench::Ratio(readerThread, recorder), recorder, counter("BM_Drain", "recorder_handled"),
                  counter("BM_Drain", "recorder_queued"), loop, counter("BM_Drain", "loop_handled"),
                  counter("BM_Drain", "loop_queued"), bench::Ratio(reader, loop));
    extra += drain;
    extra += "; 10x: " + Figures(results, "BM_Reader10x") + "; 4800/s: " + Figures(results, "BM_ReaderAtLinkRate");
    return bench::Summary{bench::Ratio(reader, recorder), 1.3, extra};
  });
}
