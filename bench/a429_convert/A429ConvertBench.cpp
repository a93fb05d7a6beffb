// The ARINC-429 recording conversion over 10 million records in two segments (120 MB), raw and decoded
// by 500 definitions of 100 labels, against a plain buffered read of the same segments and a write of as
// many bytes as each conversion wrote. Each side is timed by the processor time of the thread that does
// the work, into a file made anew and removed, unwritten, before the next side starts: neither the disk
// nor the other side's writes count. The four sides run in turns, nine rounds, and each side counts its
// quickest round: the other work of a busy machine only ever adds to a round. Last line:
// "a429_convert: ratio R (target 2), decoded ratio D (target 3)", R and D being each conversion's time over
// its baseline's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "arinc/A429RecordingConverter.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/BenchSummary.h"
#include "bench/support/Figures.h"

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

// The output goes, and its pages with it, outside the time of either side: none of what one side wrote is
// left dirty for the next side, and nothing is written out to the disk.
void Settle(const std::string& path) { ::unlink(path.c_str()); }

// One conversion; the bytes it wrote, 0 when it failed.
std::uint64_t Convert(const Workspace& space, bool decoded, const std::string& path) {
  A429ConversionSetup setup;
  if (decoded) setup.definitions = &space.definitions;
  A429CsvOutput output;
  if (!output.Open(path, false)) return 0;
  A429RecordingConverter converter(setup, space.segments, output);
  while (converter.Run(100000) == A429RecordingConverter::Step::Running) {
  }
  if (converter.Outcome() != A429ConversionOutcome::Complete) return 0;
  output.Close();
  std::error_code error;
  const std::uint64_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : bytes;
}

// The least a conversion must do: read every segment in large blocks and write its output's bytes.
bool ReadAndWrite(const Workspace& space, std::uint64_t bytes, const std::string& path) {
  std::vector<char> block(1 << 20, 'x');
  std::uint64_t checksum = 0;
  for (const RecordingSegment& segment : space.segments) {
    std::FILE* file = std::fopen(segment.path.c_str(), "rb");
    if (!file) return false;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) checksum += block[n - 1];
    std::fclose(file);
  }
  benchmark::DoNotOptimize(checksum);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = true;
  for (std::uint64_t left = bytes; left > 0 && written;) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    written = ::write(fd, block.data(), chunk) == static_cast<ssize_t>(chunk);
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

template <typename Work>
double TimedSide(Work work, const std::string& output, bool& failed) {
  const double start = cvx::bench::ThreadCpuSeconds();
  if (!work()) failed = true;
  const double seconds = cvx::bench::ThreadCpuSeconds() - start;
  Settle(output);
  return seconds;
}

void BM_ConversionAndBaselinesInTurns(benchmark::State& state) {
  Workspace& space = Prepared();
  const std::string output = space.folder + "/output.csv";
  Settle(output);
  Sides sides;
  bool failed = false;
  for (auto _ : state) {
    for (int round = 0; round < kRounds && !failed; ++round) {
      sides.raw.push_back(TimedSide([&] { return (space.rawBytes = Convert(space, false, output)) > 0; }, output, failed));
      sides.rawBaseline.push_back(TimedSide([&] { return ReadAndWrite(space, space.rawBytes, output); }, output, failed));
      sides.decoded.push_back(
          TimedSide([&] { return (space.decodedBytes = Convert(space, true, output)) > 0; }, output, failed));
      sides.decodedBaseline.push_back(
          TimedSide([&] { return ReadAndWrite(space, space.decodedBytes, output); }, output, failed));
    }
    if (failed) {
      state.SkipWithError("a conversion or a baseline failed");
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
  state.counters["raw_MB_written"] = static_cast<double>(space.rawBytes) / 1e6;
  state.counters["decoded_MB_written"] = static_cast<double>(space.decodedBytes) / 1e6;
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
