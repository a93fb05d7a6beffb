// Each level's expansion of the data-source tree on a configuration of 300,000 parameters (40 functions x
// 25 applications x 30 groups x 10 parameters, made by tests/fixtures/escape_db.py): the filler's query,
// nodes and texts, against one plain SQLite query of the same rows on the same in-memory database.
// Last line: "escape_tree: ratio R (target 2)", R the slowest level's ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "bench/support/BenchSummary.h"
#include "bench/support/ScaledEscapeDatabase.h"
#include "platform/db/DbConnection.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/EscapeDatabase.h"

namespace {

using cvx::DataSourceNodes;
using cvx::NodeHandle;

// The nodes each level's case expands: the root, then the middle node of each level.
struct Levels {
  NodeHandle function = 0;
  NodeHandle application = 0;
  NodeHandle group = 0;
  std::int32_t functionId = 0;
  std::int32_t applicationInstanceId = 0;
  std::int32_t groupParameterId = 0;
};
Levels levels;

NodeHandle Middle(NodeHandle parent) { return DataSourceNodes.Child(parent, DataSourceNodes.ChildCount(parent) / 2); }

bool Prepare() {
  if (!cvx::bench::MakeScaledEscapeDatabase(ESCAPE_TREE_DATABASE) || !cvx::OpenEscapeDatabase(ESCAPE_TREE_DATABASE)) {
    return false;
  }
  cvx::BuildDataSourceRoots();
  if (!cvx::AddAscbdFunctionNodes(1)) return false;
  levels.function = Middle(DataSourceNodes.Root(cvx::DataSourceRoot::AscbD));
  if (cvx::AddAscbdApplicationNodes(levels.function) != 0) return false;
  levels.application = Middle(levels.function);
  if (cvx::AddAscbdGroupNodes(levels.application) != 0) return false;
  levels.group = Middle(levels.application);
  levels.functionId = cvx::NodeDataOf<cvx::FunctionNodeData>(DataSourceNodes, levels.function)->FunctionId;
  levels.applicationInstanceId =
      cvx::NodeDataOf<cvx::DataSourceApplication>(DataSourceNodes, levels.application)->ApplicationInstance_Id;
  levels.groupParameterId = cvx::NodeDataOf<cvx::GroupNodeData>(DataSourceNodes, levels.group)->GroupParameterId;
  return true;
}

// The filler on a node made unfilled again outside the timing.
template <int (*Filler)(NodeHandle)>
void Expand(benchmark::State& state, NodeHandle node) {
  int children = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DataSourceNodes.DeleteChildren(node);
    DataSourceNodes.AddTempChild(node);
    state.ResumeTiming();
    if (Filler(node) != 0) {
      state.SkipWithError("the expansion was refused");
      return;
    }
    children = DataSourceNodes.ChildCount(node);
  }
  state.counters["rows"] = children;
}

void ExpandFunctions(benchmark::State& state) {
  int children = 0;
  for (auto _ : state) {
    if (!cvx::AddAscbdFunctionNodes(1)) {
      state.SkipWithError("the functions query failed");
      return;
    }
    children = DataSourceNodes.ChildCount(DataSourceNodes.Root(cvx::DataSourceRoot::AscbD));
  }
  state.counters["rows"] = children;
}
void ExpandApplications(benchmark::State& state) { Expand<cvx::AddAscbdApplicationNodes>(state, levels.function); }
void ExpandGroups(benchmark::State& state) { Expand<cvx::AddAscbdGroupNodes>(state, levels.application); }
void ExpandParameters(benchmark::State& state) { Expand<cvx::AddAscbdParameterNodes>(state, levels.group); }

// The same SQL with the same values, every column of every row read, nothing kept.
void PlainQuery(benchmark::State& state, const std::string& sql, std::initializer_list<std::pair<const char*, int>> values) {
  sqlite3* db = cvx::EscapeDatabaseConnection()->Handle();
  int rows = 0;
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(db));
      return;
    }
    for (const auto& [name, value] : values) {
      sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, name), value);
    }
    std::size_t bytes = 0;
    rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const unsigned char* text = sqlite3_column_text(statement, c);
        bytes += text != nullptr ? static_cast<std::size_t>(sqlite3_column_bytes(statement, c)) : 0;
      }
      ++rows;
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["rows"] = rows;
}

void PlainFunctions(benchmark::State& state) { PlainQuery(state, cvx::kEscFuncQry, {{":cfg_id", 1}}); }
void PlainApplications(benchmark::State& state) {
  PlainQuery(state, cvx::kEscAppQry, {{":cfg_id", 1}, {":func_id", levels.functionId}});
}
void PlainGroups(benchmark::State& state) {
  PlainQuery(state, cvx::kEscPGQry, {{":app_inst_id", levels.applicationInstanceId}, {":cfg_id", 1}});
}
void PlainParameters(benchmark::State& state) {
  PlainQuery(state, cvx::kEscPQry, {{":cfg_id", 1}, {":param_grp_id", levels.groupParameterId}});
}

const char* const kLevels[] = {"Functions", "Applications", "Groups", "Parameters"};

}  // namespace

int main(int argc, char** argv) {
  if (!Prepare()) {
    std::fprintf(stderr, "escape_tree: the scaled ESCAPE database could not be made or opened\n");
    return 1;
  }
  // Deepest level first: each case deletes what lies below its node, the node of the case after it not.
  benchmark::RegisterBenchmark("ExpandParameters", ExpandParameters)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("PlainParameters", PlainParameters)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("ExpandGroups", ExpandGroups)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("PlainGroups", PlainGroups)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("ExpandApplications", ExpandApplications)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("PlainApplications", PlainApplications)->Unit(benchmark::kMicrosecond)->UseRealTime();
  // Last: it rebuilds the functions, and with them every node the other cases expand.
  benchmark::RegisterBenchmark("ExpandFunctions", ExpandFunctions)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("PlainFunctions", PlainFunctions)->Unit(benchmark::kMicrosecond)->UseRealTime();
  return cvx::bench::RunWithSummary(argc, argv, "escape_tree", [](const cvx::bench::BenchResults& results) {
    cvx::bench::Summary summary;
    summary.target = 2;
    for (const char* level : kLevels) {
      const double ours = results.NsPerIteration(std::string("Expand") + level + "/real_time");
      const double plain = results.NsPerIteration(std::string("Plain") + level + "/real_time");
      const double ratio = cvx::bench::Ratio(ours, plain);
      if (ratio > summary.ratio) summary.ratio = ratio;
      char part[96];
      std::snprintf(part, sizeof part, "%s%s %.2f (%.0f us vs %.0f us)", summary.extra.empty() ? "" : ", ", level,
                    ratio, ours / 1e3, plain / 1e3);
      summary.extra += part;
    }
    return summary;
  });
}
