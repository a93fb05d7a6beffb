#include "platform/db/DbConnection.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/RegularFile.h"
#include "platform/db/DbImport.h"
#include "platform/db/DbTables.h"
#include "platform/db/DbText.h"

namespace cvx {

namespace {

enum class FileKind { Access, Workbook, Sqlite, Unknown };

struct FileHead {
  std::array<unsigned char, 32> bytes{};
  std::size_t size = 0;
};

DbStatus ReadFileHead(const std::string& path, FileHead& head) {
  int error = 0;
  const FileHandle file(OpenRegularFileStream(path, error, kLargestDatabaseFile));
  if (!file) return DbStatus::Failure("Cannot open \"" + path + "\": " + OpenErrorText(error, kLargestDatabaseFile));
  head.size = std::fread(head.bytes.data(), 1, head.bytes.size(), file.get());
  if (std::ferror(file.get()) != 0) return DbStatus::Failure("Cannot read \"" + path + "\": " + std::strerror(errno));
  return DbStatus::Success();
}

bool HeadHas(const FileHead& head, std::size_t offset, std::string_view magic) {
  return head.size >= offset + magic.size() && std::memcmp(head.bytes.data() + offset, magic.data(), magic.size()) == 0;
}

FileKind KindOf(const FileHead& head) {
  using namespace std::string_view_literals;
  if (HeadHas(head, 0, "SQLite format 3\0"sv)) return FileKind::Sqlite;
  if (HeadHas(head, 4, "Standard Jet DB"sv) || HeadHas(head, 4, "Standard ACE DB"sv)) return FileKind::Access;
  if (HeadHas(head, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv) || HeadHas(head, 0, "PK\x03\x04"sv)) {
    return FileKind::Workbook;
  }
  return FileKind::Unknown;
}

}  // namespace

DbConnection::~DbConnection() { Close(); }

void DbConnection::Close() {
  prepared_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  path_.clear();
  tables_.clear();
}

bool DbConnection::HasTable(std::string_view name) const {
  for (const std::string& table : tables_) {
    if (EqualWithoutCase(table, name)) return true;
  }
  return false;
}

DbStatus DbConnection::Open(const std::string& path) {
  Close();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close_v2(db);
    return DbStatus::Failure("Cannot open \"" + path + "\": no memory for the database");
  }
  db_ = db;
  path_ = path;
  DbStatus status = Import(path);
  if (!status) Close();
  return status;
}

DbStatus DbConnection::Import(const std::string& path) {
  FileHead head;
  if (auto status = ReadFileHead(path, head); !status) return status;
  const FileKind kind = KindOf(head);
  if (kind == FileKind::Unknown) {
    return DbStatus::Failure("\"" + path + "\" is not an Access database, an Excel workbook or a SQLite database");
  }
  if (auto status = RegisterAccessCollation(db_); !status) return status;
  // The queries may name no other database: an ATTACH could create files.
  sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
  if (auto status = ExecuteStatement(db_, "BEGIN"); !status) return status;
  DbStatus status;
  switch (kind) {
    case FileKind::Access:
      status = ImportAccessFile(path, db_, tables_);
      break;
    case FileKind::Workbook:
      status = ImportWorkbookFile(path, db_, tables_);
      break;
    case FileKind::Sqlite:
      status = ImportSqliteFile(path, db_, tables_);
      break;
    case FileKind::Unknown:
      break;
  }
  if (!status) return status;
  if (auto committed = ExecuteStatement(db_, "COMMIT"); !committed) return committed;
  return ExecuteStatement(db_, "PRAGMA query_only = 1");
}

DbStatus DbConnection::CreateIndex(std::string_view table, std::initializer_list<std::string_view> columns) {
  if (db_ == nullptr) return DbStatus::Failure("no database is open");
  std::string sql = "CREATE INDEX IF NOT EXISTS " + QuoteIdentifier("index_" + std::to_string(++indexCount_)) +
                    " ON " + QuoteIdentifier(table) + " (";
  const char* separator = "";
  for (const std::string_view column : columns) {
    sql += separator + QuoteIdentifier(column);
    separator = ", ";
  }
  sql += ")";
  // A quoted name that names no column would otherwise become a text constant, indexing nothing.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  if (auto writable = ExecuteStatement(db_, "PRAGMA query_only = 0"); !writable) return writable;
  DbStatus status = ExecuteStatement(db_, sql.c_str());
  if (auto readOnly = ExecuteStatement(db_, "PRAGMA query_only = 1"); !readOnly && status) return readOnly;
  return status;
}

}  // namespace cvx
