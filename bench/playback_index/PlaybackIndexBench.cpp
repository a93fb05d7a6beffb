// The playback position table of a generated recording of about 1 GB: 40,000 eASCB frames in three legacy
// segments, the first behind its 4 MiB header (tools/fixtures/recording_writer.py, sparse). The strict
// build, which reads every 80th frame header, against a plain pread loop over the same 32-byte headers
// into an array; the interpolated build beside them, and the bytes each reads.
// Last line: "playback_index: ratio R (target 1.5)", R the strict build's time over the plain loop's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/support/BenchSummary.h"
#include "bench/support/FixtureScript.h"
#include "engine/LastSettings.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "rxsetup/PlaybackPreparation.h"
#include "ui/MainFormAccess.h"

namespace {

// The distance from one record's start to the next, 25,088 bytes; the 40,000 frames take
// 1,003,520,000 bytes, the 1 GB of the recording.
constexpr std::uint64_t kRecordBytes = 0x6200;
// The plain loop's step. It has to equal the strict build's own, or the two would read different
// numbers of headers and the ratio would mean nothing.
constexpr std::uint64_t kFramesPerEntry = 80;
// Eight 32-bit words, the size of the array PlainPread reads into; the two change together.
constexpr std::size_t kHeaderBytes = 32;
const std::string kBase = PLAYBACK_INDEX_BASE;

// The table build needs only the track bar of the main window.
class NoWindow final : public cvx::MainFormAccess {
 public:
  QWidget* Widget() override { return nullptr; }
  bool IsCreateDone() const override { return true; }
  void RepaintVisibleGridRows() override {}
  void StopAcquisitionThreads() override {}
  void StartPlayBtnClick() override {}
  bool PlaybackGoButtonClick() override { return false; }
  void SetPlaybackTrackBar(int, int) override {}
  void SetDisplayFontSize(int) override {}
  void SetModeIndicatorCaption(const std::string&) override {}
  void HideFrameAdvanceControls() override {}
  cvx::MapLoadResult ReloadMapIntoGrid() override { return {}; }
};
NoWindow window;

// Looks only for the third segment and takes the recording as made when it is there, so files from
// an earlier run are reused. After a change to the segment sizes below, the old files have to be
// deleted for it to take effect.
bool MakeRecording() {
  struct stat info {};
  if (::stat(cvx::SegmentPath(kBase, 3).c_str(), &info) == 0) return true;
  const std::string job = kBase + ".json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the job
  // file before the script opens it.
  std::ofstream(job) << "{\"base\": \"" << kBase << "\", \"segments\": [13334, 13333, 13333]}\n";
  return cvx::bench::RunFixtureScript("tools/fixtures/recording_writer.py", {"set", job});
}

// Bytes this process has read through read(2) and pread(2) so far.
std::uint64_t BytesReadSoFar() {
  // Reading this file counts as reading too, so the difference of two calls includes the first
  // call's own few bytes, spread over the iterations. Where the file cannot be read both calls
  // give 0, and so does the difference.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

void Build(benchmark::State& state, bool strict) {
  // Set outside the timed loop; the flag is all that differs between the two builds.
  cvx::LastSettings.StrictParse = strict ? 1 : 0;
  const std::uint64_t before = BytesReadSoFar();
  for (auto _ : state) {
    if (cvx::BuildPlaybackPositionTable(cvx::SegmentPath(kBase, 1), window) != 0) {
      state.SkipWithError("no table");
      return;
    }
  }
  state.counters["entries"] = cvx::PlaybackPositions.Count();
  // After the loop iterations() is the number of builds run, so this is the bytes of one build.
  state.counters["bytes"] = static_cast<double>(BytesReadSoFar() - before) / static_cast<double>(state.iterations());
}

void StrictBuild(benchmark::State& state) { Build(state, true); }
void InterpolatedBuild(benchmark::State& state) { Build(state, false); }

// The same headers read one by one with pread into an array of entries, nothing else done.
void PlainPread(benchmark::State& state) {
  static std::array<cvx::PlaybackPositionEntry, cvx::kPlaybackPositionCapacity> entries;
  std::uint32_t count = 0;
  const std::uint64_t before = BytesReadSoFar();
  for (auto _ : state) {
    // Each iteration fills the array again from its start; without this the entries would run on
    // past its end.
    count = 0;
    for (std::uint32_t segment = 1; segment <= 3; ++segment) {
      const int fd = ::open(cvx::SegmentPath(kBase, segment).c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info {};
      if (fd < 0 || ::fstat(fd, &info) != 0) {
        state.SkipWithError("no recording");
        return;
      }
      // Only the first segment has the header in front; the later ones begin with a record at
      // offset 0.
      const std::uint64_t start = segment == 1 ? cvx::FirstRecordOffset(false) : 0;
      const std::uint64_t frames = (static_cast<std::uint64_t>(info.st_size) - start) / kRecordBytes;
      // The step starts again at 0 in each segment: 13,334 frames give k = 0, 80, ... 13,280,
      // which is 167 entries, and 13,333 give 167 as well, 501 in all.
      for (std::uint64_t k = 0; k < frames; k += kFramesPerEntry) {
        std::uint32_t words[8];
        const std::uint64_t offset = start + k * kRecordBytes;
        if (::pread(fd, words, kHeaderBytes, static_cast<off_t>(offset)) != static_cast<ssize_t>(kHeaderBytes)) break;
        // Each value lies in the low halves of two words, the low part first: words[4] = 0x5678
        // and words[5] = 0x1234 give 0x12345678.
        entries[count++] = {(words[5] & 0xFFFF) << 16 | (words[4] & 0xFFFF), (words[7] & 0xFFFF) << 16 | (words[6] & 0xFFFF),
                            offset, segment, words[0]};
      }
      ::close(fd);
    }
    // Keeps the compiler from dropping the stores to an array nobody reads.
    benchmark::DoNotOptimize(entries.data());
  }
  state.counters["entries"] = count;
  state.counters["bytes"] = static_cast<double>(BytesReadSoFar() - before) / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  cvx::LastSettings = cvx::DefaultLastSettings();
  // The settings are in place before the recording is opened below.
  cvx::LastSettings.AcquisitionMode = cvx::kModeAscbDPlayback;
  cvx::LastSettings.UseRecordedRegistry = 0;
  cvx::LastSettings.LegacyZebExtensionMode = 1;
  if (!MakeRecording() || cvx::OpenRecordingForPlayback(cvx::SegmentPath(kBase, 1)) != 0) {
    std::fprintf(stderr, "playback_index: the recording could not be made or opened\n");
    return 1;
  }
  // The timed code does not need this handle: the builds are given the path, and PlainPread opens
  // the segments itself.
  cvx::PlaybackFileHandle.Close();
  // UseRealTime measures elapsed time, so waiting for the disk counts, and adds "/real_time" to
  // the name, which the lookups below must spell the same way.
  benchmark::RegisterBenchmark("StrictBuild", StrictBuild)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("PlainPread", PlainPread)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("InterpolatedBuild", InterpolatedBuild)->Unit(benchmark::kMicrosecond)->UseRealTime();
  return cvx::bench::RunWithSummary(argc, argv, "playback_index", [](const cvx::bench::BenchResults& results) {
    cvx::bench::Summary summary;
    summary.target = 1.5;
    const double strict = results.NsPerIteration("StrictBuild/real_time");
    const double plain = results.NsPerIteration("PlainPread/real_time");
    const double interpolated = results.NsPerIteration("InterpolatedBuild/real_time");
    summary.ratio = cvx::bench::Ratio(strict, plain);
    char extra[256];
    std::snprintf(extra, sizeof extra,
                  "strict %.0f us and %.0f bytes, plain %.0f us and %.0f bytes, interpolated %.0f us and %.0f bytes",
                  strict / 1e3, results.Counter("StrictBuild/real_time", "bytes"), plain / 1e3,
                  results.Counter("PlainPread/real_time", "bytes"), interpolated / 1e3,
                  results.Counter("InterpolatedBuild/real_time", "bytes"));
    summary.extra = extra;
    return summary;
  });
}
