// The channel map at 1,024, 4,096 and 16,384 entries: ASCB-D parameters added one by one as the main
// window's "Add Entire Function" does (addition, sort, name-column refresh for each, one grid build at the
// end); sorting a shuffled map and building its rows; saving and loading the MAP file. The summary ratio is
// the 16,384 additions over a floor that puts the same 16,384 entries, their fields filled alike, one by
// one into a plain vector kept sorted by channel number, each the quickest of 15 taken in turn. The time per added entry at 16,384 over that at
// 1,024 follows it: about log2(16384) / log2(1024) = 1.4 for n log n.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/InTurns.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "engine/channels/MapFile.h"
#include "platform/ByteRecord.h"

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

// The floor: each parameter's entry filled from its texts and keys, and placed after the entries of lower
// or equal channel number in a vector kept sorted.
void AddAllToPlainVector(const std::vector<AscbdParameterToAdd>& parameters, std::vector<ChannelMapEntry>& entries) {
  entries = {};
  std::uint32_t channel = 0;
  for (const AscbdParameterToAdd& p : parameters) {
    ChannelMapEntry entry{};
    SetFixedText(entry.Name, p.Name);
    SetFixedText(entry.Description, p.Description);
    SetFixedText(entry.DataType, p.DataType);
    SetFixedText(entry.Units, p.Units);
    SetFixedText(entry.Group, p.GroupText);
    SetFixedText(entry.FullName, p.PathText);
    entry.SourceSize = p.Size;
    entry.Key[0] = p.FunctionId;
    entry.Key[1] = static_cast<std::int32_t>(p.Instance);
    entry.Key[2] = p.Channel;
    entry.Key[3] = p.FunctionParameterId;
    entry.SizeInWords = p.Words;
    entry.ChannelNumber = ++channel;
    const auto place = std::upper_bound(entries.begin(), entries.end(), entry, [](const auto& a, const auto& b) {
      return a.ChannelNumber < b.ChannelNumber;
    });
    entries.insert(place, entry);
  }
  benchmark::DoNotOptimize(entries.data());
}

// The 16,384 additions and the floor's in turns, the quickest of each, so that another program's load on
// the machine weighs on both alike and on neither's best.
void BM_AddAgainstPlainVector(benchmark::State& state) {
  const std::vector<AscbdParameterToAdd> parameters = Parameters(kSizes[2]);
  std::vector<ChannelMapEntry> entries;
  double added = 1e18, plain = 1e18;
  for (auto _ : state) {
    EmptyMap();
    added = std::min(added, bench::SliceNsPerRun(1, [&] { AddAll(parameters); }) / 1e6);
    plain = std::min(plain, bench::SliceNsPerRun(1, [&] { AddAllToPlainVector(parameters, entries); }) / 1e6);
  }
  if (ChannelMap.Count() != kSizes[2]) state.SkipWithError("not every parameter was added");
  state.counters["added_ms"] = added;
  state.counters["plain_ms"] = plain;
}
BENCHMARK(BM_AddAgainstPlainVector)->Iterations(15)->Unit(benchmark::kMillisecond);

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
    const std::string against = "BM_AddAgainstPlainVector/iterations:15";
    const double added = results.Counter(against, "added_ms");
    const double plain = results.Counter(against, "plain_ms");
    char head[200];
    std::snprintf(head, sizeof head,
                  "16,384 added %.2f ms, plain sorted vector %.2f ms; scaling 16384 over 1024 %.3f (about 1.4); ",
                  added, plain, bench::Ratio(large, small));
    std::string extra = head + Figures(results, "BM_AddAscbdOneByOne");
    for (const char* name : {"BM_SortShuffledAndBuild", "BM_SaveMap", "BM_LoadMap"}) extra += "; " + Figures(results, name);
    return bench::Summary{bench::Ratio(added, plain), 2, extra};
  });
  std::filesystem::remove_all(std::filesystem::path(MapPath()).parent_path());
  return result;
}
