// The channel map at 1,024, 4,096 and 16,384 entries: ASCB-D parameters added one by one as the main
// window's "Add Entire Function" does (addition, sort, name-column refresh for each, one grid build at the
// end); sorting a shuffled map and building its rows; saving and loading the MAP file. The summary ratio is
// the time per added entry at 16,384 over that at 1,024: about log2(16384) / log2(1024) = 1.4 for n log n.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "engine/ChannelGrid.h"
#include "engine/Channelmap.h"
#include "engine/MapEditState.h"
#include "engine/MapFile.h"

namespace {

using namespace cvx;

constexpr std::int64_t kSizes[] = {1024, 4096, 16384};

AscbdParameterToAdd Parameter(std::int32_t id) {
  AscbdParameterToAdd p;
  p.Size = 32;
  p.Name = "PARAMETER_" + std::to_string(id);
  p.Description = "A parameter of the benchmark's function";
  p.DataType = "Float";
  p.Units = "ft";
  p.Words = 1;
  p.PathText = "FUNCTION\\APPLICATION\\GROUP\\" + p.Name;
  p.FunctionId = 7;
  p.Instance = 1;
  p.Channel = 1;
  p.FunctionParameterId = id;
  p.GroupText = "GROUP";
  return p;
}

std::vector<AscbdParameterToAdd> Parameters(std::int64_t n) {
  std::vector<AscbdParameterToAdd> parameters;
  for (std::int32_t i = 0; i < n; ++i) parameters.push_back(Parameter(i));
  return parameters;
}

void EmptyMap() {
  ClearChannelMap();
  ChannelGrid.Reset(ChannelMap);
}

void AddAll(const std::vector<AscbdParameterToAdd>& parameters) {
  for (const AscbdParameterToAdd& parameter : parameters) {
    AddAscbdParameterToMap(parameter, 1);
    SortChannelMap();
    RefreshChannelNameColumn();
  }
  BuildChannelGrid();
}

void BM_AddAscbdOneByOne(benchmark::State& state) {
  const std::vector<AscbdParameterToAdd> parameters = Parameters(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    EmptyMap();
    state.ResumeTiming();
    AddAll(parameters);
  }
  if (ChannelMap.Count() != state.range(0)) state.SkipWithError("not every parameter was added");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddAscbdOneByOne)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);

void BM_SortShuffledAndBuild(benchmark::State& state) {
  EmptyMap();
  AddAll(Parameters(state.range(0)));
  std::vector<std::uint32_t> channels(static_cast<std::size_t>(state.range(0)));
  std::iota(channels.begin(), channels.end(), 0u);
  std::mt19937 random(1);
  for (auto _ : state) {
    state.PauseTiming();
    std::shuffle(channels.begin(), channels.end(), random);
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) ChannelMap.EditEntry(i).ChannelNumber = channels[i];
    state.ResumeTiming();
    SortChannelMap();
    BuildChannelGrid();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortShuffledAndBuild)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);

std::string MapPath() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/channel_map_bench.XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return folder + "/bench.map";
}

void BM_SaveMap(benchmark::State& state) {
  EmptyMap();
  AddAll(Parameters(state.range(0)));
  MapEditing.CurrentMapFileName = MapPath();
  for (auto _ : state) {
    if (!SaveMapFile()) state.SkipWithError("the MAP file was not written");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveMap)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);

void BM_LoadMap(benchmark::State& state) {
  EmptyMap();
  AddAll(Parameters(state.range(0)));
  MapEditing.CurrentMapFileName = MapPath();
  SaveMapFile();
  for (auto _ : state) {
    if (!LoadMapFile()) state.SkipWithError("the MAP file was not loaded");
    SortChannelMap();
    BuildChannelGrid();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadMap)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);

std::string Figures(const bench::BenchResults& results, const std::string& name) {
  std::string text = name + " ms";
  for (const std::int64_t n : kSizes) {
    char figure[48];
    std::snprintf(figure, sizeof figure, " %.2f@%lld", results.NsPerIteration(name + "/" + std::to_string(n)) / 1e6,
                  static_cast<long long>(n));
    text += figure;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::RunWithSummary(argc, argv, "channel_map", [](const bench::BenchResults& results) {
    const double small = results.NsPerIteration("BM_AddAscbdOneByOne/1024") / 1024;
    const double large = results.NsPerIteration("BM_AddAscbdOneByOne/16384") / 16384;
    std::string extra = Figures(results, "BM_AddAscbdOneByOne");
    for (const char* name : {"BM_SortShuffledAndBuild", "BM_SaveMap", "BM_LoadMap"}) extra += "; " + Figures(results, name);
    return bench::Summary{bench::Ratio(large, small), 1.4, extra};
  });
  std::filesystem::remove_all(std::filesystem::path(MapPath()).parent_path());
  return result;
}
