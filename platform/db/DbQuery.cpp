#include "platform/db/DbQuery.h"

#include <sqlite3.h>

#include "platform/db/DbTables.h"
#include "platform/db/DbText.h"
#include "platform/db/SqlAliases.h"

namespace cvx {

namespace {

class DbLock {
 public:
  explicit DbLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
  ~DbLock() { sqlite3_mutex_leave(mutex_); }
  DbLock(const DbLock&) = delete;
  DbLock& operator=(const DbLock&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

bool OnlySeparatorsLeft(const char* tail, const char* end) {
  for (; tail < end; ++tail) {
    if (*tail != ';' && static_cast<unsigned char>(*tail) > ' ') return false;
  }
  return true;
}

std::string ParameterName(const std::string& name) {
  if (!name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$')) return name;
  return ":" + name;
}

DbStatus BindAll(sqlite3_stmt* statement, const DbParams& params) {
  const int count = sqlite3_bind_parameter_count(statement);
  std::vector<bool> bound(static_cast<std::size_t>(count) + 1, false);
  for (const DbParam& param : params) {
    const std::string name = ParameterName(param.name);
    const int index = sqlite3_bind_parameter_index(statement, name.c_str());
    if (index == 0) return DbStatus::Failure("the query has no parameter " + name);
    if (const int rc = BindDbValue(statement, index, param.value); rc != SQLITE_OK) {
      return DbStatus::Failure("cannot bind " + name + ": " + sqlite3_errstr(rc));
    }
    bound[static_cast<std::size_t>(index)] = true;
  }
  for (int index = 1; index <= count; ++index) {
    if (!bound[static_cast<std::size_t>(index)]) {
      const char* name = sqlite3_bind_parameter_name(statement, index);
      return DbStatus::Failure(std::string("no value given for parameter ") + (name != nullptr ? name : "?"));
    }
  }
  return DbStatus::Success();
}

// SQLite names a repeated column of a parenthesised join "id:1"; the field keeps the column's own name,
// unless the query renamed it with AS.
std::string OwnColumnName(const char* resultName, const char* originName) {
  const std::string result = resultName != nullptr ? resultName : "";
  if (originName == nullptr) return result;
  const std::string origin = originName;
  if (EqualWithoutCase(result, origin)) return origin;
  if (result.size() > origin.size() && result[origin.size()] == ':' &&
      EqualWithoutCase(std::string_view(result).substr(0, origin.size()), origin) &&
      result.find_first_not_of("0123456789", origin.size() + 1) == std::string::npos) {
    return origin;
  }
  return result;
}

std::string StripTrailingSeparators(std::string_view sql) {
  while (!sql.empty() && (sql.back() == ';' || static_cast<unsigned char>(sql.back()) <= ' ')) sql.remove_suffix(1);
  return std::string(sql);
}

}  // namespace

DbPreparedStatement::~DbPreparedStatement() { sqlite3_finalize(statement); }

void DbQuery::Close() {
  active_ = false;
  filtered_ = false;
  sql_.clear();
  params_.clear();
  fields_.reset();
  cells_.clear();
  texts_.clear();
  record_.clear();
  unpackedFor_.clear();
  rowCount_ = 0;
  position_ = 0;
}

DbStatus DbQuery::Failure(std::string_view reason) const {
  return DbStatus::Failure("Query on \"" + connection_.Path() + "\" failed: " + std::string(reason));
}

DbStatus DbQuery::Open(std::string_view sql, const DbParams& params) {
  Close();
  if (auto status = Run(sql, params, true); !status) {
    Close();
    return Failure(status.message);
  }
  sql_ = sql;
  params_ = params;
  return DbStatus::Success();
}

DbStatus DbQuery::Filter(std::string_view condition, const DbParams& params) {
  if (!active_) return Failure("the query is not open");
  DbParams allParams = params_;
  allParams.insert(allParams.end(), params.begin(), params.end());
  const std::string filtered =
      "SELECT * FROM (" + StripTrailingSeparators(sql_) + "\n) WHERE " + std::string(condition);
  if (auto status = Run(filtered, allParams, false); !status) return Failure(status.message);
  filtered_ = true;
  return DbStatus::Success();
}

DbStatus DbQuery::ClearFilter() {
  if (!active_) return Failure("the query is not open");
  if (auto status = Run(sql_, params_, false); !status) return Failure(status.message);
  filtered_ = false;
  return DbStatus::Success();
}

DbStatus DbQuery::Prepare(std::string_view sql, std::shared_ptr<DbPreparedStatement>& prepared) const {
  auto& known = connection_.prepared_;
  if (const auto found = known.find(std::string(sql)); found != known.end()) {
    prepared = found->second;
    sqlite3_reset(prepared->statement);
    sqlite3_clear_bindings(prepared->statement);
    return DbStatus::Success();
  }
  sqlite3* db = connection_.Handle();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
    return DbStatus::Failure(sqlite3_errmsg(db));
  }
  if (raw == nullptr) return DbStatus::Failure("the SQL text holds no statement");
  auto statement = std::make_shared<DbPreparedStatement>(raw);
  if (tail != nullptr && !OnlySeparatorsLeft(tail, sql.data() + sql.size())) {
    return DbStatus::Failure("the SQL text holds more than one statement");
  }
  if (sqlite3_stmt_readonly(raw) == 0 || sqlite3_column_count(raw) == 0) {
    return DbStatus::Failure("only queries that return rows may run");
  }
  if (known.size() >= DbConnection::kPreparedLimit) known.clear();
  known.emplace(std::string(sql), statement);
  prepared = std::move(statement);
  return DbStatus::Success();
}

DbStatus DbQuery::PrepareBound(std::string_view sql, const DbParams& params, bool describe,
                               std::shared_ptr<DbPreparedStatement>& prepared) {
  if (auto status = Prepare(sql, prepared); !status) return status;
  if (auto status = BindAll(prepared->statement, params); !status) return status;
  if (describe) {
    if (!prepared->described) DescribeColumns(*prepared, sql);
    fields_ = prepared;
  }
  return DbStatus::Success();
}

void DbQuery::StandOnFirstRecord(int columnCount) {
  active_ = true;
  record_.assign(static_cast<std::size_t>(columnCount), DbValue());
  unpackedFor_.assign(static_cast<std::size_t>(columnCount), 0);
  First();
}

DbStatus DbQuery::Run(std::string_view sql, const DbParams& params, bool describe) {
  if (!connection_.IsOpen()) return DbStatus::Failure("the database is not open");
  sqlite3* db = connection_.Handle();
  // Held for the whole run, so the error text read below is this query's and the prepared statement is
  // this query's alone while it runs, even when other threads use the connection.
  const DbLock lock(db);
  std::shared_ptr<DbPreparedStatement> prepared;
  if (auto status = PrepareBound(sql, params, describe, prepared); !status) return status;
  sqlite3_stmt* statement = prepared->statement;

  const int columnCount = sqlite3_column_count(statement);
  std::vector<StoredCell> cells;
  std::string texts;
  std::size_t rows = 0;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    for (int column = 0; column < columnCount; ++column) StoreCell(statement, column, cells, texts);
    ++rows;
  }
  // Reset at once, so the statement holds no read of the database between runs.
  sqlite3_reset(statement);
  if (rc != SQLITE_DONE) return DbStatus::Failure(sqlite3_errmsg(db));
  cells_ = std::move(cells);
  texts_ = std::move(texts);
  rowCount_ = rows;
  StandOnFirstRecord(columnCount);
  return DbStatus::Success();
}

DbStatus DbQuery::ReadEach(std::string_view sql, const DbParams& params, const std::function<bool()>& eachRecord) {
  Close();
  if (!connection_.IsOpen()) return Failure("the database is not open");
  sqlite3* db = connection_.Handle();
  // Held as long as Run holds it, for the same reasons.
  const DbLock lock(db);
  std::shared_ptr<DbPreparedStatement> prepared;
  if (auto status = PrepareBound(sql, params, true, prepared); !status) {
    Close();
    return Failure(status.message);
  }
  reading_ = prepared->statement;
  StandOnFirstRecord(sqlite3_column_count(reading_));
  int rc;
  while ((rc = sqlite3_step(reading_)) == SQLITE_ROW) {
    rowCount_ = position_ + 1;
    MovedToRecord();
    if (!eachRecord()) {
      rc = SQLITE_DONE;
      break;
    }
    ++position_;
  }
  const DbStatus status = rc == SQLITE_DONE ? DbStatus::Success() : Failure(sqlite3_errmsg(db));
  sqlite3_reset(reading_);
  reading_ = nullptr;
  Close();
  return status;
}

void DbQuery::StoreCell(sqlite3_stmt* statement, int column, std::vector<StoredCell>& cells, std::string& texts) const {
  StoredCell cell{};
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      cell.type = DbValueType::Integer;
      cell.integer = sqlite3_column_int64(statement, column);
      break;
    case SQLITE_FLOAT:
      cell.type = DbValueType::Real;
      cell.real = sqlite3_column_double(statement, column);
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const bool text = sqlite3_column_type(statement, column) == SQLITE_TEXT;
      const void* bytes = text ? static_cast<const void*>(sqlite3_column_text(statement, column))
                               : sqlite3_column_blob(statement, column);
      cell.type = text ? DbValueType::Text : DbValueType::Blob;
      cell.length = static_cast<std::uint32_t>(sqlite3_column_bytes(statement, column));
      cell.offset = texts.size();
      texts.append(static_cast<const char*>(bytes), cell.length);
      break;
    }
    default:
      cell.type = DbValueType::Null;
      break;
  }
  cells.push_back(cell);
}

DbValue DbQuery::StoredValue(const StoredCell& cell) const {
  switch (cell.type) {
    case DbValueType::Integer:
      return DbValue::Integer(cell.integer);
    case DbValueType::Real:
      return DbValue::Real(cell.real);
    case DbValueType::Text:
      return DbValue::Text(texts_.substr(cell.offset, cell.length));
    case DbValueType::Blob:
      return DbValue::Blob(texts_.substr(cell.offset, cell.length));
    case DbValueType::Null:
      break;
  }
  return DbValue();
}

void DbQuery::DescribeColumns(DbPreparedStatement& prepared, std::string_view sql) const {
  const std::vector<SqlTableAlias> aliases =
      FindTableAliases(sql, [this](std::string_view name) { return connection_.HasTable(name); });
  sqlite3_stmt* statement = prepared.statement;
  const int count = sqlite3_column_count(statement);
  for (int i = 0; i < count; ++i) {
    DbQueryColumn column;
    column.columnName = OwnColumnName(sqlite3_column_name(statement, i), sqlite3_column_origin_name(statement, i));
    if (const char* table = sqlite3_column_table_name(statement, i)) {
      for (const SqlTableAlias& alias : aliases) {
        if (EqualWithoutCase(alias.table, table)) column.qualifiers.push_back(alias.alias);
      }
      column.qualifiers.push_back(table);
    }
    prepared.columns.push_back(std::move(column));
  }
  IndexFieldNames(prepared);
  prepared.described = true;
}

void DbQuery::IndexFieldNames(DbPreparedStatement& prepared) {
  std::vector<DbQueryColumn>& columns = prepared.columns;
  std::unordered_map<std::string, int>& fieldIndex = prepared.fieldIndex;
  std::unordered_map<std::string, int> uses;
  for (const DbQueryColumn& column : columns) ++uses[FoldCase(column.columnName)];
  for (std::size_t i = 0; i < columns.size(); ++i) {
    DbQueryColumn& column = columns[i];
    const std::string folded = FoldCase(column.columnName);
    const bool unique = uses[folded] == 1;
    column.fieldName =
        unique || column.qualifiers.empty() ? column.columnName : column.qualifiers.front() + "." + column.columnName;
    auto [plain, inserted] = fieldIndex.emplace(folded, static_cast<int>(i));
    if (!inserted || !unique) plain->second = kAmbiguous;
    for (const std::string& qualifier : column.qualifiers) {
      auto [entry, added] = fieldIndex.emplace(FoldCase(qualifier + "." + column.columnName), static_cast<int>(i));
      if (!added && entry->second != static_cast<int>(i)) entry->second = kAmbiguous;
    }
  }
}

void DbQuery::Next() {
  if (position_ < rowCount_) ++position_;
  MovedToRecord();
}

void DbQuery::Prior() {
  if (position_ > 0) --position_;
  MovedToRecord();
}

void DbQuery::Last() {
  position_ = rowCount_ == 0 ? 0 : rowCount_ - 1;
  MovedToRecord();
}

bool DbQuery::MoveTo(int record) {
  if (record < 0 || static_cast<std::size_t>(record) >= rowCount_) {
    if (rowCount_ == 0) position_ = 0;
    return false;
  }
  position_ = static_cast<std::size_t>(record);
  MovedToRecord();
  return true;
}

int DbQuery::FindField(std::string_view name) const {
  if (!fields_) return -1;
  const auto found = fields_->fieldIndex.find(FoldCase(name));
  return found == fields_->fieldIndex.end() || found->second == kAmbiguous ? -1 : found->second;
}

const DbValue* DbQuery::FieldAt(int index) const {
  if (index < 0 || index >= FieldCount() || Eof()) return nullptr;
  const auto field = static_cast<std::size_t>(index);
  if (unpackedFor_[field] != visit_) {
    record_[field] = reading_ != nullptr ? ReadColumnValue(reading_, index)
                                         : StoredValue(cells_[position_ * record_.size() + field]);
    unpackedFor_[field] = visit_;
  }
  return &record_[field];
}

const DbValue* DbQuery::Field(std::string_view name, std::string* error) const {
  const char* reason = nullptr;
  int index = kAmbiguous;
  if (!active_ || !fields_) {
    reason = "the query is not open";
  } else if (const auto found = fields_->fieldIndex.find(FoldCase(name)); found == fields_->fieldIndex.end()) {
    reason = "no such field";
  } else if ((index = found->second) == kAmbiguous) {
    reason = "more than one table has it: name it Table.Field";
  } else if (Eof()) {
    reason = "no current record";
  }
  if (reason != nullptr) {
    if (error != nullptr) *error = "field \"" + std::string(name) + "\": " + reason;
    return nullptr;
  }
  return FieldAt(index);
}

}  // namespace cvx
