// The Consume-All registry of a configuration of 30,000 parameters (tests/fixtures/escape_db.py's
// generated configuration): the whole run on an open database (its queries, the tables, the image's
// check and the file's write) against plain SQLite reads of the same statements' rows into vectors on
// the same open connection. Opening the database is timed on its own and counts in neither. Last line:
// "consume_all: ratio R (target 2)".

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "bench/support/ScaledEscapeDatabase.h"
#include "dbtools/ConsumeAllGenerator.h"
#include "dbtools/ConsumeAllQueries.h"

namespace {

using namespace cvx;

// This one number goes both into the text that MakeDatabase builds the database from and into
// Prepare's check of the member rows, so the two agree when it changes.
constexpr int kParameters = 30000;
constexpr std::int32_t kConfiguration = 1;
constexpr std::uint16_t kBus2Base = 0x3000;
constexpr std::uint16_t kDisplacement = 0x3000;
// The build must define CONSUME_ALL_FOLDER as a string. The two paths below are built from this
// one during static initialization, so they have to stay after it.
const std::string kFolder = CONSUME_ALL_FOLDER;
const std::string kDatabase = kFolder + "/escape-generated.db";
const std::string kRegistry = kFolder + "/consume-all.le_reg";

// Shared by every run: Prepare opens its connection, WholeRun generates over it and PlainReads
// borrows its handle, so both sides read through the same open database.
TGenConsumeAllForm1 generator;

bool MakeDatabase() {
  return cvx::bench::MakeEscapeDatabase(
      kDatabase, "{\"base\": \"generated\", \"generate\": {\"parameters\": " + std::to_string(kParameters) + "}}\n");
}

// One statement of the run with the value its :datatype takes, if it has one.
struct Statement {
  std::string sql;
  // Null binds nothing. The pointer is kept without a copy, which suits the string literals used
  // here.
  const char* datatype = nullptr;
  // False for the statements that are run without binding :id, the rate table's and the database
  // properties'.
  bool boundId = true;
};

// The order matters: ReadAllRows picks out the member statements by position, 2 for Status and 4
// to 10 for Binary through Enum. A statement inserted before position 11 shifts these and calls
// for a new condition there.
std::vector<Statement> RunStatements() {
  return {{SourceTableSql()},
          {RateTableSql(), nullptr, false},
          {StatusParameterTableSql()},
          {GroupTableSql()},
          {TypedParameterTableSql(MemberColumns::Sized), "Binary"},
          {TypedParameterTableSql(MemberColumns::Sized), "Bitfield"},
          {TypedParameterTableSql(MemberColumns::Sized), "Text"},
          {TypedParameterTableSql(MemberColumns::WithOffset), "Int"},
          {TypedParameterTableSql(MemberColumns::WithOffset), "Uint"},
          {TypedParameterTableSql(MemberColumns::WithOffsetAndScale), "Float"},
          {EnumParameterTableSql()},
          {ParameterElementTableSql()},
          {Message2ElementTableSql()},
          {MessageTableSql()},
          {Frame2MessageTableSql()},
          {DbPropertiesSql(), nullptr, false},
          {ConfigurationSql()}};
}

// Every statement's rows, each column kept by its type.
struct PlainRows {
  std::size_t rows = 0;
  std::size_t memberRows = 0;  // of the status and typed parameter statements
  std::vector<std::int64_t> integers;
  std::vector<double> reals;
  std::string texts;
};

// Appends to rows without clearing it, so that one PlainRows gathers all statements. False means
// that the statement did not prepare or that stepping ended in something other than SQLITE_DONE;
// rows read before such an error stay in.
bool ReadRows(sqlite3* db, const Statement& statement, PlainRows& rows) {
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(db, statement.sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK) return false;
  if (statement.boundId) sqlite3_bind_int(prepared, sqlite3_bind_parameter_index(prepared, ":id"), kConfiguration);
  if (statement.datatype != nullptr) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the text must
    // outlive the statement.
    sqlite3_bind_text(prepared, sqlite3_bind_parameter_index(prepared, ":datatype"), statement.datatype, -1,
                      SQLITE_STATIC);
  }
  const int columns = sqlite3_column_count(prepared);
  int rc;
  while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) {
    ++rows.rows;
    for (int column = 0; column < columns; ++column) {
      switch (sqlite3_column_type(prepared, column)) {
        case SQLITE_INTEGER: rows.integers.push_back(sqlite3_column_int64(prepared, column)); break;
        case SQLITE_FLOAT: rows.reals.push_back(sqlite3_column_double(prepared, column)); break;
        case SQLITE_TEXT:
          // Texts run together with no separator: they are copied for the cost of it and not read
          // back.
          rows.texts.append(reinterpret_cast<const char*>(sqlite3_column_text(prepared, column)),
                            static_cast<std::size_t>(sqlite3_column_bytes(prepared, column)));
          break;
        // NULL and blob columns store a 0, so every column of a row still costs one store.
        default: rows.integers.push_back(0); break;
      }
    }
  }
  // The step's result is kept in rc, so the statement is released on failure too and the outcome
  // is still known.
  sqlite3_finalize(prepared);
  return rc == SQLITE_DONE;
}

bool ReadAllRows(sqlite3* db, PlainRows& rows) {
  const std::vector<Statement> statements = RunStatements();
  // Starts the counts from zero, so a repeated call reports one pass and not a running sum, and
  // each pass fills fresh vectors.
  rows = {};
  for (std::size_t i = 0; i < statements.size(); ++i) {
    // The total before the statement: if it goes from 500 to 740, the statement gave 240 rows.
    const std::size_t before = rows.rows;
    if (!ReadRows(db, statements[i], rows)) return false;
    // The Status statement and the seven typed ones: every parameter once.
    if (i >= 2 && i != 3 && i <= 10) rows.memberRows += rows.rows - before;
  }
  return true;
}

// Runs before any timing. The plain reads must find exactly 30,000 member rows, or the two sides
// would not be compared on the intended load; one full generation then shows that the run works
// and leaves a registry file behind.
bool Prepare() {
  std::filesystem::create_directories(kFolder);
  if (!MakeDatabase() || !generator.OpenEscapeDatabase(kDatabase)) return false;
  PlainRows rows;
  if (!ReadAllRows(generator.Connection().Handle(), rows) || rows.memberRows != kParameters) {
    std::fprintf(stderr, "consume_all: the plain reads found %zu parameters\n", rows.memberRows);
    return false;
  }
  return generator.GenerateFromOpenDatabase(kConfiguration, nullptr, kRegistry, kBus2Base, kDisplacement) == 0;
}

// Reopens the database on the shared generator. It is registered last, after the two runs that use
// the connection Prepare opened.
void OpenDatabase(benchmark::State& state) {
  for (auto _ : state) {
    if (!generator.OpenEscapeDatabase(kDatabase)) {
      state.SkipWithError("the database did not open");
      return;
    }
  }
}

void WholeRun(benchmark::State& state) {
  for (auto _ : state) {
    if (generator.GenerateFromOpenDatabase(kConfiguration, nullptr, kRegistry, kBus2Base, kDisplacement) != 0) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  // The size of the file the last iteration wrote; a failed run has returned before this.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(kRegistry));
}

void PlainReads(benchmark::State& state) {
  PlainRows rows;
  for (auto _ : state) {
    if (!ReadAllRows(generator.Connection().Handle(), rows)) {
      state.SkipWithError("a statement failed");
      return;
    }
  }
  // ReadAllRows resets the counts on each call, so this is the rows of one pass, whatever the
  // number of iterations.
  state.counters["rows"] = static_cast<double>(rows.rows);
}

}  // namespace

int main(int argc, char** argv) {
  if (!Prepare()) {
    std::fprintf(stderr, "consume_all: the database could not be made or opened, or the first run failed\n");
    return 1;
  }
  // Real time also counts waiting, such as for the file's write, which processor time would leave
  // out.
  benchmark::RegisterBenchmark("WholeRun", WholeRun)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
  benchmark::RegisterBenchmark("PlainReads", PlainReads)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
  benchmark::RegisterBenchmark("OpenDatabase", OpenDatabase)->Unit(benchmark::kMillisecond)->MinTime(1)->UseRealTime();
  return bench::RunWithSummary(argc, argv, "consume_all", [](const bench::BenchResults& results) {
    bench::Summary summary;
    summary.target = 2;
    // The suffixes come from MinTime and UseRealTime at registration; a change there must be
    // repeated in these names, or the results are not found under them.
    const double run = results.NsPerIteration("WholeRun/min_time:2.000/real_time");
    const double plain = results.NsPerIteration("PlainReads/min_time:2.000/real_time");
    const double open = results.NsPerIteration("OpenDatabase/min_time:1.000/real_time");
    // Opening is left out of both sides: a run of 90 ms over plain reads of 60 ms gives 1.5,
    // however long the open took.
    summary.ratio = bench::Ratio(run, plain);
    char extra[160];
    // Times arrive in nanoseconds, so dividing by 1e6 gives milliseconds; text beyond 159
    // characters would be cut off.
    std::snprintf(extra, sizeof extra, "run %.1f ms, plain reads %.1f ms, open apart %.1f ms, %.0f rows", run / 1e6,
                  plain / 1e6, open / 1e6, results.Counter("PlainReads/min_time:2.000/real_time", "rows"));
    summary.extra = extra;
    return summary;
  });
}
