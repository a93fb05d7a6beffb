// The transmit playback's IRIG seek on three sparse 60-minute eASCB segments (288,000 frames each, the first
// behind its 4 MiB header; tools/fixtures/recording_writer.py writes only the frames the open and the seek
// read), to a
// second near the end of the third: OpenFileSet and SeekIrigTime, against a plain pread loop over the
// same frame headers of the same three files.
// Last line: "tx_playback_seek: ratio R (target 1.5)", R the seek's time over the plain loop's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/FixtureScript.h"
#include "engine/ascbd/AscbdFormat.h"
#include "transmit/windows/ASCBTxPlaybackThread.h"
#include "transmit/windows/AscbTxConfigLogic.h"

namespace {

constexpr std::uint64_t kFrames = 288000;
constexpr std::uint64_t kRecordBytes = 0x6200;
constexpr std::uint64_t kFirstRecord = 0x401000;
// Frame 826,080 of the set, 250,080 into the third segment: 10,326 s after the start.
constexpr const char* kStart = "100:02:52:06";
constexpr std::uint64_t kTargetInSegment = 250080;
const std::string kBase = TX_PLAYBACK_SEEK_BASE;

bool MakeRecording() {
  struct stat info {};
  if (::stat(cvx::SegmentPath(kBase, 3).c_str(), &info) == 0) return true;
  const std::string job = kBase + ".json";
  std::ofstream(job) << "{\"base\": \"" << kBase << "\", \"segments\": [288000, 288000, 288000], "
                     << "\"irig\": {\"start\": \"100:00:00:00\"}, "
                     << "\"write\": {\"every\": 100, \"ranges\": [[0, 1], [826000, 826100]]}}\n";
  return cvx::bench::RunFixtureScript("tools/fixtures/recording_writer.py", {"set", job});
}

std::uint64_t Target() { return *cvx::ParseTxIrigStart(kStart); }

void Seek(benchmark::State& state) {
  const std::uint64_t target = Target();
  for (auto _ : state) {
    cvx::ASCBTxPlaybackThread thread;
    if (thread.OpenFileSet(cvx::SegmentPath(kBase, 1)) != 0 || thread.SeekIrigTime(target) != 0) {
      state.SkipWithError("no seek");
      return;
    }
    if (thread.Segment() != 3 || thread.Position() != static_cast<std::int64_t>(kTargetInSegment * kRecordBytes)) {
      state.SkipWithError("the seek stands elsewhere");
      return;
    }
  }
}

// The headers the seek reads, by segment: the first of each, then the third's every 100th up to the first
// past the target, then each one from the last 100th on up to the first past it.
std::array<std::vector<std::uint64_t>, 3> SeekOffsets() {
  std::array<std::vector<std::uint64_t>, 3> offsets;
  offsets[0].push_back(kFirstRecord);
  offsets[1].push_back(0);
  for (std::uint64_t k = 0; k <= kTargetInSegment + 100; k += 100) offsets[2].push_back(k * kRecordBytes);
  for (std::uint64_t k = kTargetInSegment - kTargetInSegment % 100; k <= kTargetInSegment + 1; ++k) {
    offsets[2].push_back(k * kRecordBytes);
  }
  return offsets;
}

void PlainPread(benchmark::State& state) {
  const std::array<std::vector<std::uint64_t>, 3> offsets = SeekOffsets();
  cvx::AscbdFrameHeader header{};
  std::uint64_t keys = 0;
  for (auto _ : state) {
    for (std::uint32_t segment = 0; segment < 3; ++segment) {
      const int fd = ::open(cvx::SegmentPath(kBase, segment + 1).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        state.SkipWithError("no recording");
        return;
      }
      for (const std::uint64_t offset : offsets[segment]) {
        if (::pread(fd, &header, sizeof header, static_cast<off_t>(offset)) != static_cast<ssize_t>(sizeof header)) break;
        keys += cvx::FrameIrig(header);
      }
      ::close(fd);
    }
    benchmark::DoNotOptimize(keys);
  }
  state.counters["headers"] =
      static_cast<double>(offsets[0].size() + offsets[1].size() + offsets[2].size());
}

}  // namespace

int main(int argc, char** argv) {
  if (!MakeRecording()) {
    std::fprintf(stderr, "tx_playback_seek: the recording could not be made\n");
    return 1;
  }
  benchmark::RegisterBenchmark("Seek", Seek)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("PlainPread", PlainPread)->Unit(benchmark::kMicrosecond)->UseRealTime();
  return cvx::bench::RunWithSummary(argc, argv, "tx_playback_seek", [](const cvx::bench::BenchResults& results) {
    cvx::bench::Summary summary;
    summary.target = 1.5;
    const double seek = results.NsPerIteration("Seek/real_time");
    const double plain = results.NsPerIteration("PlainPread/real_time");
    summary.ratio = cvx::bench::Ratio(seek, plain);
    char extra[160];
    std::snprintf(extra, sizeof extra, "seek %.0f us, plain %.0f us over %.0f headers", seek / 1e3, plain / 1e3,
                  results.Counter("PlainPread/real_time", "headers"));
    summary.extra = extra;
    return summary;
  });
}
