// "Add Entire Function" on a function of 7,500 parameters (25 applications x 30 groups x 10 parameters of
// the 300,000-parameter configuration that tests/fixtures/escape_db.py scales): each leaf's selection and
// addition under the mutex, then one grid build. It runs on the function as the operator left it after a
// first Add Entire (its levels filled), and as the operator's first click finds it, collapsed and
// unfilled, where the tree's fillers run their 775 level queries first. Each against the least that gives
// the same rows without the program: for the first click, one query through the SQLite C API on the same
// database that joins the three levels, a std::sort of the rows into the tree's order and a plain fill of
// a vector with the rows the grid shows; for the filled function, whose rows are in memory already, only
// the sort and the fill of the rows as that query gave them. All are timed by the processor time of the
// thread that runs them, so that the other work of a busy machine stays out, all on one processor. Last line: "add_entire: ratio
// R (target 2), first click ratio F (target 2)", R the filled function's time over its floor's, F the
// unfilled one's over the query's floor.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/Processors.h"
#include "bench/support/ScaledEscapeDatabase.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "platform/db/DbConnection.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/DataSourceTreeActions.h"
#include "ui/tree/EscapeDatabase.h"
#include "ui/tree/TreeAdds.h"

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
std::int32_t functionId = 0;
std::size_t added = 0;

void EmptyMap() {
  ClearChannelMap();
  ChannelGrid.Reset(ChannelMap);
}

// The parameters of a function, its three levels joined: what the tree's level queries give together.
const char* const kFunctionParametersQuery =
    "SELECT a.Application_Name, a.ApplicationInstance_Instance, a.ApplicationInstance_Channel, "
    "g.Group_Parameter_Name, m.Name, m.FunctionParameterId, m.Size, m.Description, m.Offset, m.Datatype, m.Units, "
    "m.MinScale, m.MaxScale, m.Resolution, c.BusRate "
    "FROM (SELECT DISTINCT Schedule.BusNumber, Message.ApplicationInstance_Id, Message.ApplicationInstance_Instance, "
    "Message.ApplicationInstance_Channel, Message.Application_Name FROM Schedule INNER JOIN Message "
    "ON Schedule.id = Message.Schedule_id WHERE Schedule.Configuration_id = :cfg AND Message.Function_id = :func) AS a "
    "INNER JOIN ScheduledParameterGroup AS s ON s.ApplicationInstance_id = a.ApplicationInstance_Id "
    "INNER JOIN ConfiguredParameterGroup AS g ON g.id = s.ConfiguredParameterGroup_id AND g.Configuration_id = :cfg "
    "INNER JOIN ConfiguredParameterGroup AS c ON c.Configuration_id = :cfg AND c.Group_Parameter_id = g.Group_Parameter_id "
    "INNER JOIN ScheduledParameterGroupMembers AS m ON m.ConfiguredParameterGroup_id = c.id";

struct ParameterRow {
  std::string application, group, name, description, datatype, units;
  int instance = 0, channel = 0, parameterId = 0, size = 0;
  double offset = 0, minimum = 0, maximum = 0, resolution = 0, rate = 0;
};

struct GridLine {
  std::uint32_t channel = 0;
  std::string name, datatype, units;
};

std::string Text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// The rows the query gives, in its order; false when it failed.
bool ReadFunctionParameters(sqlite3* db, std::vector<ParameterRow>& rows) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, kFunctionParametersQuery, -1, &statement, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":cfg"), 1);
  sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":func"), functionId);
  rows.clear();
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    ParameterRow& row = rows.emplace_back();
    row.application = Text(statement, 0);
    row.instance = sqlite3_column_int(statement, 1);
    row.channel = sqlite3_column_int(statement, 2);
    row.group = Text(statement, 3);
    row.name = Text(statement, 4);
    row.parameterId = sqlite3_column_int(statement, 5);
    row.size = sqlite3_column_int(statement, 6);
    row.description = Text(statement, 7);
    row.offset = sqlite3_column_double(statement, 8);
    row.datatype = Text(statement, 9);
    row.units = Text(statement, 10);
    row.minimum = sqlite3_column_double(statement, 11);
    row.maximum = sqlite3_column_double(statement, 12);
    row.resolution = sqlite3_column_double(statement, 13);
    row.rate = sqlite3_column_double(statement, 14);
  }
  sqlite3_finalize(statement);
  return step == SQLITE_DONE;
}

// The rows into the tree's order and the grid's lines from them; the lines shown.
std::size_t SortAndFill(std::vector<ParameterRow>& rows, std::vector<GridLine>& grid) {
  std::sort(rows.begin(), rows.end(), [](const ParameterRow& a, const ParameterRow& b) {
    return std::tie(a.application, a.group, a.name) < std::tie(b.application, b.group, b.name);
  });
  grid.clear();
  for (const ParameterRow& row : rows) {
    grid.push_back({static_cast<std::uint32_t>(grid.size()), std::to_string(row.instance) + ", " + row.name,
                    row.datatype, row.units});
  }
  return grid.size();
}

bool PrepareAll() {
  if (!bench::MakeScaledEscapeDatabase(ADD_ENTIRE_DATABASE) || !OpenEscapeDatabase(ADD_ENTIRE_DATABASE)) return false;
  BuildDataSourceRoots();
  if (!AddAscbdFunctionNodes(1)) return false;
  const NodeHandle root = DataSourceNodes.Root(DataSourceRoot::AscbD);
  function = DataSourceNodes.Child(root, DataSourceNodes.ChildCount(root) / 2);
  functionId = NodeDataOf<FunctionNodeData>(DataSourceNodes, function)->FunctionId;
  QuietView view;
  AddEntireClick(function, view);
  added = static_cast<std::size_t>(ChannelMap.Count());
  return added == 7500;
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

// The floor must show what the command adds, or it measures something else.
void CheckFloorRows(benchmark::State& state, std::size_t shown) {
  if (shown != added) state.SkipWithError("the floor's query gives other rows than the command adds");
  state.counters["rows"] = static_cast<double>(shown);
}

// The first click's floor, on the tree's own connection: the same copy of the database, with the same
// indexes.
void QueryFloor(benchmark::State& state) {
  const std::shared_ptr<const DbConnection> connection = EscapeDatabaseConnection();
  std::vector<ParameterRow> rows;
  std::vector<GridLine> grid;
  std::size_t shown = 0;
  for (auto _ : state) {
    shown = ReadFunctionParameters(connection->Handle(), rows) ? SortAndFill(rows, grid) : 0;
  }
  CheckFloorRows(state, shown);
}

// The filled function's floor: its levels are in memory, so only the rows already read, in the query's
// order, are sorted and filled in.
void SortFloor(benchmark::State& state) {
  std::vector<ParameterRow> read;
  if (!ReadFunctionParameters(EscapeDatabaseConnection()->Handle(), read)) {
    state.SkipWithError("the floor's query failed");
    return;
  }
  std::vector<ParameterRow> rows;
  std::vector<GridLine> grid;
  std::size_t shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rows = read;
    state.ResumeTiming();
    shown = SortAndFill(rows, grid);
  }
  CheckFloorRows(state, shown);
}

}  // namespace

int main(int argc, char** argv) {
  if (!PrepareAll()) {
    std::fprintf(stderr, "add_entire: the scaled ESCAPE database could not be made, opened or added\n");
    return 1;
  }
  // All four on one processor: on a virtual machine the processors' speeds drift apart, and a side and its
  // floor on two of them would compare the processors.
  const std::vector<int> processors = bench::AllowedProcessors();
  if (processors.empty()) return 1;
  const bench::OnOneProcessor pinned(processors.front());
  // The filled function first, as the first Add Entire left it, and its floor: the unfilled runs empty and
  // refill the function hundreds of times, which scatters its nodes over the heap and slows what follows
  // them (the filled command twice, its floor by half) in a way no operator's single first click does.
  benchmark::RegisterBenchmark("AddEntireFilled", AddEntireFilled)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SortFloor", SortFloor)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("AddEntireUnfilled", AddEntireUnfilled)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("QueryFloor", QueryFloor)->Unit(benchmark::kMillisecond);
  return bench::RunWithSummary(argc, argv, "add_entire", [](const bench::BenchResults& results) {
    bench::Summary summary;
    summary.target = 2;
    const double queryFloor = results.CpuNsPerIteration("QueryFloor");
    const double sortFloor = results.CpuNsPerIteration("SortFloor");
    const double unfilled = results.CpuNsPerIteration("AddEntireUnfilled");
    const double filled = results.CpuNsPerIteration("AddEntireFilled");
    summary.ratio = bench::Ratio(filled, sortFloor);
    char extra[240];
    std::snprintf(extra, sizeof extra,
                  "first click ratio %.3f (target 2); filled %.1f ms (floor, sort and fill %.1f ms), first click "
                  "(its level queries first) %.1f ms (floor, query, sort and fill %.1f ms)",
                  bench::Ratio(unfilled, queryFloor), filled / 1e6, sortFloor / 1e6, unfilled / 1e6,
                  queryFloor / 1e6);
    summary.extra = extra;
    return summary;
  });
}
