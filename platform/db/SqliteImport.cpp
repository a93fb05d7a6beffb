// SQLite files: each table is copied with its declared column types, so text columns gain the collation
// that compares without regard to case. The file is opened read-only.

#include <memory>

#include "platform/db/DbConnection.h"
#include "platform/db/DbImport.h"
#include "platform/db/DbTables.h"

namespace cvx {

namespace {

// Closes the source when the importer goes away, on error returns too. sqlite3_close_v2 accepts a
// null handle.
struct SourceCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Source = std::unique_ptr<sqlite3, SourceCloser>;

// Copies the text at once, because SQLite's pointer lasts only until the statement is stepped or
// finalized. NULL becomes an empty string.
std::string Column(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text != nullptr ? text : "";
}

// Copies one source file into target_. Run opens the source and must come first, since the other
// steps prepare their statements on source_.
class SqliteImporter {
 public:
  SqliteImporter(const std::string& path, sqlite3* target) : path_(path), target_(target) {}

  DbStatus Run(std::vector<std::string>& tables) {
    sqlite3* raw = nullptr;
    // Without the create flag, a missing file is an error and no empty database is made.
    const int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands back a handle even when the open fails. It is owned before rc is
    // tested, so it gets closed, yet stays open while its error message is read.
    source_.reset(raw);
    if (rc != SQLITE_OK) return Error("", sqlite3_errmsg(raw));
    std::vector<std::string> names;
    if (auto status = ListTables(names); !status) return status;
    for (const std::string& name : names) {
      if (auto status = CopyTable(name); !status) return status;
      // A name is added only after its table is copied in full. On failure, tables still lists
      // those copied before.
      tables.push_back(name);
    }
    return DbStatus::Success();
  }

 private:
  DbStatus Error(const std::string& table, const std::string& reason) const {
    const std::string where = table.empty() ? "" : ", table \"" + table + "\"";
    return DbStatus::Failure("Cannot read SQLite database \"" + path_ + "\"" + where + ": " + reason);
  }

  // A failed prepare leaves raw null, so callers test the statement and then read the reason from
  // source_ before making another call on it.
  Statement Prepare(const std::string& sql) const {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(source_.get(), sql.c_str(), -1, &raw, nullptr);
    return Statement(raw);
  }

  DbStatus ListTables(std::vector<std::string>& names) const {
    // In LIKE, '_' matches any one character; the escape makes it literal, so sqlite_sequence is
    // left out but a table called sqliteData is kept.
    Statement list = Prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY "
        "rowid");
    if (!list) return Error("", sqlite3_errmsg(source_.get()));
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) names.push_back(Column(list.get(), 0));
    // The loop also ends on an error, so only SQLITE_DONE means that the list is complete.
    if (rc != SQLITE_DONE) return Error("", sqlite3_errmsg(source_.get()));
    return DbStatus::Success();
  }

  DbStatus ReadColumns(const std::string& table, std::vector<DbColumnSpec>& columns) const {
    Statement info = Prepare("PRAGMA table_info(" + QuoteIdentifier(table) + ")");
    if (!info) return Error(table, sqlite3_errmsg(source_.get()));
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
      // In a table_info row, column 1 is the name and column 2 the declared type.
      columns.push_back({Column(info.get(), 1), Column(info.get(), 2)});
    }
    if (rc != SQLITE_DONE) return Error(table, sqlite3_errmsg(source_.get()));
    return DbStatus::Success();
  }

  DbStatus CopyTable(const std::string& table) const {
    std::vector<DbColumnSpec> columns;
    if (auto status = ReadColumns(table, columns); !status) return status;
    DbTableWriter writer;
    // The writer works on the target, so its message is passed on instead of the source's; Error
    // adds the file and table.
    if (auto status = writer.Create(target_, table, columns); !status) return Error(table, status.message);
    Statement rows = Prepare("SELECT * FROM " + QuoteIdentifier(table));
    if (!rows) return Error(table, sqlite3_errmsg(source_.get()));
    // One row buffer serves the whole table; each pass overwrites all its elements before the
    // insert.
    std::vector<DbValue> row(columns.size());
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
      for (std::size_t i = 0; i < columns.size(); ++i) row[i] = ReadColumnValue(rows.get(), static_cast<int>(i));
      if (auto status = writer.Insert(row); !status) return Error(table, status.message);
    }
    if (rc != SQLITE_DONE) return Error(table, sqlite3_errmsg(source_.get()));
    return DbStatus::Success();
  }

  // A reference, not a copy: the caller's path must outlive the importer.
  const std::string& path_;
  sqlite3* target_;
  Source source_;
};

}  // namespace

DbStatus ImportSqliteFile(const std::string& path, sqlite3* db, std::vector<std::string>& tables) {
  return SqliteImporter(path, db).Run(tables);
}

}  // namespace cvx
