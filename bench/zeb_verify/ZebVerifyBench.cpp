// The ZEB configuration check of a full map, 16,386 records, against a configuration of 100,000 parameters
// (20 functions x 25 applications x 20 groups x 10 parameters, made by tests/fixtures/escape_db.py): the
// whole run (the file read and logged, the rows read, every record matched, both reports written) against
// the run's query alone through the SQLite C API: prepared, bound, stepped to its end, the fields the check
// uses read into rows. Both are timed by the processor time of the process (the check runs in a thread of
// its own), in turns, seven rounds, both sides of a round on the same processor and the rounds on each
// processor in turn, and each counts its median round: what the machine's other work does to one stretch
// of time, or one processor's speed, then falls on both sides alike. Last line: "zeb_verify: ratio R (target 1.5)".

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/Figures.h"
#include "bench/support/Processors.h"
#include "bench/support/ScaledEscapeDatabase.h"
#include "dbtools/ConfigVerifyThread.h"
#include "engine/FolderTree.h"
#include "platform/db/DbConnection.h"

namespace {

constexpr std::uint32_t kRecords = 16386;
const std::string kFolder = ZEB_VERIFY_FOLDER;
const std::string kDatabase = kFolder + "/escape-100k.db";
std::shared_ptr<const cvx::DbConnection> database;

bool MakeDatabase() {
  return cvx::bench::MakeEscapeDatabase(kDatabase, "{\"base\": \"scaled\", \"scale\": [20, 25, 20, 10]}\n");
}

// Records of parameters spread over the whole configuration, each as the tree's add writes it.
bool MakeConfigFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fwrite(&kRecords, sizeof kRecords, 1, file);
  for (std::uint32_t i = 0; i < kRecords; ++i) {
    const std::uint32_t parameter = i * 6 % 100000;
    const std::uint32_t group = parameter / 10 % 20 + 1;
    const std::uint32_t application = parameter / 200 % 25 + 1;
    cvx::ZebCfgRecord record{};
    record.Func = static_cast<std::int32_t>(parameter / 5000 + 1);
    record.Inst = static_cast<std::int32_t>(application);
    record.Chan = 1;
    record.Param = static_cast<std::int32_t>(group * 1000 + parameter % 10 + 1);
    record.Ptype = 1;
    record.PRate = 25;
    record.DPADR = static_cast<std::int32_t>(8 * i);
    record.DPSIZE = 1;
    std::snprintf(record.Name, sizeof record.Name, "%u, PARAM_%02u_%03u", application, group, parameter % 10 + 1);
    std::fwrite(&record, sizeof record, 1, file);
  }
  return std::fclose(file) == 0;
}

bool Prepare() {
  std::filesystem::create_directories(kFolder);
  ::setenv("CORVEXANTH_HOME", (kFolder + "/CORVEXANTH").c_str(), 1);
  cvx::CreateFolderTree();
  auto connection = std::make_shared<cvx::DbConnection>();
  if (!MakeDatabase() || !connection->Open(kDatabase) || !MakeConfigFile(cvx::Paths.configFolder + "full.cfg")) {
    return false;
  }
  database = std::move(connection);
  return true;
}

// The fields of a row the check keeps.
struct QueriedRow {
  int functionId, instance, channel, parameterId, size;
  double busRate;
  char name[64], description[256], datatype[32], units[16];
};

// The first column of each name the check reads: "SELECT *" repeats some names, and the first is the one
// of the table that comes first.
struct RowColumns {
  int functionId = -1, instance = -1, channel = -1, parameterId = -1, size = -1, busRate = -1, name = -1,
      description = -1, datatype = -1, units = -1;
  explicit RowColumns(sqlite3_stmt* statement) {
    const std::pair<const char*, int*> wanted[] = {
        {"Function_id", &functionId}, {"Instance", &instance}, {"Channel", &channel},
        {"FunctionParameterId", &parameterId}, {"Size", &size}, {"BusRate", &busRate}, {"Name", &name},
        {"Description", &description}, {"Datatype", &datatype}, {"Units", &units}};
    for (int column = sqlite3_column_count(statement) - 1; column >= 0; --column) {
      for (const auto& [columnName, index] : wanted) {
        if (std::strcmp(sqlite3_column_name(statement, column), columnName) == 0) *index = column;
      }
    }
  }
};

template <std::size_t N>
void CopyText(char (&field)[N], sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  std::snprintf(field, N, "%s", text ? reinterpret_cast<const char*>(text) : "");
}

// On the check's own connection: the same copy of the database. The rows read, or none when the query
// could not be prepared.
std::size_t QueryAlone(std::vector<QueriedRow>& rows) {
  sqlite3* db = database->Handle();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, cvx::kConfigVerifyQuery.c_str(), -1, &statement, nullptr) != SQLITE_OK) return 0;
  sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":cfg_id"), 1);
  const RowColumns c(statement);
  rows.clear();
  while (sqlite3_step(statement) == SQLITE_ROW) {
    QueriedRow& row = rows.emplace_back();
    row.functionId = sqlite3_column_int(statement, c.functionId);
    row.instance = sqlite3_column_int(statement, c.instance);
    row.channel = sqlite3_column_int(statement, c.channel);
    row.parameterId = sqlite3_column_int(statement, c.parameterId);
    row.size = sqlite3_column_int(statement, c.size);
    row.busRate = sqlite3_column_double(statement, c.busRate);
    CopyText(row.name, statement, c.name);
    CopyText(row.description, statement, c.description);
    CopyText(row.datatype, statement, c.datatype);
    CopyText(row.units, statement, c.units);
  }
  sqlite3_finalize(statement);
  return rows.size();
}

// One whole check, in its thread; the discrepancies it reported.
std::uint32_t WholeCheck(const cvx::ConfigVerifyRequest& request) {
  std::uint32_t discrepancies = 0;
  auto link = std::make_shared<cvx::ConfigVerifyLink>();
  link->show = [&discrepancies](const cvx::VerifyProgress& progress) {
    if (progress.stage == cvx::VerifyStage::Done) discrepancies = progress.discrepancies;
  };
  cvx::ConfigVerifyThread thread(request, link);
  thread.Start();
  thread.WaitFor();
  return discrepancies;
}

template <typename Work>
double ProcessCpuOf(Work work) {
  const double start = cvx::bench::ProcessCpuSeconds();
  work();
  return cvx::bench::ProcessCpuSeconds() - start;
}

constexpr int kRounds = 7;

void CheckAndQueryInTurns(benchmark::State& state) {
  cvx::ConfigVerifyRequest request;
  request.cfgPath = cvx::Paths.configFolder + "full.cfg";
  request.reports = cvx::ReportPathsFor(request.cfgPath);
  request.connection = database;
  request.configurationId = 1;
  request.configurationName = "Scaled";
  std::vector<QueriedRow> rows;
  std::vector<double> query, check;
  std::size_t queried = 0;
  std::uint32_t discrepancies = 0;
  const std::vector<int> processors = cvx::bench::AllowedProcessors();
  if (processors.empty()) {
    state.SkipWithError("the processors this process may run on are unknown");
    return;
  }
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // Both sides of a round on one processor, the check's thread too: it takes its creator's.
      const cvx::bench::OnOneProcessor pinned(processors[static_cast<std::size_t>(round) % processors.size()]);
      query.push_back(ProcessCpuOf([&] { queried = QueryAlone(rows); }));
      check.push_back(ProcessCpuOf([&] { discrepancies = WholeCheck(request); }));
    }
    state.SetIterationTime(cvx::bench::Median(check));
  }
  if (queried == 0) state.SkipWithError("the query gave no rows");
  state.counters["query_ms"] = 1e3 * cvx::bench::Median(query);
  state.counters["check_ms"] = 1e3 * cvx::bench::Median(check);
  state.counters["rows"] = static_cast<double>(queried);
  state.counters["records"] = kRecords;
  state.counters["discrepancies"] = discrepancies;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Prepare()) {
    std::fprintf(stderr, "zeb_verify: the database or the configuration file could not be made\n");
    return 1;
  }
  benchmark::RegisterBenchmark("CheckAndQueryInTurns", CheckAndQueryInTurns)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return cvx::bench::RunWithSummary(argc, argv, "zeb_verify", [](const cvx::bench::BenchResults& results) {
    const auto counter = [&](const char* name) {
      return results.Counter("CheckAndQueryInTurns/iterations:1/manual_time", name);
    };
    cvx::bench::Summary summary;
    summary.target = 1.5;
    summary.ratio = cvx::bench::Ratio(counter("check_ms"), counter("query_ms"));
    char extra[200];
    std::snprintf(extra, sizeof extra,
                  "median of %d rounds in turns, processor time: check %.0f ms, query %.0f ms, %.0f discrepancies",
                  kRounds, counter("check_ms"), counter("query_ms"), counter("discrepancies"));
    summary.extra = extra;
    return summary;
  });
}
