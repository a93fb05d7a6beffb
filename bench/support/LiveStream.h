// What the benchmarks of live ASCB-D reception share: the large registry (4,000 CRC-checked blocks
// filling each frame's NIC data) and its stream of eASCB frames, sent from this process at a rate; the
// reader recording on an ephemeral port; the processor time of a thread; and the bare recorder baseline,
// which receives and appends to a file in 1 MiB writes on one thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchFolder.h"
#include "engine/Socketclass.h"

namespace benchmark {
class State;
}

namespace cvx {
class ASCBD24KRAWReadThread;
}

namespace cvx::bench {

// The program's state for the runs: a base folder of its own, the large registry built, live ASCB-D
// reception, recordings in the base folder's root with no file limit in reach.
struct LiveSetup {
  BenchBaseFolder folder;
  std::string root = folder.Root();
  bool ready = false;

  LiveSetup();
  std::string Registry() const { return root + "/registry.le_reg"; }
};
LiveSetup& TheLiveSetup();

// The registry's description for the fixture builder.
std::string LargeRegistryDescription();
// Loads the registry for the decoder; false (the benchmark skipped) when it cannot.
bool LoadLargeRegistry(benchmark::State& state);
// Starts the reader on an ephemeral port and a recording beside it; false (the benchmark skipped) when
// the recording cannot be started.
bool StartRecordingReader(benchmark::State& state, ASCBD24KRAWReadThread& reader);
// Ends the recording and removes its file, which only the counts were wanted of.
void EndRecording();
// Sends count frames numbered 1, 2, ... to the loopback port, one eASCB datagram per schedule slot with
// random NIC data, at the rate (0: as fast as it goes); the number sent.
std::uint32_t SendFrames(std::uint16_t port, std::uint32_t count, double rate);

// How long a receiver takes nothing before its stream counts as over.
inline constexpr std::chrono::milliseconds kQuiet{300};

struct StreamResult {
  std::uint32_t sent = 0;
  double seconds = 0;  // from the first send to the last frame handled
};
// Streams to the port while watching the receiver's count of handled frames; done once the sender has
// finished and nothing more was handled for a while.
StreamResult Stream(std::uint16_t port, std::uint32_t count, double rate, const std::function<std::uint32_t()>& handled);

// The processor time a thread of this process has used, in nanoseconds.
double ThreadCpuNanoseconds(pid_t tid);
// The id of this process's thread of that name, or 0.
pid_t ThreadNamed(const std::string& name);
// The ids of all this process's threads that have one of the names.
std::vector<pid_t> ThreadsNamed(const std::vector<std::string>& names);
// One thread of each name, in the names' order, once every name has one or the limit passes (0 for a
// name none has then): a thread takes its name once it runs, which a loaded machine may hold back.
std::vector<pid_t> WaitForThreadsNamed(const std::vector<std::string>& names, std::chrono::milliseconds limit);

// The baselines: receive and count (the bare loop), or receive, append to a file in 1 MiB writes and
// count (the bare recorder). Held and idle as the reader is: asleep in 50 ms steps while held, and in a
// wait of up to 100 ms while nothing is queued, after writing what the buffer holds.
class BareReceiver {
 public:
  // An empty path: the bare loop.
  explicit BareReceiver(const std::string& recordingPath);
  ~BareReceiver();
  BareReceiver(const BareReceiver&) = delete;
  BareReceiver& operator=(const BareReceiver&) = delete;

  std::uint16_t Port() const { return static_cast<std::uint16_t>(socket_.LocalPort()); }
  std::uint32_t Handled() const { return handled_.load(); }
  void Hold(bool held) { held_ = held; }
  pid_t Thread() const { return tid_.load(); }

 private:
  void Run();
  void Write();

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

}  // namespace cvx::bench
