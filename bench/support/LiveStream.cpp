#include "bench/support/LiveStream.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include <benchmark/benchmark.h>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/AscbdFrameRing.h"
#include "engine/ascbd/RegistryLoad.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/Recording.h"
#include "platform/ByteRecord.h"

namespace cvx::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSlots = 80;
constexpr std::uint32_t kMessagesPerSlot = 10;
constexpr std::uint32_t kBlocksPerMessage = 5;
constexpr std::uint32_t kBlockBytes = 488;
constexpr std::uint32_t kMessageBytes = 8 + kBlocksPerMessage * kBlockBytes;
constexpr std::size_t kDatagramBytes = 0x6200;
constexpr std::size_t kWriteBytes = 1 << 20;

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

}  // namespace

LiveSetup::LiveSetup() {
  if (!folder.Made()) return;
  LastSettings = DefaultLastSettings();
  LastSettings.AcquisitionMode = kModeAscbDLive;
  LastSettings.FileLimitMinutes = 9999;
  SetFixedText(LastSettings.RecordingBasePath, root + "/Bench.01");
  const std::string description = root + "/registry.json";
  std::ofstream(description) << LargeRegistryDescription();
  ready = RunFixtureBuilder({"registry", description, Registry()});
}

LiveSetup& TheLiveSetup() {
  static LiveSetup setup;
  return setup;
}

std::string LargeRegistryDescription() {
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

bool LoadLargeRegistry(benchmark::State& state) {
  SetFixedText(LastSettings.EscapeRegistryPath, TheLiveSetup().Registry());
  if (TheLiveSetup().ready && LoadEscapeRegistry()) return true;
  state.SkipWithError("the registry could not be built or loaded");
  return false;
}

bool StartRecordingReader(benchmark::State& state, ASCBD24KRAWReadThread& reader) {
  AscbdLive.Reset();
  reader.Start();
  while (reader.BoundPort() == 0 && !reader.Finished()) std::this_thread::sleep_for(1ms);
  if (AscbdRecording.Start() == RecordingStart::Started) return true;
  state.SkipWithError("the recording could not be started");
  return false;
}

void EndRecording() {
  AscbdRecording.Stop();
  std::remove(RunControl.RecordingFileName.Load().c_str());
}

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

StreamResult Stream(std::uint16_t port, std::uint32_t count, double rate, const std::function<std::uint32_t()>& handled) {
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

// The thread's clock is the one the system's pthread_getcpuclockid names for it.
double ThreadCpuNanoseconds(pid_t tid) {
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
  timespec used{};
  if (::clock_gettime(clock, &used) != 0) return 0;
  return 1e9 * static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec);
}

pid_t ThreadNamed(const std::string& name) {
  const std::vector<pid_t> threads = ThreadsNamed({name});
  return threads.empty() ? 0 : threads.front();
}

std::vector<pid_t> ThreadsNamed(const std::vector<std::string>& names) {
  std::vector<pid_t> threads;
  std::error_code ended;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ended)) {
    std::ifstream comm(task.path() / "comm");
    std::string taskName;
    if (!std::getline(comm, taskName) || std::find(names.begin(), names.end(), taskName) == names.end()) continue;
    threads.push_back(static_cast<pid_t>(std::stol(task.path().filename())));
  }
  return threads;
}

std::vector<pid_t> WaitForThreadsNamed(const std::vector<std::string>& names, std::chrono::milliseconds limit) {
  const Clock::time_point giveUp = Clock::now() + limit;
  std::vector<pid_t> threads(names.size(), 0);
  for (;;) {
    std::transform(names.begin(), names.end(), threads.begin(), ThreadNamed);
    if (std::find(threads.begin(), threads.end(), 0) == threads.end() || Clock::now() >= giveUp) return threads;
    std::this_thread::sleep_for(1ms);
  }
}

BareReceiver::BareReceiver(const std::string& recordingPath)
    : socket_(SocketClass::kUdp),
      buffer_(std::make_unique<std::uint8_t[]>(kAscbdDatagramCapacity)),
      file_(recordingPath.empty() ? -1 : ::open(recordingPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
  if (file_ >= 0) pending_.reserve(kWriteBytes + kAscbdDatagramCapacity);
  socket_.Bind(0);
  socket_.SetReceiveBuffer(16777216);
  socket_.SetNonBlocking();
  thread_ = std::thread([this] { Run(); });
}

BareReceiver::~BareReceiver() {
  stop_ = true;
  thread_.join();
  if (file_ >= 0) ::close(file_);
}

void BareReceiver::Run() {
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

void BareReceiver::Write() {
  if (pending_.empty()) return;
  if (::write(file_, pending_.data(), pending_.size()) < 0) std::perror("bare recorder");
  pending_.clear();
}

}  // namespace cvx::bench
