/*
 * Builds tables in a SQLite database and carries values between DbValue and SQLite statements.
 * DbTableWriter::Create makes the table and prepares one INSERT, which Insert then binds, steps
 * and resets for every row, so Insert needs a Create that succeeded. The new columns name
 * kAccessCollation, so RegisterAccessCollation has to run on the same connection before any
 * Create. Failures come back as a DbStatus that carries SQLite's own message.
 */
#include "platform/db/DbTables.h"

#include "platform/db/DbConnection.h"
#include "platform/db/DbText.h"

namespace cvx {

namespace {

// SQLite passes lengths in bytes and text that need not end in a NUL, hence the views built from
// pointer and length.
int CompareAccessText(void*, int lengthA, const void* a, int lengthB, const void* b) {
  return CompareWithoutCase(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(lengthA)),
                            std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lengthB)));
}

std::string SqliteError(sqlite3* db) { return sqlite3_errmsg(db); }

}  // namespace

// SQLITE_UTF8 makes SQLite hand over both texts in UTF-8, the form CompareWithoutCase decodes.
DbStatus RegisterAccessCollation(sqlite3* db) {
  if (sqlite3_create_collation(db, kAccessCollation, SQLITE_UTF8, nullptr, CompareAccessText) != SQLITE_OK) {
    return DbStatus::Failure("cannot register the text collation: " + SqliteError(db));
  }
  return DbStatus::Success();
}

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    // A quote inside the name is doubled so that it doesn't end the identifier: a"b becomes
    // "a""b".
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

DbStatus ExecuteStatement(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before sqlite3_free releases it.
    std::string message = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    return DbStatus::Failure(message);
  }
  return DbStatus::Success();
}

DbValue ReadColumnValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return DbValue::Integer(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return DbValue::Real(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      // The text is fetched before its length, because fetching may convert it to UTF-8 and
      // sqlite3_column_bytes then counts the converted bytes. Taking that length also keeps NULs
      // inside the text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return DbValue::Text(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
      return DbValue::Blob(std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    default:
      return DbValue();
  }
}

int BindDbValue(sqlite3_stmt* statement, int index, const DbValue& value) {
  switch (value.Type()) {
    case DbValueType::Integer:
      return sqlite3_bind_int64(statement, index, value.IntegerValue());
    case DbValueType::Real:
      return sqlite3_bind_double(statement, index, value.RealValue());
    case DbValueType::Text:
      // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the value may change or
      // go away before the statement is stepped.
      return sqlite3_bind_text64(statement, index, value.Bytes().data(), value.Bytes().size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    case DbValueType::Blob:
      return sqlite3_bind_blob64(statement, index, value.Bytes().data(), value.Bytes().size(), SQLITE_TRANSIENT);
    case DbValueType::Null:
      break;
  }
  return sqlite3_bind_null(statement, index);
}

// Finalizing a null statement does nothing, so a writer whose Create never ran or failed can be
// destroyed too.
DbTableWriter::~DbTableWriter() { sqlite3_finalize(insert_); }

DbStatus DbTableWriter::Create(sqlite3* db, std::string_view table, const std::vector<DbColumnSpec>& columns) {
  db_ = db;
  table_ = table;
  columnCount_ = columns.size();
  if (columns.empty()) return DbStatus::Failure("table \"" + table_ + "\" has no columns");
  // Both texts grow in step, one placeholder per column. For table T with A declared INTEGER and B
  // without a type they end as CREATE TABLE "T" ("A" INTEGER COLLATE ACCESS, "B" COLLATE ACCESS)
  // and INSERT INTO "T" VALUES (?, ?).
  std::string create = "CREATE TABLE " + QuoteIdentifier(table) + " (";
  std::string insert = "INSERT INTO " + QuoteIdentifier(table) + " VALUES (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      create += ", ";
      insert += ", ";
    }
    create += QuoteIdentifier(columns[i].name);
    if (!columns[i].declaredType.empty()) create += " " + columns[i].declaredType;
    create += " COLLATE ";
    create += kAccessCollation;
    insert += "?";
  }
  create += ")";
  insert += ")";
  if (auto status = ExecuteStatement(db, create.c_str()); !status) {
    return DbStatus::Failure("cannot create table \"" + table_ + "\": " + status.message);
  }
  // Preparing resolves the table's name, so this can only follow the CREATE.
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
    return DbStatus::Failure("cannot fill table \"" + table_ + "\": " + SqliteError(db));
  }
  return DbStatus::Success();
}

DbStatus DbTableWriter::Insert(const std::vector<DbValue>& row) {
  // Bindings outlast sqlite3_reset, so a shorter row would silently repeat the previous row's last
  // values.
  if (row.size() != columnCount_) return DbStatus::Failure("row of the wrong width for table \"" + table_ + "\"");
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (BindDbValue(insert_, static_cast<int>(i) + 1, row[i]) != SQLITE_OK) {
      return DbStatus::Failure("cannot fill table \"" + table_ + "\": " + SqliteError(db_));
    }
  }
  const int rc = sqlite3_step(insert_);
  // Reset comes before the check so that the statement is ready for another row even after a
  // failure; it leaves the failed step's message for SqliteError to read.
  sqlite3_reset(insert_);
  if (rc != SQLITE_DONE) return DbStatus::Failure("cannot fill table \"" + table_ + "\": " + SqliteError(db_));
  return DbStatus::Success();
}

}  // namespace cvx
