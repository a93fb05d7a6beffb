// The live ASCB-D reader with the decoder (a large registry: 4,000 CRC-checked blocks filling each frame's
// NIC data) and the recording on, against two baselines on the same stream: a bare recorder (receive,
// then append to a file in 1 MiB writes) and a bare recvfrom loop. Each is held the same way (asleep in
// 50 ms steps) while a queue of frames fills its socket, then let go to take it all and write what it
// batched; its time a frame is the processor time its thread spent on that, so neither the sender's speed,
// the wake-up nor the other programs of a shared machine enter it. The rounds of the three alternate, the
// median of each counting. The ratio is the reader's time a frame over the bare recorder's. Then the reader records a stream at ten times the bus rate (800 frames a second)
// and one at 4,800 frames a second (a gigabit link full of eASCB frames), sent from this process to
// ephemeral ports, and says how many frames it lost.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/BenchFolder.h"
#include "bench/support/BenchSummary.h"
#include "engine/ASCBDReader.h"
#include "engine/LastSettings.h"
#include "engine/Recording.h"
#include "engine/RegistryLoad.h"
#include "engine/RunControl.h"
#include "engine/Socketclass.h"
#include "platform/NamedMutex.h"
#include "platform/ByteRecord.h"

namespace {

using namespace cvx;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSlots = 80;
constexpr std::uint32_t kMessagesPerSlot = 10;
constexpr std::uint32_t kBlocksPerMessage = 5;
constexpr std::uint32_t kBlockBytes = 488;
constexpr std::uint32_t kMessageBytes = 8 + kBlocksPerMessage * kBlockBytes;
constexpr std::size_t kDatagramBytes = 0x6200;
constexpr double kTenTimesRate = 800;
constexpr std::uint32_t kTenTimesFrames = 2400;
constexpr double kLinkRate = 4800;
constexpr std::uint32_t kLinkFrames = 9600;
constexpr auto kQuiet = 300ms;

// The description of the large registry for the fixture builder, a CRC check word in every block.
std::string RegistryDescription() {
  std::string groups, messages, schedule;
  for (std::uint32_t m = 0; m < kSlots * kMessagesPerSlot; ++m) {
    std::string elements;
    for (std::uint32_t k = 0; k < kBlocksPerMessage; ++k) {
      const std::uint32_t g = m * kBlocksPerMessage + k;
      char group[160];
      std::snprintf(
          group, sizeof group,
          R"(%s{"name": "g%u", "size": 488, "check": "crc", "rate": 0, "id": %u, "function_id": 7, "instance": 1})",
          g ? ",\n" : "", g, g + 1);
      groups += group;
      char element[64];
      std::snprintf(element, sizeof element, R"(%s{"position": %u, "group": "g%u"})", k ? ", " : "",
                    8 + k * kBlockBytes, g);
      elements += element;
    }
    char message[64];
    std::snprintf(message, sizeof message, R"(%s{"name": "m%u", "source": 1, "elements": [)", m ? ",\n" : "", m);
    messages += message;
    messages += elements;
    messages += "]}";
    char entry[96];
    std::snprintf(entry, sizeof entry, R"(%s{"slot": %u, "message": "m%u", "offset": %u})", m ? ",\n" : "",
                  m / kMessagesPerSlot, m, 0x3000 + (m % kMessagesPerSlot) * kMessageBytes);
    schedule += entry;
  }
  std::string description =
      R"({"sources": [{"channel": 1, "function_application_id": 33, "function_id": 7, "instance": 1}],
  "rates": [{"harmonic": 1}], "groups": [)";
  description += groups;
  description += "], \"messages\": [";
  description += messages;
  description += "], \"schedule\": [";
  description += schedule;
  description += "]}";
  return description;
}

// The program's state for the runs: a base folder of its own, the registry built, live mode.
struct Setup {
  bench::BenchBaseFolder folder;
  std::string root = folder.Root();
  bool ready = false;

  std::string Registry() const { return root + "/registry.le_reg"; }
  bool Build() const {
    const std::string description = root + "/registry.json";
    std::ofstream(description) << RegistryDescription();
    return bench::RunFixtureBuilder({"registry", description, Registry()});
  }

  Setup() {
    if (!folder.Made()) return;
    LastSettings = DefaultLastSettings();
    LastSettings.AcquisitionMode = kModeAscbDLive;
    LastSettings.FileLimitMinutes = 9999;
    SetFixedText(LastSettings.RecordingBasePath, root + "/Bench.01");
    ready = Build();
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// One eASCB datagram per schedule slot, NIC data random: the decoder copies and checks every block.
const std::vector<std::vector<std::uint8_t>>& Datagrams() {
  static const auto datagrams = [] {
    std::vector<std::vector<std::uint8_t>> all(kSlots, std::vector<std::uint8_t>(kDatagramBytes));
    std::mt19937 random(7);
    for (auto& datagram : all) {
      for (auto& byte : datagram) byte = static_cast<std::uint8_t>(random());
      std::memset(datagram.data(), 0, 512);
      std::memcpy(datagram.data() + 32, "eASCB   ", 8);
    }
    return all;
  }();
  return datagrams;
}

// Sends count frames with consecutive numbers to the port, at the rate (0: as fast as it goes).
std::uint32_t SendFrames(std::uint16_t port, std::uint32_t count, double rate) {
  SocketClass socket(SocketClass::kUdp);
  auto datagrams = Datagrams();
  const Clock::time_point start = Clock::now();
  std::uint32_t sent = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (rate > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(k / rate));
    auto& datagram = datagrams[(k + 2) % kSlots];
    const std::uint32_t number = k + 1;
    std::memcpy(datagram.data(), &number, 4);
    if (socket.SendTo("127.0.0.1", port, datagram.size(), datagram.data()) == static_cast<int>(datagram.size())) {
      ++sent;
    }
  }
  return sent;
}

struct StreamResult {
  std::uint32_t sent = 0;
  double seconds = 0;  // from the first send to the last frame handled
};

// Streams to the port while watching the receiver's count of handled frames; done once the sender has
// finished and nothing more was handled for a while.
StreamResult Stream(std::uint16_t port, std::uint32_t count, double rate,
                    const std::function<std::uint32_t()>& handled) {
  StreamResult result;
  const std::uint32_t before = handled();
  const Clock::time_point start = Clock::now();
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    result.sent = SendFrames(port, count, rate);
    sending = false;
  });
  std::uint32_t last = before;
  Clock::time_point lastChange = start;
  while (sending || Clock::now() - lastChange < kQuiet) {
    const std::uint32_t now = handled();
    if (now != last) {
      last = now;
      lastChange = Clock::now();
    }
    if (now - before >= count && !sending) break;
    std::this_thread::sleep_for(50us);
  }
  sender.join();
  result.seconds = std::chrono::duration<double>(lastChange - start).count();
  return result;
}

// The processor time a thread of this process has used, in nanoseconds; its clock is the one the
// system's pthread_getcpuclockid names for it.
double ThreadCpuNanoseconds(pid_t tid) {
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
  timespec used{};
  if (::clock_gettime(clock, &used) != 0) return 0;
  return 1e9 * static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec);
}

// The id of this process's thread of that name, or 0.
pid_t ThreadNamed(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string taskName;
    if (std::getline(comm, taskName) && taskName == name) return static_cast<pid_t>(std::stol(task.path().filename()));
  }
  return 0;
}

// The baselines: receive and count (the bare loop), or receive, append to a file in 1 MiB writes and
// count (the bare recorder). Held and idle as the reader is: asleep in 50 ms steps while held, and in a
// wait of up to 100 ms while nothing is queued, after writing what the buffer holds.
class BareReceiver {
 public:
  // An empty path: the bare loop.
  explicit BareReceiver(const std::string& recordingPath)
      : socket_(SocketClass::kUdp),
        buffer_(std::make_unique<std::uint8_t[]>(kAscbdDatagramCapacity)),
        file_(recordingPath.empty() ? -1 : ::open(recordingPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (file_ >= 0) pending_.reserve(kWriteBytes + kAscbdDatagramCapacity);
    socket_.Bind(0);
    socket_.SetReceiveBuffer(16777216);
    socket_.SetNonBlocking();
    thread_ = std::thread([this] { Run(); });
  }
  ~BareReceiver() {
    stop_ = true;
    thread_.join();
    if (file_ >= 0) ::close(file_);
  }
  std::uint16_t Port() const { return static_cast<std::uint16_t>(socket_.LocalPort()); }
  std::uint32_t Handled() const { return handled_.load(); }
  void Hold(bool held) { held_ = held; }
  pid_t Thread() const { return tid_.load(); }

 private:
  static constexpr std::size_t kWriteBytes = 1 << 20;

  void Run() {
    tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
    while (!stop_) {
      if (held_) {
        std::this_thread::sleep_for(50ms);
        continue;
      }
      std::uint32_t sender = 0;
      std::uint16_t port = 0;
      const int length = socket_.ReceiveFromAny(buffer_.get(), kAscbdDatagramCapacity, sender, port);
      if (length < 0) {
        Write();
        socket_.WaitReadable(100);
        continue;
      }
      if (file_ >= 0) {
        pending_.insert(pending_.end(), buffer_.get(), buffer_.get() + length);
        if (pending_.size() >= kWriteBytes) Write();
      }
      ++handled_;
    }
  }
  void Write() {
    if (pending_.empty()) return;
    if (::write(file_, pending_.data(), pending_.size()) < 0) std::perror("bare recorder");
    pending_.clear();
  }

  SocketClass socket_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  int file_;
  std::vector<std::uint8_t> pending_;
  std::atomic<std::uint32_t> handled_{0};
  std::atomic<bool> held_{false};
  std::atomic<bool> stop_{false};
  std::atomic<pid_t> tid_{0};
  std::thread thread_;
};

void SetCounters(benchmark::State& state, const StreamResult& result, double received, double decoded,
                 double recorded) {
  state.counters["sent"] = result.sent;
  state.counters["received"] = received;
  state.counters["decoded"] = decoded;
  state.counters["recorded"] = recorded;
  state.counters["lost"] = result.sent - recorded;
  state.counters["frames_per_s"] = result.seconds > 0 ? recorded / result.seconds : 0;
}

// Loads the registry for the decoder; false (the benchmark skipped) when it cannot.
bool LoadRegistry(benchmark::State& state) {
  SetFixedText(LastSettings.EscapeRegistryPath, TheSetup().Registry());
  if (TheSetup().ready && LoadEscapeRegistry()) return true;
  state.SkipWithError("the registry could not be built or loaded");
  return false;
}

// Starts the reader on an ephemeral port and a recording beside it; false (the benchmark skipped) when
// the recording cannot be started.
bool StartRecordingReader(benchmark::State& state, ASCBD24KRAWReadThread& reader) {
  AscbdLive.Reset();
  reader.Start();
  while (reader.BoundPort() == 0 && !reader.Finished()) std::this_thread::sleep_for(1ms);
  if (AscbdRecording.Start() == RecordingStart::Started) return true;
  state.SkipWithError("the recording could not be started");
  return false;
}

// Ends the recording and removes its file, which only the counts were wanted of.
void EndRecording() {
  AscbdRecording.Stop();
  std::remove(RunControl.RecordingFileName.Load().c_str());
}

void ReaderRun(benchmark::State& state, std::uint32_t count, double rate) {
  if (!LoadRegistry(state)) return;
  for (auto _ : state) {
    RunControl.AscbdDatagramCount = 0;
    ASCBD24KRAWReadThread reader({}, 0);
    if (!StartRecordingReader(state, reader)) return;
    const StreamResult result = Stream(reader.BoundPort(), count, rate, [] { return AscbdLive.RecordedFrames.load(); });
    EndRecording();
    state.SetIterationTime(result.seconds);
    SetCounters(state, result, RunControl.AscbdDatagramCount, AscbdLive.DecodedFrames, AscbdLive.RecordedFrames);
  }
}

// The drain: a receiver is held while a queue of frames fills its socket, then let go; its time a frame
// is its thread's processor time from before the queue came to after it wrote the last frame.
constexpr std::uint32_t kDrainFrames = 120;
constexpr int kDrainRounds = 15;
// Long enough for a receiver let go earlier to be asleep in its hold before the queue is sent.
constexpr auto kHoldSettle = 150ms;
// Long enough for a receiver that took its last frame to write its batch and wait again.
constexpr auto kWriteSettle = 30ms;

struct Drained {
  std::uint32_t queued = 0;
  std::uint32_t handled = 0;
  double nsPerFrame = 0;
};

// One receiver's part of the drain: its port, its thread, its hold and its count of frames handled.
struct DrainedReceiver {
  std::uint16_t port;
  pid_t thread;
  std::function<void(bool)> hold;
  std::function<std::uint32_t()> handled;
  std::vector<Drained> rounds;
};

Drained DrainOnce(DrainedReceiver& receiver) {
  Drained result;
  receiver.hold(true);
  std::this_thread::sleep_for(kHoldSettle);
  const std::uint32_t before = receiver.handled();
  const double cpuBefore = ThreadCpuNanoseconds(receiver.thread);
  result.queued = SendFrames(receiver.port, kDrainFrames, 0);
  std::this_thread::sleep_for(20ms);
  receiver.hold(false);
  std::uint32_t seen = before;
  Clock::time_point last = Clock::now();
  while (seen - before < result.queued && Clock::now() - last < kQuiet) {
    std::this_thread::sleep_for(1ms);
    if (const std::uint32_t now = receiver.handled(); now != seen) {
      seen = now;
      last = Clock::now();
    }
  }
  std::this_thread::sleep_for(kWriteSettle);
  result.handled = seen - before;
  if (result.handled > 0) result.nsPerFrame = (ThreadCpuNanoseconds(receiver.thread) - cpuBefore) / result.handled;
  return result;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void SetDrainCounters(benchmark::State& state, const std::string& name, const std::vector<Drained>& rounds) {
  std::vector<double> times;
  double queued = 0;
  double handled = 0;
  for (const Drained& round : rounds) {
    times.push_back(round.nsPerFrame);
    queued += round.queued;
    handled += round.handled;
  }
  state.counters[name + "_ns_per_frame"] = Median(std::move(times));
  state.counters[name + "_queued"] = queued;
  state.counters[name + "_handled"] = handled;
}

void BM_Drain(benchmark::State& state) {
  if (!LoadRegistry(state)) return;
  for (auto _ : state) {
    ASCBD24KRAWReadThread reader({}, 0);
    if (!StartRecordingReader(state, reader)) return;
    BareReceiver recorder(TheSetup().root + "/bare.rec");
    BareReceiver loop("");
    while (recorder.Thread() == 0 || loop.Thread() == 0) std::this_thread::sleep_for(1ms);
    std::vector<DrainedReceiver> receivers = {
        {reader.BoundPort(), ThreadNamed("ascbd-live"),
         [](bool held) { LastSettings.AcquisitionMode = held ? kModeAscbDPlayback : kModeAscbDLive; },
         [] { return AscbdLive.DecodedFrames.load(); },
         {}},
        {recorder.Port(), recorder.Thread(), [&](bool held) { recorder.Hold(held); }, [&] { return recorder.Handled(); }, {}},
        {loop.Port(), loop.Thread(), [&](bool held) { loop.Hold(held); }, [&] { return loop.Handled(); }, {}}};
    if (receivers[0].thread == 0) {
      state.SkipWithError("the reader's thread is not named \"ascbd-live\"");
      return;
    }
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < kDrainRounds; ++round) {
      // Each takes its turn first, so that none always follows the same one.
      for (std::size_t k = 0; k < receivers.size(); ++k) {
        DrainedReceiver& receiver = receivers[(k + static_cast<std::size_t>(round)) % receivers.size()];
        receiver.rounds.push_back(DrainOnce(receiver));
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    EndRecording();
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
    const double recorder = counter("BM_Drain", "recorder_ns_per_frame");
    const double loop = counter("BM_Drain", "loop_ns_per_frame");
    std::string extra = "lost " + lost("BM_Reader10x") + " at 10x, lost " + lost("BM_ReaderAtLinkRate") + " at 4800/s";
    char drain[320];
    std::snprintf(drain, sizeof drain,
                  "; draining a full socket, median of %d rounds: reader %.0f ns of processor time a frame (%.0f of %.0f taken), bare "
                  "recorder %.0f (%.0f of %.0f), bare recvfrom loop %.0f (%.0f of %.0f), reader / bare loop %.2f",
                  kDrainRounds, reader, counter("BM_Drain", "reader_handled"), counter("BM_Drain", "reader_queued"),
                  recorder, counter("BM_Drain", "recorder_handled"), counter("BM_Drain", "recorder_queued"), loop,
                  counter("BM_Drain", "loop_handled"), counter("BM_Drain", "loop_queued"), bench::Ratio(reader, loop));
    extra += drain;
    extra += "; 10x: " + Figures(results, "BM_Reader10x") + "; 4800/s: " + Figures(results, "BM_ReaderAtLinkRate");
    return bench::Summary{bench::Ratio(reader, recorder), 1.8, extra};
  });
}
