// "Add Entire Function" on a function of 7,500 parameters (25 applications x 30 groups x 10 parameters of
// the 300,000-parameter configuration that tests/fixtures/escape_db.py scales): each leaf's selection and
// addition under the mutex, then one grid build. Against it, the engine's additions of the same 7,500
// parameters made ready beforehand, one sort and one build. The command runs on the function as the
// operator left it after a first Add Entire (its levels filled), and also on the function collapsed and
// unfilled again, where the tree's fillers run their 775 level queries first (escape_tree times those).
// Last line: "add_entire: ratio R (target 2)", R the filled function's time over the engine's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/ScaledEscapeDatabase.h"
#include "engine/ChannelGrid.h"
#include "engine/Channelmap.h"
#include "ui/DataSourceTree.h"
#include "ui/DataSourceTreeActions.h"
#include "ui/EscapeDatabase.h"
#include "ui/TreeAdds.h"

namespace {

using namespace cvx;

class QuietView final : public MapEditView {
 public:
  void ShowChannelGrid() override {}
  int VisibleGridRows() const override { return 40; }
  void SetGridTopRow(int) override {}
  GridSelection SelectedGridRows() const override { return {}; }
  void SelectGridRows(GridSelection) override {}
  bool IsTreeNodeExpanded(NodeHandle) const override { return false; }
  void SetSelectedParameter(const AscbdSelection&) override {}
};

NodeHandle function = 0;
std::vector<AscbdParameterToAdd> prepared;

void EmptyMap() {
  ClearChannelMap();
  ChannelGrid.Reset(ChannelMap);
}

// What the engine is given for each leaf below the function, once its levels are filled.
void Prepare(NodeHandle node, std::string& source) {
  const DataSourceNode* found = DataSourceNodes.Find(node);
  if (found->level == 2) {
    const auto* application = NodeDataOf<DataSourceApplication>(DataSourceNodes, node);
    if (!GetParameterSourceText(application->ApplicationInstance_Id, source)) source = "[??]";
  }
  if (!DataSourceNodes.IsParameterLeaf(node)) {
    for (int i = 0; i < DataSourceNodes.ChildCount(node); ++i) Prepare(DataSourceNodes.Child(node, i), source);
    return;
  }
  const std::optional<AscbdSelection> selection = SelectAscbdLeaf(node);
  if (!selection) return;
  prepared.push_back(AscbdParameterOf(*selection, source));
}

bool PrepareAll() {
  if (!bench::MakeScaledEscapeDatabase(ADD_ENTIRE_DATABASE) || !OpenEscapeDatabase(ADD_ENTIRE_DATABASE)) return false;
  BuildDataSourceRoots();
  if (!AddAscbdFunctionNodes(1)) return false;
  const NodeHandle root = DataSourceNodes.Root(DataSourceRoot::AscbD);
  function = DataSourceNodes.Child(root, DataSourceNodes.ChildCount(root) / 2);
  QuietView view;
  AddEntireClick(function, view);
  std::string source;
  Prepare(function, source);
  return ChannelMap.Count() == 7500 && prepared.size() == 7500;
}

void AddEntireUnfilled(benchmark::State& state) {
  QuietView view;
  for (auto _ : state) {
    state.PauseTiming();
    EmptyMap();
    DataSourceNodes.DeleteChildren(function);
    DataSourceNodes.AddTempChild(function);
    state.ResumeTiming();
    AddEntireClick(function, view);
  }
  state.counters["entries"] = ChannelMap.Count();
}

void AddEntireFilled(benchmark::State& state) {
  QuietView view;
  for (auto _ : state) {
    state.PauseTiming();
    EmptyMap();
    state.ResumeTiming();
    AddEntireClick(function, view);
  }
  state.counters["entries"] = ChannelMap.Count();
}

void EngineAdds(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    EmptyMap();
    state.ResumeTiming();
    for (const AscbdParameterToAdd& parameter : prepared) AddAscbdParameterToMap(parameter, parameter.Words);
    SortChannelMap();
    BuildChannelGrid();
  }
  state.counters["entries"] = ChannelMap.Count();
}

}  // namespace

int main(int argc, char** argv) {
  if (!PrepareAll()) {
    std::fprintf(stderr, "add_entire: the scaled ESCAPE database could not be made, opened or added\n");
    return 1;
  }
  benchmark::RegisterBenchmark("AddEntireUnfilled", AddEntireUnfilled)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("AddEntireFilled", AddEntireFilled)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("EngineAdds", EngineAdds)->Unit(benchmark::kMillisecond)->UseRealTime();
  return bench::RunWithSummary(argc, argv, "add_entire", [](const bench::BenchResults& results) {
    bench::Summary summary;
    summary.target = 2;
    const double engine = results.NsPerIteration("EngineAdds/real_time");
    const double unfilled = results.NsPerIteration("AddEntireUnfilled/real_time");
    const double filled = results.NsPerIteration("AddEntireFilled/real_time");
    summary.ratio = bench::Ratio(filled, engine);
    char extra[160];
    std::snprintf(extra, sizeof extra, "filled %.1f ms, engine %.1f ms; unfilled with its level queries %.1f ms",
                  filled / 1e6, engine / 1e6, unfilled / 1e6);
    summary.extra = extra;
    return summary;
  });
}
