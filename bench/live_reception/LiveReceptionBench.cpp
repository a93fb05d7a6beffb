// The live ASCB-D reader with the decoder (a large registry: 4,000 CRC-checked blocks filling each frame's
// NIC data) and the recording on, against a bare recvfrom loop on the same stream: a burst at ten times
// the bus rate (800 frames a second) and one as fast as loopback takes it, sent from this process to
// ephemeral ports. Reports frames sent, received, decoded and recorded. The ratio is the reader's time a
// frame over the bare loop's, each draining a queue that filled its socket while it was held, so the
// sender's own speed does not enter it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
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
constexpr std::uint32_t kBurstFrames = 6000;
constexpr auto kQuiet = 300ms;

// The description of the large registry for the fixture builder; check "crc" or "none" for every block.
std::string RegistryDescription(const char* check) {
  std::string groups, messages, schedule;
  for (std::uint32_t m = 0; m < kSlots * kMessagesPerSlot; ++m) {
    std::string elements;
    for (std::uint32_t k = 0; k < kBlocksPerMessage; ++k) {
      const std::uint32_t g = m * kBlocksPerMessage + k;
      char group[160];
      std::snprintf(
          group, sizeof group,
          R"(%s{"name": "g%u", "size": 488, "check": "%s", "rate": 0, "id": %u, "function_id": 7, "instance": 1})",
          g ? ",\n" : "", g, check, g + 1);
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

// The program's state for the runs: a base folder of its own, the two registries built, live mode.
struct Setup {
  bench::BenchBaseFolder folder;
  std::string root = folder.Root();
  bool ready = false;

  std::string Registry(const char* check) const { return root + "/registry-" + check + ".le_reg"; }
  bool Build(const char* check) const {
    const std::string description = root + "/registry-" + check + ".json";
    std::ofstream(description) << RegistryDescription(check);
    return bench::RunFixtureBuilder({"registry", description, Registry(check)});
  }

  Setup() {
    if (!folder.Made()) return;
    LastSettings = DefaultLastSettings();
    LastSettings.AcquisitionMode = kModeAscbDLive;
    LastSettings.FileLimitMinutes = 9999;
    SetFixedText(LastSettings.RecordingBasePath, root + "/Bench.01");
    ready = Build("crc") && Build("none");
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

// The bare loop: receives and counts, nothing else.
class BareLoop {
 public:
  BareLoop() : socket_(SocketClass::kUdp), buffer_(std::make_unique<std::uint8_t[]>(kAscbdDatagramCapacity)) {
    socket_.Bind(0);
    socket_.SetReceiveBuffer(16777216);
    socket_.SetNonBlocking();
    thread_ = std::thread([this] { Run(); });
  }
  ~BareLoop() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t Port() const { return static_cast<std::uint16_t>(socket_.LocalPort()); }
  std::uint32_t Received() const { return received_.load(); }
  // While held the loop reads nothing, so a queue builds up in its socket.
  void Hold(bool held) { held_ = held; }

 private:
  void Run() {
    while (!stop_) {
      if (held_) {
        std::this_thread::yield();
        continue;
      }
      std::uint32_t sender = 0;
      std::uint16_t port = 0;
      if (socket_.ReceiveFromAny(buffer_.get(), kAscbdDatagramCapacity, sender, port) < 0) {
        socket_.WaitReadable(1);
        continue;
      }
      ++received_;
    }
  }
  SocketClass socket_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::atomic<std::uint32_t> received_{0};
  std::atomic<bool> held_{false};
  std::atomic<bool> stop_{false};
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

// Loads the registry of the check kind for the decoder; false (the benchmark skipped) when it cannot.
bool LoadRegistry(benchmark::State& state, const char* check) {
  SetFixedText(LastSettings.EscapeRegistryPath, TheSetup().Registry(check));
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

void ReaderRun(benchmark::State& state, std::uint32_t count, double rate, const char* check = "crc") {
  if (!LoadRegistry(state, check)) return;
  for (auto _ : state) {
    RunControl.AscbdDatagramCount = 0;
    ASCBD24KRAWReadThread reader({}, 0);
    if (!StartRecordingReader(state, reader)) return;
    const StreamResult result = Stream(reader.BoundPort(), count, rate, [] { return AscbdLive.RecordedFrames.load(); });
    AscbdRecording.Stop();
    state.SetIterationTime(result.seconds);
    SetCounters(state, result, RunControl.AscbdDatagramCount, AscbdLive.DecodedFrames, AscbdLive.RecordedFrames);
  }
}

void BareRun(benchmark::State& state, std::uint32_t count, double rate) {
  for (auto _ : state) {
    BareLoop loop;
    const StreamResult result = Stream(loop.Port(), count, rate, [&] { return loop.Received(); });
    state.SetIterationTime(result.seconds);
    SetCounters(state, result, loop.Received(), 0, loop.Received());
  }
}

// The drain: the receiver is held while a queue of frames fills its socket, then let go; the time it takes
// to empty the queue is its own speed, whatever the sender's. The reader is held by the decoder's mutex,
// which it waits for with its first datagram in hand.
constexpr std::uint32_t kDrainFrames = 120;
constexpr int kDrainRounds = 25;

struct DrainResult {
  std::uint32_t queued = 0;
  std::uint32_t handled = 0;
  double seconds = 0;
};

template <typename Hold, typename Handled>
DrainResult Drain(std::uint16_t port, Hold hold, Handled handled) {
  DrainResult result;
  for (int round = 0; round < kDrainRounds; ++round) {
    const std::uint32_t before = handled();
    hold(true);
    result.queued += SendFrames(port, kDrainFrames, 0);
    std::this_thread::sleep_for(20ms);
    const Clock::time_point start = Clock::now();
    hold(false);
    Clock::time_point last = start;
    std::uint32_t seen = before;
    while (seen - before < kDrainFrames && Clock::now() - last < kQuiet) {
      const std::uint32_t now = handled();
      if (now != seen) {
        seen = now;
        last = Clock::now();
      }
    }
    result.handled += seen - before;
    result.seconds += std::chrono::duration<double>(last - start).count();
  }
  return result;
}

void SetDrainCounters(benchmark::State& state, const DrainResult& result) {
  state.SetIterationTime(result.seconds);
  state.counters["queued"] = result.queued;
  state.counters["handled"] = result.handled;
  state.counters["ns_per_frame"] = result.handled ? 1e9 * result.seconds / result.handled : 0;
}

void BM_ReaderDrain(benchmark::State& state) {
  if (!LoadRegistry(state, "crc")) return;
  for (auto _ : state) {
    ASCBD24KRAWReadThread reader({}, 0);
    if (!StartRecordingReader(state, reader)) return;
    NamedMutex& decoder = NamedMutex::Get("MappedParametersMutex");
    const DrainResult result = Drain(
        reader.BoundPort(),
        [&](bool held) {
          if (held) {
            decoder.TryLockFor(5000ms);
          } else {
            decoder.Unlock();
          }
        },
        [] { return AscbdLive.RecordedFrames.load(); });
    AscbdRecording.Stop();
    SetDrainCounters(state, result);
  }
}

void BM_BareLoopDrain(benchmark::State& state) {
  for (auto _ : state) {
    BareLoop loop;
    const DrainResult result = Drain(loop.Port(), [&](bool held) { loop.Hold(held); }, [&] { return loop.Received(); });
    SetDrainCounters(state, result);
  }
}

void BM_Reader10x(benchmark::State& state) { ReaderRun(state, kTenTimesFrames, kTenTimesRate); }
void BM_BareLoop10x(benchmark::State& state) { BareRun(state, kTenTimesFrames, kTenTimesRate); }
void BM_ReaderBurst(benchmark::State& state) { ReaderRun(state, kBurstFrames, 0); }
// The same with blocks that carry no check word: the reader's own cost beside the decoder's pieces.
void BM_ReaderBurstUnchecked(benchmark::State& state) { ReaderRun(state, kBurstFrames, 0, "none"); }
void BM_BareLoopBurst(benchmark::State& state) { BareRun(state, kBurstFrames, 0); }

BENCHMARK(BM_BareLoop10x)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader10x)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoopBurst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderBurst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderBurstUnchecked)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoopDrain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderDrain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    const auto counter = [&](const char* base, const char* name) {
      return results.Counter(std::string(base) + "/iterations:1/manual_time", name);
    };
    const double reader = counter("BM_ReaderDrain", "ns_per_frame");
    const double bare = counter("BM_BareLoopDrain", "ns_per_frame");
    char drain[200];
    std::snprintf(drain, sizeof drain,
                  "; draining a full socket: reader %.0f ns a frame (%.0f of %.0f taken), bare loop %.0f ns a frame "
                  "(%.0f of %.0f)",
                  reader, counter("BM_ReaderDrain", "handled"), counter("BM_ReaderDrain", "queued"), bare,
                  counter("BM_BareLoopDrain", "handled"), counter("BM_BareLoopDrain", "queued"));
    std::string extra = "lost " + std::to_string(static_cast<long>(counter("BM_Reader10x", "lost"))) + " at 10x";
    extra += " (reader: " + Figures(results, "BM_Reader10x") + "; bare loop: " + Figures(results, "BM_BareLoop10x");
    extra += "); burst: reader " + Figures(results, "BM_ReaderBurst") + "; reader, blocks unchecked " +
             Figures(results, "BM_ReaderBurstUnchecked") + "; bare loop " + Figures(results, "BM_BareLoopBurst");
    extra += drain;
    return bench::Summary{bare > 0 ? reader / bare : 0, 2.0, extra};
  });
}
