// The ARINC-429 recording conversion over 10 million records in two segments (120 MB), raw and decoded
// by 500 definitions of 100 labels, against a plain buffered read of the same segments and a copy of as
// many bytes as each conversion writes into a buffer that is then written. Each side is timed by the
// processor time of the thread that does the work, and both write into the same FIFO, drained by a thread
// that counts the bytes: each write is then one copy into the pipe, and how much of the page cache is
// free, dirty or being written back, which follows the machine's other work, counts on neither side.
// Each conversion is made once into a file first, untimed, for the bytes it must write. The four sides
// run in turns, nine rounds, each round on the next of the processors the benchmark may use (a processor
// whose host is busy with other work is slower for compute than for copies, and would otherwise make a
// whole run slow), and each side counts its quickest round: the other work of a busy machine only ever
// adds to a round. Last line: "a429_convert: ratio R (target 2), decoded ratio D (target 3)", R and D
// being each conversion's time over its baseline's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arinc/A429RecordingConverter.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/BenchSummary.h"
#include "bench/support/Figures.h"
#include "bench/support/Processors.h"

namespace {

using namespace cvx;

constexpr std::uint32_t kRecordsPerSegment = 5000000;
constexpr std::uint32_t kRecordsPerSecond = 2000;
constexpr int kDefinedLabels = 100;
constexpr int kDefinitionsPerLabel = 5;

struct Workspace {
  std::string folder;
  std::vector<RecordingSegment> segments;
  std::array<A429ChannelDefinitions, 4> definitions;
  std::uint64_t rawBytes = 0;
  std::uint64_t decodedBytes = 0;
};

Workspace& Space() {
  static Workspace space;
  return space;
}

// Words of a busy bus: every label in turn, data bits from a fixed xorshift sequence.
void WriteSegments(Workspace& space) {
  std::uint32_t state = 2463534242u;
  std::uint64_t index = 0;
  for (int segment = 1; segment <= 2; ++segment) {
    const std::string path = space.folder + "/bench.0" + std::to_string(segment);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::vector<A429RecordingRecord> records(kRecordsPerSegment);
    for (A429RecordingRecord& record : records) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      const auto channel = static_cast<std::uint32_t>(index % 4);
      const auto nanoseconds = static_cast<std::uint32_t>(index % kRecordsPerSecond * (1000000000 / kRecordsPerSecond));
      record = {static_cast<std::uint32_t>(1000000000 + index / kRecordsPerSecond), channel << 30 | nanoseconds,
                (state & 0xFFFFFF00u) | static_cast<std::uint32_t>(index * 37 % 256)};
      ++index;
    }
    std::fwrite(records.data(), sizeof(A429RecordingRecord), records.size(), file);
    std::fclose(file);
    space.segments.push_back({path, std::filesystem::file_size(path)});
  }
}

// Five fields of each of 100 labels, of every type and kind of resolution.
void MakeDefinitions(Workspace& space) {
  static constexpr struct {
    A429FieldType type;
    int start, stop;
    double resolution;
  } kFields[kDefinitionsPerLabel] = {{A429FieldType::Binary, 11, 29, 0.00390625},
                                     {A429FieldType::Unsigned, 11, 18, 1.0},
                                     {A429FieldType::Bcd, 11, 29, 0.1},
                                     {A429FieldType::Discrete, 30, 31, 0.0},
                                     {A429FieldType::Binary, 11, 26, 0.0}};
  for (A429ChannelDefinitions& channel : space.definitions) {
    for (int label = 0; label < kDefinedLabels; ++label) {
      for (int field = 0; field < kDefinitionsPerLabel; ++field) {
        A429LabelDefinition definition;
        definition.type = kFields[field].type;
        definition.enabled = true;
        definition.startBit = kFields[field].start;
        definition.stopBit = kFields[field].stop;
        definition.resolution = kFields[field].resolution;
        definition.label = static_cast<std::uint8_t>(label * 5 % 256);
        std::snprintf(definition.name, sizeof definition.name, "PARAMETER %03d FIELD %d", label, field);
        std::snprintf(definition.units, sizeof definition.units, "units");
        channel.Add(definition);
      }
    }
  }
}

Workspace& Prepared() {
  Workspace& space = Space();
  if (space.segments.empty()) {
    WriteSegments(space);
    MakeDefinitions(space);
  }
  return space;
}

constexpr int kRounds = 9;

// Where both sides write while they are timed: a FIFO that a thread of its own drains, counting the bytes
// and keeping none. Each write is then the same copy into the pipe's pages on either side, and no page of
// the page cache is filled, dirtied or reclaimed on either side's account.
class CountingSink {
 public:
  explicit CountingSink(std::string path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
  }
  ~CountingSink() { ::unlink(path_.c_str()); }
  CountingSink(const CountingSink&) = delete;
  CountingSink& operator=(const CountingSink&) = delete;

  bool Made() const { return made_; }
  const std::string& Path() const { return path_; }

  // Drains one writer, from its open to its close, while the work runs on the processor; the bytes it
  // wrote, or none when the work failed.
  template <typename Work>
  std::optional<std::uint64_t> Take(int processor, Work work) {
    std::uint64_t bytes = 0;
    std::atomic<bool> drained{false};
    // The writer and the reader of the pipe on one processor take turns: the pages the reader gives back
    // are the ones the writer takes next, and neither spins on the pipe's lock while the other holds it.
    const bench::OnOneProcessor pinned(processor);
    std::thread reader([&] {
      pinned.Join();
      bytes = DrainOneWriter();
      drained = true;
    });
    const bool done = work();
    // A work that failed may never have opened the sink, and the reader then waits for a writer: be one
    // until it has drained.
    while (!done && !drained) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      else std::this_thread::yield();
    }
    reader.join();
    return done ? std::optional<std::uint64_t>(bytes) : std::nullopt;
  }

 private:
  // Splices the pipe's pages into /dev/null: no copy, and the pipe's lock held only for a moment.
  std::uint64_t DrainOneWriter() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::uint64_t bytes = 0;
    if (fd >= 0 && null >= 0) {
      ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
      for (ssize_t n; (n = ::splice(fd, nullptr, null, nullptr, 1 << 20, SPLICE_F_MOVE)) != 0;) {
        if (n > 0) bytes += static_cast<std::uint64_t>(n);
        else if (errno != EINTR) break;
      }
    }
    if (null >= 0) ::close(null);
    if (fd >= 0) ::close(fd);
    return bytes;
  }

  std::string path_;
  bool made_ = false;
};

// One conversion into path; false when it failed.
bool Convert(const Workspace& space, bool decoded, const std::string& path) {
  A429ConversionSetup setup;
  if (decoded) setup.definitions = &space.definitions;
  A429CsvOutput output;
  if (!output.Open(path, false)) return false;
  A429RecordingConverter converter(setup, space.segments, output);
  while (converter.Run(100000) == A429RecordingConverter::Step::Running) {
  }
  return converter.Outcome() == A429ConversionOutcome::Complete && output.Close();
}

// What one conversion writes into a real file, untimed; 0 when it failed.
std::uint64_t BytesOfConversion(const Workspace& space, bool decoded) {
  const std::string path = space.folder + "/output.csv";
  std::error_code error;
  const std::uint64_t bytes = Convert(space, decoded, path) ? std::filesystem::file_size(path, error) : 0;
  ::unlink(path.c_str());
  return error ? 0 : bytes;
}

// The least a conversion must do: read every segment in large blocks, put its output's bytes into a
// buffer and hand that buffer to the sink.
bool ReadAndWrite(const Workspace& space, std::uint64_t bytes, const std::string& sink) {
  std::vector<char> block(1 << 20, 'x');
  std::vector<char> buffer(block.size());
  std::uint64_t checksum = 0;
  for (const RecordingSegment& segment : space.segments) {
    std::FILE* file = std::fopen(segment.path.c_str(), "rb");
    if (!file) return false;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) checksum += block[n - 1];
    std::fclose(file);
  }
  benchmark::DoNotOptimize(checksum);
  const int fd = ::open(sink.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = true;
  for (std::uint64_t left = bytes; left > 0 && written;) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    std::memcpy(buffer.data(), block.data(), chunk);
    benchmark::ClobberMemory();
    written = ::write(fd, buffer.data(), chunk) == static_cast<ssize_t>(chunk);
    left -= chunk;
  }
  ::close(fd);
  return written;
}

// Processor seconds of each side, by round.
struct Sides {
  std::vector<double> raw, rawBaseline, decoded, decodedBaseline;
};

double Quickest(const std::vector<double>& rounds) { return *std::min_element(rounds.begin(), rounds.end()); }
double Slowest(const std::vector<double>& rounds) { return *std::max_element(rounds.begin(), rounds.end()); }

// One side's processor time, its sink showing it wrote all of expected bytes; failed is set when not.
template <typename Work>
double TimedSide(CountingSink& sink, int processor, std::uint64_t expected, Work work, bool& failed) {
  double seconds = 0;
  const std::optional<std::uint64_t> written = sink.Take(processor, [&] {
    const double start = cvx::bench::ThreadCpuSeconds();
    const bool done = work();
    seconds = cvx::bench::ThreadCpuSeconds() - start;
    return done;
  });
  if (written != expected) failed = true;
  return seconds;
}

void BM_ConversionAndBaselinesInTurns(benchmark::State& state) {
  Workspace& space = Prepared();
  const std::uint64_t rawBytes = BytesOfConversion(space, false);
  const std::uint64_t decodedBytes = BytesOfConversion(space, true);
  CountingSink sink(space.folder + "/sink");
  const std::vector<int> processors = bench::AllowedProcessors();
  if (rawBytes == 0 || decodedBytes == 0 || !sink.Made() || processors.empty()) {
    state.SkipWithError("a conversion into a file failed, or the sink could not be made");
    return;
  }
  const std::string& to = sink.Path();
  Sides sides;
  bool failed = false;
  for (auto _ : state) {
    for (int round = 0; round < kRounds && !failed; ++round) {
      const int on = processors[static_cast<std::size_t>(round) % processors.size()];
      sides.raw.push_back(TimedSide(sink, on, rawBytes, [&] { return Convert(space, false, to); }, failed));
      sides.rawBaseline.push_back(
          TimedSide(sink, on, rawBytes, [&] { return ReadAndWrite(space, rawBytes, to); }, failed));
      sides.decoded.push_back(TimedSide(sink, on, decodedBytes, [&] { return Convert(space, true, to); }, failed));
      sides.decodedBaseline.push_back(
          TimedSide(sink, on, decodedBytes, [&] { return ReadAndWrite(space, decodedBytes, to); }, failed));
    }
    if (failed) {
      state.SkipWithError("a conversion or a baseline failed, or wrote other bytes than the conversion into a file");
      return;
    }
    state.SetIterationTime(Quickest(sides.raw) + Quickest(sides.decoded));
  }
  state.counters["raw_ms"] = 1e3 * Quickest(sides.raw);
  state.counters["raw_slowest_ms"] = 1e3 * Slowest(sides.raw);
  state.counters["raw_baseline_ms"] = 1e3 * Quickest(sides.rawBaseline);
  state.counters["decoded_ms"] = 1e3 * Quickest(sides.decoded);
  state.counters["decoded_slowest_ms"] = 1e3 * Slowest(sides.decoded);
  state.counters["decoded_baseline_ms"] = 1e3 * Quickest(sides.decodedBaseline);
  state.counters["raw_MB_written"] = static_cast<double>(rawBytes) / 1e6;
  state.counters["decoded_MB_written"] = static_cast<double>(decodedBytes) / 1e6;
}

BENCHMARK(BM_ConversionAndBaselinesInTurns)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const cvx::bench::BenchBaseFolder folder;
  if (!folder.Made()) return 1;
  Space().folder = folder.Root();
  return cvx::bench::RunWithSummary(argc, argv, "a429_convert", [](const cvx::bench::BenchResults& results) {
    const auto counter = [&](const char* name) {
      return results.Counter("BM_ConversionAndBaselinesInTurns/iterations:1/manual_time", name);
    };
    cvx::bench::Summary summary;
    summary.ratio = cvx::bench::Ratio(counter("raw_ms"), counter("raw_baseline_ms"));
    summary.target = 2;
    char extra[320];
    std::snprintf(extra, sizeof extra,
                  "decoded ratio %.3f (target 3); quickest of %d rounds, processor time: raw %.0f ms (slowest %.0f; "
                  "baseline %.0f), decoded %.0f ms (slowest %.0f; baseline %.0f)",
                  cvx::bench::Ratio(counter("decoded_ms"), counter("decoded_baseline_ms")), kRounds, counter("raw_ms"),
                  counter("raw_slowest_ms"), counter("raw_baseline_ms"), counter("decoded_ms"),
                  counter("decoded_slowest_ms"), counter("decoded_baseline_ms"));
    summary.extra = extra;
    return summary;
  });
}
