// The project's CRC-32 over 64 KiB blocks against the system's compression library's crc32 over the same
// bytes, which must give the same values. The decoders call the project's CRC on both sides of their own
// ratios, so only a floor from outside shows the CRC getting slower. The ratio is the project's time over
// the library's, each the best of 200 slices over the 16 blocks taken in turn.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/InTurns.h"
#include "engine/Crc32.h"

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kBlocks = 16;

const std::vector<std::uint8_t>& Bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kBlockBytes * kBlocks);
    std::mt19937 random(55);
    for (std::uint8_t& byte : b) byte = static_cast<std::uint8_t>(random());
    return b;
  }();
  return bytes;
}

std::uint32_t ProjectCrc(const std::uint8_t* block) {
  std::uint32_t reg = 0;
  cvx::Crc32Accumulate(block, kBlockBytes, reg);
  return reg;
}

std::uint32_t LibraryCrc(const std::uint8_t* block) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), block, static_cast<uInt>(kBlockBytes)));
}

bool SameValues() {
  for (std::size_t b = 0; b < kBlocks; ++b) {
    const std::uint8_t* block = Bytes().data() + b * kBlockBytes;
    if (ProjectCrc(block) != LibraryCrc(block)) return false;
  }
  return true;
}

// The 16 blocks, one after the other.
template <typename Crc>
void AllBlocks(Crc crc) {
  std::uint32_t sum = 0;
  for (std::size_t b = 0; b < kBlocks; ++b) sum ^= crc(Bytes().data() + b * kBlockBytes);
  benchmark::DoNotOptimize(sum);
}

void BM_ProjectAgainstLibrary(benchmark::State& state) {
  const auto [project, library] =
      cvx::bench::QuickestInTurns(state, 1, [] { AllBlocks(ProjectCrc); }, [] { AllBlocks(LibraryCrc); });
  state.counters["project_ns"] = project / kBlocks;
  state.counters["library_ns"] = library / kBlocks;
}
BENCHMARK(BM_ProjectAgainstLibrary)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!SameValues()) {
    std::fprintf(stderr, "crc32: the project's CRC-32 and the library's differ\n");
    return 1;
  }
  return cvx::bench::RunWithSummary(argc, argv, "crc32", [](const cvx::bench::BenchResults& results) {
    const std::string name = "BM_ProjectAgainstLibrary/iterations:200";
    const double project = results.Counter(name, "project_ns");
    const double library = results.Counter(name, "library_ns");
    const auto gbPerSecond = [](double ns) { return ns > 0 ? kBlockBytes / ns : 0; };
    char extra[160];
    std::snprintf(extra, sizeof extra, "project %.2f GB/s (%.1f us a 64 KiB block), library %.2f GB/s (%.1f us)",
                  gbPerSecond(project), project / 1e3, gbPerSecond(library), library / 1e3);
    return cvx::bench::Summary{cvx::bench::Ratio(project, library), 0.5, extra};
  });
}
