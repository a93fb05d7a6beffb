// Inside the data-access layer: creating and filling the tables of the in-memory database that every
// Access file, workbook and SQLite file is read into.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbValue.h"

namespace cvx {

// The collation every imported column carries: text compares without regard to case, as the Access
// engine compares it, so the callers' SQL finds 'flagStatus' in a column that holds "FlagStatus".
inline constexpr const char* kAccessCollation = "ACCESS";

// Registers kAccessCollation on a connection.
DbStatus RegisterAccessCollation(sqlite3* db);

struct DbColumnSpec {
  std::string name;
  std::string declaredType;  // SQLite's affinity follows it; empty for workbook columns (values as the cells hold them)
};

// Creates one table and inserts its rows through one prepared statement.
class DbTableWriter {
 public:
  DbTableWriter() = default;
  ~DbTableWriter();
  DbTableWriter(const DbTableWriter&) = delete;
  DbTableWriter& operator=(const DbTableWriter&) = delete;

  DbStatus Create(sqlite3* db, std::string_view table, const std::vector<DbColumnSpec>& columns);
  // One row, one value per column in the order of Create.
  DbStatus Insert(const std::vector<DbValue>& row);

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::string table_;
  std::size_t columnCount_ = 0;
};

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The value of a result column of the current row.
DbValue ReadColumnValue(sqlite3_stmt* statement, int column);
// Binds a value to a parameter (1-based); returns SQLite's result code.
int BindDbValue(sqlite3_stmt* statement, int index, const DbValue& value);

// Runs one statement that returns no rows (BEGIN, COMMIT, PRAGMA ...).
DbStatus ExecuteStatement(sqlite3* db, const char* sql);

}  // namespace cvx
