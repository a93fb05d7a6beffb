// The ARINC-429 recording conversion over 10 million records in two segments (120 MB), raw and decoded
// by 500 definitions of 100 labels, against a plain buffered read of the same segments and a write of as
// many bytes as each conversion wrote. Last line: "a429_convert: ratio R (target 2), decoded ratio D
// (target 3)", R and D being each conversion's time over its baseline's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "arinc/A429RecordingConverter.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/BenchSummary.h"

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

std::uint64_t Convert(benchmark::State& state, bool decoded) {
  Workspace& space = Prepared();
  const std::string path = space.folder + (decoded ? "/decoded.csv" : "/raw.csv");
  A429ConversionSetup setup;
  if (decoded) setup.definitions = &space.definitions;
  A429CsvOutput output;
  if (!output.Open(path, false)) state.SkipWithError("cannot open the output");
  A429RecordingConverter converter(setup, space.segments, output);
  while (converter.Run(100000) == A429RecordingConverter::Step::Running) {
  }
  if (converter.Outcome() != A429ConversionOutcome::Complete) state.SkipWithError("conversion failed");
  return std::filesystem::file_size(path);
}

void BM_ConvertRaw(benchmark::State& state) {
  Prepared();
  for (auto _ : state) Prepared().rawBytes = Convert(state, false);
  state.counters["MB_written"] = static_cast<double>(Prepared().rawBytes) / 1e6;
}

void BM_ConvertDecoded(benchmark::State& state) {
  Prepared();
  for (auto _ : state) Prepared().decodedBytes = Convert(state, true);
  state.counters["MB_written"] = static_cast<double>(Prepared().decodedBytes) / 1e6;
}

// The least a conversion must do: read every segment in large blocks and write its output's bytes.
void ReadAndWrite(benchmark::State& state, std::uint64_t bytes) {
  Workspace& space = Prepared();
  std::vector<char> block(1 << 20, 'x');
  std::uint64_t checksum = 0;
  for (const RecordingSegment& segment : space.segments) {
    std::FILE* file = std::fopen(segment.path.c_str(), "rb");
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) checksum += block[n - 1];
    std::fclose(file);
  }
  benchmark::DoNotOptimize(checksum);
  const int fd = ::open((space.folder + "/baseline.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::uint64_t left = bytes; left > 0;) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (::write(fd, block.data(), chunk) != static_cast<ssize_t>(chunk)) state.SkipWithError("write failed");
    left -= chunk;
  }
  ::close(fd);
}

void BM_BaselineRaw(benchmark::State& state) {
  for (auto _ : state) ReadAndWrite(state, Prepared().rawBytes);
}

void BM_BaselineDecoded(benchmark::State& state) {
  for (auto _ : state) ReadAndWrite(state, Prepared().decodedBytes);
}

BENCHMARK(BM_ConvertRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertDecoded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineDecoded)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const cvx::bench::BenchBaseFolder folder;
  if (!folder.Made()) return 1;
  Space().folder = folder.Root();
  return cvx::bench::RunWithSummary(argc, argv, "a429_convert", [](const cvx::bench::BenchResults& results) {
    const double raw = results.NsPerIteration("BM_ConvertRaw/real_time");
    const double rawBaseline = results.NsPerIteration("BM_BaselineRaw/real_time");
    const double decoded = results.NsPerIteration("BM_ConvertDecoded/real_time");
    const double decodedBaseline = results.NsPerIteration("BM_BaselineDecoded/real_time");
    cvx::bench::Summary summary;
    summary.ratio = cvx::bench::Ratio(raw, rawBaseline);
    summary.target = 2;
    char extra[160];
    std::snprintf(extra, sizeof extra, "decoded ratio %.3f (target 3); raw %.0f ms, decoded %.0f ms",
                  cvx::bench::Ratio(decoded, decodedBaseline), raw / 1e6, decoded / 1e6);
    summary.extra = extra;
    return summary;
  });
}
