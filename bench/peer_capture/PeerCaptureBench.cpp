// The recording path against a capture tool: live_reception's stream at a full gigabit link (4,800 eASCB
// frames a second) for 10 s, captured in turns by dumpcap, a child process capturing loopback into a
// pcapng file with a filter on the stream's port, and by the live reader recording (the reader, the
// recording's writer, the thread that readies its ring's pages and a segment flusher if one runs), once
// with the large registry decoding every frame and once with no registry loaded. Each capturer's time a
// frame is the processor time all its threads spent over the run, divided by the frames it captured: the
// packets in dumpcap's file, counted here, and the frames in the program's recording. The sender is the
// same thread of this process for all of them and counts on neither side. The three take their turns
// three times, the median of each counting; the ratio is the program's time a frame over dumpcap's, and
// "lost" the frames sent that the program did not record.
//
// Nothing is pinned, as in live_reception and recording_stall: the recording path's threads hand frames
// to each other, and on one processor each would wait for the others, which it never does in use.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/ChildProgram.h"
#include "bench/support/Figures.h"
#include "bench/support/LiveStream.h"
#include "engine/RunControl.h"
#include "engine/Socketclass.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/Recording.h"
#include "platform/ByteRecord.h"

namespace {

using namespace cvx;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 4800;
constexpr std::uint32_t kFrames = 48000;
constexpr int kRounds = 3;
// dumpcap's capture buffer in MiB: the receive buffer the live reader asks for.
constexpr const char* kCaptureBufferMiB = "32";
constexpr auto kCaptureStartLimit = 10s;
// dumpcap names its file once its capture is open ("Capturing on" comes before, and also from one that
// may not capture); a little more and its filter is surely in place.
constexpr const char* kCaptureOpen = "File: ";
constexpr auto kCaptureSettle = 200ms;
// Long enough for dumpcap to write out what its buffer and its file's buffer hold.
constexpr auto kCaptureStopLimit = 10s;
// A thread takes its name once it runs.
constexpr auto kThreadNameLimit = 5s;

const std::vector<std::string> kRecordingPathThreads = {"ascbd-live", "rec-writer", "rec-pages"};
const std::vector<std::string> kRecordingPathMayRun = {"ascbd-live", "rec-writer", "rec-pages", "rec-flush"};

// The pcapng records dumpcap writes, in this machine's byte order (its section header says which).
#pragma pack(push, 1)
struct PcapngBlockHeader {
  std::uint32_t type;
  std::uint32_t totalLength;  // header, body and the trailing copy of this length
};
struct PcapngSectionHeader {
  std::uint32_t byteOrderMagic;
  std::uint16_t majorVersion;
  std::uint16_t minorVersion;
  std::int64_t sectionLength;
};
struct PcapngEnhancedPacket {
  std::uint32_t interfaceId;
  std::uint32_t timestampHigh;
  std::uint32_t timestampLow;
  std::uint32_t capturedLength;
  std::uint32_t originalLength;
};
#pragma pack(pop)
static_assert(sizeof(PcapngBlockHeader) == 8);
static_assert(sizeof(PcapngSectionHeader) == 16);
static_assert(sizeof(PcapngEnhancedPacket) == 20);

constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::size_t kBlockOverhead = sizeof(PcapngBlockHeader) + sizeof(std::uint32_t);

struct PacketCount {
  std::uint64_t packets = 0;
  std::string error;  // empty when every block of the file was read
};

// The whole packets (none cut to a snapshot length) in a pcapng file's Enhanced Packet Blocks.
PacketCount CountPackets(std::span<const std::uint8_t> bytes) {
  const RecordReader file(bytes);
  PacketCount count;
  const auto fail = [&](std::size_t at, const std::string& what) {
    count.error = "the capture's block at byte " + std::to_string(at) + " " + what;
    return count;
  };
  for (std::size_t at = 0; at < file.Size();) {
    PcapngBlockHeader header{};
    if (!file.Read(at, header)) return fail(at, "is cut short");
    if (at == 0 && header.type != kSectionHeaderBlock) return fail(at, "is not a pcapng section header");
    if (header.totalLength < kBlockOverhead || header.totalLength % 4 != 0 || !file.Has(at, header.totalLength) ||
        file.Get<std::uint32_t>(at + header.totalLength - sizeof(std::uint32_t)) != header.totalLength) {
      return fail(at, "has a length of " + std::to_string(header.totalLength) + " that the file does not bear out");
    }
    const std::size_t body = at + sizeof header;
    const std::size_t bodyLength = header.totalLength - kBlockOverhead;
    if (header.type == kSectionHeaderBlock) {
      PcapngSectionHeader section{};
      if (bodyLength < sizeof section || !file.Read(body, section) || section.byteOrderMagic != kByteOrderMagic) {
        return fail(at, "starts a section not in this machine's byte order");
      }
    } else if (header.type == kEnhancedPacketBlock) {
      PcapngEnhancedPacket packet{};
      if (bodyLength < sizeof packet || !file.Read(body, packet) || packet.capturedLength > bodyLength - sizeof packet) {
        return fail(at, "is shorter than its packet");
      }
      if (packet.capturedLength == packet.originalLength) ++count.packets;
    }
    at += header.totalLength;
  }
  return count;
}

PacketCount CountPacketsInFile(const std::string& path) {
  PacketCount count;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size <= 0) {
    count.error = "dumpcap's file " + path + " cannot be read or is empty: " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return count;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) {
    count.error = "dumpcap's file " + path + " cannot be mapped: " + std::strerror(errno);
    return count;
  }
  ::madvise(mapped, size, MADV_SEQUENTIAL);
  count = CountPackets({static_cast<const std::uint8_t*>(mapped), size});
  ::munmap(mapped, size);
  return count;
}

// The program of that name on PATH, or "" when there is none.
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A program's output for an error message: its lines on one.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "(no output)" : text;
}

// One capturer's run.
struct Capture {
  std::uint32_t sent = 0;
  std::uint64_t captured = 0;
  double cpuNs = 0;  // of all the capturer's threads over the run
};

// dumpcap capturing the stream; nothing when it could not (the benchmark skipped, saying why).
std::optional<Capture> DumpcapRun(benchmark::State& state, const std::string& dumpcap) {
  const std::string root = bench::TheLiveSetup().root;
  const std::string file = root + "/peer.pcapng";
  const std::string log = root + "/dumpcap.log";
  // Bound and never read: the stream goes somewhere, as it goes to the reader's socket, and the kernel
  // answers no datagram with a port unreachable.
  SocketClass sink(SocketClass::kUdp);
  sink.Bind(0);
  const int port = sink.LocalPort();
  if (port <= 0) {
    state.SkipWithError("no loopback port could be had for dumpcap's stream");
    return std::nullopt;
  }
  bench::ChildProgram child(
      {dumpcap, "-i", "lo", "-f", "udp dst port " + std::to_string(port), "-n", "-w", file, "-B", kCaptureBufferMiB, "-q"},
      log);
  const Clock::time_point giveUp = Clock::now() + kCaptureStartLimit;
  bool open = false;
  while (!open && child.Running() && Clock::now() < giveUp) {
    std::this_thread::sleep_for(10ms);
    open = FileText(log).find(kCaptureOpen) != std::string::npos;
  }
  if (open) std::this_thread::sleep_for(kCaptureSettle);
  if (!open || !child.Running()) {
    const std::string why = "dumpcap cannot capture on lo: " + OneLine(FileText(log));
    state.SkipWithError(why.c_str());
    return std::nullopt;
  }
  Capture capture;
  const double cpuBefore = bench::ProcessCpuSeconds(child.Pid());
  capture.sent = bench::Stream(static_cast<std::uint16_t>(port), kFrames, kRate, [] { return 0u; }).sent;
  // What its buffer still holds comes out before it is asked to end.
  std::this_thread::sleep_for(bench::kQuiet);
  const bench::ChildEnd end = child.End(SIGINT, kCaptureStopLimit);
  if (!end.reaped || !end.exited || end.exitCode != 0) {
    const std::string why = "dumpcap did not end cleanly when asked to: " + OneLine(FileText(log));
    state.SkipWithError(why.c_str());
    return std::nullopt;
  }
  capture.cpuNs = (end.cpuSeconds - cpuBefore) * 1e9;
  const PacketCount count = CountPacketsInFile(file);
  std::filesystem::remove(file);
  if (!count.error.empty()) {
    state.SkipWithError(count.error.c_str());
    return std::nullopt;
  }
  capture.captured = count.packets;
  return capture;
}

// The program's recording path capturing the stream, decoding it or with no registry loaded; nothing
// when it could not (the benchmark skipped).
std::optional<Capture> ProgramRun(benchmark::State& state, bool decoding) {
  if (decoding) {
    if (!bench::LoadLargeRegistry(state)) return std::nullopt;
  } else {
    PddReceive = PddReceiveState{};
  }
  ASCBD24KRAWReadThread reader(0);
  if (!bench::StartRecordingReader(state, reader)) return std::nullopt;
  const std::vector<pid_t> named = bench::WaitForThreadsNamed(kRecordingPathThreads, kThreadNameLimit);
  const std::vector<pid_t> threads = bench::ThreadsNamed(kRecordingPathMayRun);
  if (std::find(named.begin(), named.end(), 0) != named.end()) {
    bench::EndRecording();
    state.SkipWithError("the recording path's threads are not named \"ascbd-live\", \"rec-writer\", \"rec-pages\"");
    return std::nullopt;
  }
  std::vector<double> before;
  for (const pid_t thread : threads) before.push_back(bench::ThreadCpuNanoseconds(thread));
  Capture capture;
  capture.sent =
      bench::Stream(reader.BoundPort(), kFrames, kRate, [] { return AscbdLive.RecordedFrames.load(); }).sent;
  bool ended = false;
  for (std::size_t k = 0; k < threads.size(); ++k) {
    const double after = bench::ThreadCpuNanoseconds(threads[k]);
    ended = ended || after == 0;
    capture.cpuNs += after - before[k];
  }
  // One started during the run (a flusher) counts whole.
  for (const pid_t thread : bench::ThreadsNamed(kRecordingPathMayRun)) {
    if (std::find(threads.begin(), threads.end(), thread) == threads.end()) {
      capture.cpuNs += bench::ThreadCpuNanoseconds(thread);
    }
  }
  capture.captured = AscbdLive.RecordedFrames;
  bench::EndRecording();
  // The next run meets no flush of this one's file.
  AscbdRecording.WaitClosed();
  if (ended) {
    state.SkipWithError("a thread of the recording path ended during the run, its time unknown");
    return std::nullopt;
  }
  return capture;
}

void SetCounters(benchmark::State& state, const std::string& name, const std::vector<Capture>& runs) {
  std::vector<double> nsPerFrame;
  double sent = 0, captured = 0;
  for (const Capture& run : runs) {
    nsPerFrame.push_back(run.captured > 0 ? run.cpuNs / static_cast<double>(run.captured) : 0);
    sent += run.sent;
    captured += static_cast<double>(run.captured);
  }
  state.counters[name + "_ns_per_frame"] = bench::Median(std::move(nsPerFrame));
  state.counters[name + "_sent"] = sent;
  state.counters[name + "_lost"] = sent - captured;
}

void BM_PeerCapture(benchmark::State& state) {
  const std::string dumpcap = OnPath("dumpcap");
  if (dumpcap.empty()) {
    state.SkipWithError("dumpcap is not installed (Debian's wireshark-common; scripts/setup installs it)");
    return;
  }
  if (!bench::TheLiveSetup().ready) {
    state.SkipWithError("the base folder or the registry could not be made");
    return;
  }
  for (auto _ : state) {
    std::vector<Capture> peer, program, undecoded;
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < kRounds; ++round) {
      const std::optional<Capture> peerRun = DumpcapRun(state, dumpcap);
      if (!peerRun) return;
      peer.push_back(*peerRun);
      const std::optional<Capture> programRun = ProgramRun(state, true);
      if (!programRun) return;
      program.push_back(*programRun);
      const std::optional<Capture> undecodedRun = ProgramRun(state, false);
      if (!undecodedRun) return;
      undecoded.push_back(*undecodedRun);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    SetCounters(state, "dumpcap", peer);
    SetCounters(state, "program", program);
    SetCounters(state, "undecoded", undecoded);
    state.counters["rounds"] = kRounds;
  }
}

BENCHMARK(BM_PeerCapture)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, "peer_capture", [](const bench::BenchResults& results) {
    const std::string name = "BM_PeerCapture/iterations:1/manual_time";
    const auto counter = [&](const std::string& counterName) { return results.Counter(name, counterName); };
    // A case that was skipped is reported too, without its counters.
    if (counter("rounds") == 0) return bench::Summary{0, 1.0, "not measured (the error above says why)"};
    const double program = counter("program_ns_per_frame");
    const double undecoded = counter("undecoded_ns_per_frame");
    const double peer = counter("dumpcap_ns_per_frame");
    char limits[48];
    std::snprintf(limits, sizeof limits, "lost %.0f", counter("program_lost"));
    char extra[400];
    std::snprintf(extra, sizeof extra,
                  "without decoding %.3f; processor time a frame captured, median of %d runs of %u frames: "
                  "program %.0f ns, without decoding %.0f ns, dumpcap %.0f ns; lost by dumpcap %.0f, by the "
                  "program without decoding %.0f; frames sent %.0f to each",
                  bench::Ratio(undecoded, peer), kRounds, kFrames, program, undecoded, peer, counter("dumpcap_lost"),
                  counter("undecoded_lost"), counter("program_sent"));
    bench::Summary summary{bench::Ratio(program, peer), 1.0, extra};
    summary.limits = limits;
    return summary;
  });
}
