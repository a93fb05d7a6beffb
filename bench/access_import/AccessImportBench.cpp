// Opening the 20,000-row Access table and reading every field of it through the query layer, against
// mdb-export writing the same table to /dev/null. Last line: "access_import: ratio R (target 2)".

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/support/BenchSummary.h"
#include "platform/db/DbQuery.h"

namespace {

std::string AccessFile() {
  const char* folder = std::getenv("CORVEXANTH_SHARED_FIXTURES");
  return std::string(folder != nullptr ? folder : CORVEXANTH_SHARED_FIXTURES) + "/access/sample-jet4.mdb";
}

void OpenAndReadBigTable(benchmark::State& state) {
  const std::string path = AccessFile();
  for (auto _ : state) {
    cvx::DbConnection connection;
    if (auto status = connection.Open(path); !status) {
      state.SkipWithError(status.message.c_str());
      return;
    }
    cvx::DbQuery query(connection);
    if (auto status = query.Open("SELECT * FROM Big"); !status) {
      state.SkipWithError(status.message.c_str());
      return;
    }
    double sum = 0;
    std::size_t textBytes = 0;
    for (query.First(); !query.Eof(); query.Next()) {
      sum += query.Field("id")->RealValue() + query.Field("v")->AsDouble().value_or(0);
      textBytes += query.Field("k")->Bytes().size();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(textBytes);
    state.counters["rows"] = query.RecordCount();
  }
}

void MdbExportBigTable(benchmark::State& state) {
  const std::string path = AccessFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "mdb-export";
  char table[] = "Big";
  char* argv[] = {program, const_cast<char*>(path.c_str()), table, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, program, &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("mdb-export failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

BENCHMARK(OpenAndReadBigTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MdbExportBigTable)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return cvx::bench::RunWithSummary(argc, argv, "access_import", [](const cvx::bench::BenchResults& results) {
    const double ours = results.NsPerIteration("OpenAndReadBigTable/real_time");
    const double baseline = results.NsPerIteration("MdbExportBigTable/real_time");
    cvx::bench::Summary summary;
    summary.ratio = cvx::bench::Ratio(ours, baseline);
    summary.target = 2;
    char extra[96];
    std::snprintf(extra, sizeof extra, "query layer %.1f ms, mdb-export %.1f ms", ours / 1e6, baseline / 1e6);
    summary.extra = extra;
    return summary;
  });
}
