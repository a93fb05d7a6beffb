// The parameter search's whole walk on a configuration of 300,000 parameters (40 functions x 25
// applications x 30 groups x 10 parameters, made by tests/fixtures/escape_db.py), its tree holding only
// the function nodes as a configuration's choice leaves it: one filler query per function, application
// and group (31,040), every node, path and match, and a result row for each of the 9,000 hits. Against
// it, one plain SQLite query of the same 300,000 rows in the same order on the same in-memory database,
// with the same paths, matches and hit rows. Last line: "escape_search: ratio R (target 4)".

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/ScaledEscapeDatabase.h"
#include "engine/TextUtil.h"
#include "platform/db/DbConnection.h"
#include "ui/search/AscbParameterSearch.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/EscapeDatabase.h"

namespace {

using namespace cvx;

// Group 7's parameters 1 to 9 of every application.
constexpr const char* kTyped = "PARAM_07_00";

// The walk's four levels in one join, in the fillers' orders; CROSS JOIN keeps the tables in this order,
// which follows the indexes the database's connection makes.
const char* const kJoinedQuery =
    "SELECT Function.Name AS FunctionName, Function.id AS FunctionId, Message.Application_Name,\n"
    " Message.ApplicationInstance_Instance, Message.ApplicationInstance_Channel, Groups.Group_Parameter_Name,\n"
    " ScheduledParameterGroupMembers.Name, ScheduledParameterGroupMembers.FunctionParameterId\n"
    "FROM Function\n"
    "CROSS JOIN Message ON Message.Function_id = Function.id\n"
    "CROSS JOIN Schedule ON Schedule.id = Message.Schedule_id\n"
    "CROSS JOIN ScheduledParameterGroup ON ScheduledParameterGroup.ApplicationInstance_id = Message.ApplicationInstance_Id\n"
    "CROSS JOIN ConfiguredParameterGroup AS Groups ON Groups.id = ScheduledParameterGroup.ConfiguredParameterGroup_id\n"
    "CROSS JOIN ConfiguredParameterGroup AS Members ON Members.Configuration_id = :cfg_id\n"
    " AND Members.Group_Parameter_id = Groups.Group_Parameter_id\n"
    "CROSS JOIN ScheduledParameterGroupMembers ON ScheduledParameterGroupMembers.ConfiguredParameterGroup_id = Members.id\n"
    "WHERE Schedule.Configuration_id = :cfg_id AND Groups.Configuration_id = :cfg_id\n"
    "ORDER BY Function.Name, Message.Application_Name, Groups.Group_Parameter_Name, ScheduledParameterGroupMembers.Name;";

std::string Text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : "";
}

struct PlainResult {
  int rows = 0;
  std::vector<SearchResultRow> hits;
};

// Every row read, its path built and cut as the search cuts it, matched, and a hit row made for a match.
bool PlainSearch(const std::string& pattern, PlainResult& result) {
  sqlite3* db = EscapeDatabaseConnection()->Handle();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, kJoinedQuery, -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "escape_search: %s\n", sqlite3_errmsg(db));
    return false;
  }
  sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":cfg_id"), 1);
  result = {};
  std::string path;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ++result.rows;
    path = Text(statement, 0) + "\\" + Text(statement, 2) + "\\" + Text(statement, 5) + "\\" + Text(statement, 6);
    if (path.size() > kSearchPathLength) path.resize(kSearchPathLength);
    if (WildcardMatch(path, pattern) == 0) continue;
    char handle[48];
    std::snprintf(handle, sizeof handle, "%d.%d.%d.%d", sqlite3_column_int(statement, 1),
                  sqlite3_column_int(statement, 3), sqlite3_column_int(statement, 4), sqlite3_column_int(statement, 7));
    result.hits.push_back({0, path, handle});
  }
  sqlite3_finalize(statement);
  return true;
}

// The tree as the choice of configuration 1 leaves it: its functions, each with a placeholder.
bool ResetTree() { return AddAscbdFunctionNodes(1); }

int Hits(const AscbParameterSearch& search) { return search.AddAllEnabled() ? search.RowCount() - 1 : 0; }

// The search and the plain query agree on every hit, in order, and the plain query reads every leaf.
bool Prepare() {
  if (!bench::MakeScaledEscapeDatabase(ESCAPE_SEARCH_DATABASE) || !OpenEscapeDatabase(ESCAPE_SEARCH_DATABASE)) {
    return false;
  }
  BuildDataSourceRoots();
  AscbParameterSearch search;
  PlainResult plain;
  if (!ResetTree() || !search.GoButtonClick(kTyped) || !PlainSearch(SearchPattern(kTyped), plain)) return false;
  if (plain.rows != 300000 || plain.hits.size() != 9000 || Hits(search) != 9000) return false;
  for (int row = 1; row < search.RowCount(); ++row) {
    const SearchResultRow& hit = plain.hits[static_cast<std::size_t>(row - 1)];
    if (search.Row(row).path != hit.path || search.Row(row).handle != hit.handle) return false;
  }
  return true;
}

void SearchWalk(benchmark::State& state) {
  AscbParameterSearch search;
  for (auto _ : state) {
    state.PauseTiming();
    if (!ResetTree()) {
      state.SkipWithError("the functions query failed");
      return;
    }
    state.ResumeTiming();
    search.GoButtonClick(kTyped);
  }
  state.counters["hits"] = Hits(search);
}

void PlainQuery(benchmark::State& state) {
  const std::string pattern = SearchPattern(kTyped);
  PlainResult result;
  for (auto _ : state) {
    if (!PlainSearch(pattern, result)) {
      state.SkipWithError("the joined query failed");
      return;
    }
  }
  state.counters["hits"] = static_cast<double>(result.hits.size());
  state.counters["rows"] = result.rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Prepare()) {
    std::fprintf(stderr, "escape_search: the scaled database could not be made or opened, or the two searches differ\n");
    return 1;
  }
  benchmark::RegisterBenchmark("SearchWalk", SearchWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  benchmark::RegisterBenchmark("PlainQuery", PlainQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  return bench::RunWithSummary(argc, argv, "escape_search", [](const bench::BenchResults& results) {
    bench::Summary summary;
    summary.target = 4;
    const double walk = results.NsPerIteration("SearchWalk/iterations:3/real_time");
    const double plain = results.NsPerIteration("PlainQuery/iterations:3/real_time");
    summary.ratio = bench::Ratio(walk, plain);
    char extra[128];
    std::snprintf(extra, sizeof extra, "walk %.0f ms with its 31,040 queries, one query %.0f ms", walk / 1e6,
                  plain / 1e6);
    summary.extra = extra;
    return summary;
  });
}
