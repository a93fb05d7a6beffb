// Test helpers for the data-access layer: the shared Access and Excel fixtures, ESCAPE databases from the
// builder in tests/fixtures, and small SQLite files made in a test.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/db/DbQuery.h"
#include "tests/support/ChildProcess.h"

namespace cvx::testing {

// A file of the shared fixtures (CORVEXANTH_SHARED_FIXTURES, or the folder the build was told).
inline std::string SharedFixture(const std::string& relative) {
  const char* folder = std::getenv("CORVEXANTH_SHARED_FIXTURES");
#ifdef CORVEXANTH_SHARED_FIXTURES
  if (folder == nullptr) folder = CORVEXANTH_SHARED_FIXTURES;
#endif
  return std::string(folder != nullptr ? folder : "") + "/" + relative;
}

// Builds an ESCAPE database with tests/fixtures/escape_db.py: the demo, or the JSON description given.
inline bool BuildEscapeDatabase(const std::string& path, const std::string& descriptionPath = "") {
  std::vector<std::string> argv = {kPython, SourcePath("tests/fixtures/escape_db.py"), path};
  if (!descriptionPath.empty()) argv.push_back(descriptionPath);
  ChildProcess builder(argv);
  int status = -1;
  return builder.Started() && builder.WaitExit(std::chrono::seconds(60), &status) && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A SQLite file made by running sql (several statements) on a new database at path.
inline bool MakeSqliteFile(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The field's value as text, "<null>" for a null and "<" + the reason + ">" when there is no value.
inline std::string FieldText(const DbQuery& query, const std::string& field) {
  std::string error;
  const DbValue* value = query.Field(field, &error);
  if (value == nullptr) return "<" + error + ">";
  return value->AsText().value_or("<null>");
}

// A connection to one file and a query on it, for the tests of a fixture file.
class DbFileFixture {
 protected:
  void OpenFile(const std::string& path) {
    const DbStatus opened = connection_.Open(path);
    ASSERT_TRUE(opened.ok) << opened.message;
  }
  void Query(const std::string& sql, const DbParams& params = {}) {
    const DbStatus status = query_.Open(sql, params);
    ASSERT_TRUE(status.ok) << status.message;
  }

  DbConnection connection_;
  DbQuery query_{connection_};
};

}  // namespace cvx::testing
