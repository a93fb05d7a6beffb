// The ZEB configuration check of a full map, 16,386 records, against a configuration of 100,000 parameters
// (20 functions x 25 applications x 20 groups x 10 parameters, made by tests/fixtures/escape_db.py): the
// whole run (the file read and logged, the rows read, every record matched, both reports written) against
// the run's query alone on the query layer, opened and walked to its end. Last line:
// "zeb_verify: ratio R (target 1.5)".

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/BenchSummary.h"
#include "bench/support/ScaledEscapeDatabase.h"
#include "dbtools/ConfigVerifyThread.h"
#include "engine/FolderTree.h"
#include "platform/db/DbQuery.h"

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

void QueryAlone(benchmark::State& state) {
  int rows = 0;
  for (auto _ : state) {
    cvx::DbQuery query(*database);
    if (!query.Open(cvx::kConfigVerifyQuery, {{"cfg_id", 1}})) {
      state.SkipWithError("the query failed");
      return;
    }
    rows = 0;
    for (; !query.Eof(); query.Next()) ++rows;
  }
  state.counters["rows"] = rows;
}

void WholeCheck(benchmark::State& state) {
  cvx::ConfigVerifyRequest request;
  request.cfgPath = cvx::Paths.configFolder + "full.cfg";
  request.reports = cvx::ReportPathsFor(request.cfgPath);
  request.connection = database;
  request.configurationId = 1;
  request.configurationName = "Scaled";
  std::uint32_t discrepancies = 0;
  for (auto _ : state) {
    auto link = std::make_shared<cvx::ConfigVerifyLink>();
    link->show = [&discrepancies](const cvx::VerifyProgress& progress) {
      if (progress.stage == cvx::VerifyStage::Done) discrepancies = progress.discrepancies;
    };
    cvx::ConfigVerifyThread thread(request, link);
    thread.Start();
    thread.WaitFor();
  }
  state.counters["records"] = kRecords;
  state.counters["discrepancies"] = discrepancies;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Prepare()) {
    std::fprintf(stderr, "zeb_verify: the database or the configuration file could not be made\n");
    return 1;
  }
  benchmark::RegisterBenchmark("QueryAlone", QueryAlone)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
  benchmark::RegisterBenchmark("WholeCheck", WholeCheck)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
  return cvx::bench::RunWithSummary(argc, argv, "zeb_verify", [](const cvx::bench::BenchResults& results) {
    cvx::bench::Summary summary;
    summary.target = 1.5;
    const double check = results.NsPerIteration("WholeCheck/min_time:2.000/real_time");
    const double query = results.NsPerIteration("QueryAlone/min_time:2.000/real_time");
    summary.ratio = cvx::bench::Ratio(check, query);
    char extra[160];
    std::snprintf(extra, sizeof extra, "check %.0f ms, query %.0f ms, %.0f discrepancies", check / 1e6, query / 1e6,
                  results.Counter("WholeCheck/min_time:2.000/real_time", "discrepancies"));
    summary.extra = extra;
    return summary;
  });
}
