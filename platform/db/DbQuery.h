// A query on a DbConnection: SQL text with named parameters, the rows it returns (all read at once, so the
// record count is known and the query may move back and forth), and fields by name as the Access engine
// names them: a column's own name, or "Table.Column" (or "Alias.Column") when two joined tables both have it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/DbConnection.h"
#include "platform/db/DbValue.h"

struct sqlite3_stmt;

namespace cvx {

// One bound value: ":name" in the SQL text (name given with or without the ':').
struct DbParam {
  DbParam(std::string paramName, DbValue paramValue) : name(std::move(paramName)), value(std::move(paramValue)) {}
  DbParam(std::string paramName, int paramValue) : DbParam(std::move(paramName), DbValue::Integer(paramValue)) {}
  DbParam(std::string paramName, std::int64_t paramValue)
      : DbParam(std::move(paramName), DbValue::Integer(paramValue)) {}
  DbParam(std::string paramName, double paramValue) : DbParam(std::move(paramName), DbValue::Real(paramValue)) {}
  DbParam(std::string paramName, std::string paramValue)
      : DbParam(std::move(paramName), DbValue::Text(std::move(paramValue))) {}
  DbParam(std::string paramName, const char* paramValue) : DbParam(std::move(paramName), std::string(paramValue)) {}

  std::string name;
  DbValue value;
};
using DbParams = std::vector<DbParam>;

// A field of a query's rows.
struct DbQueryColumn {
  std::string fieldName;                // as the field is named: "Name" or "Table.Name"
  std::string columnName;               // the column's own name
  std::vector<std::string> qualifiers;  // the table and its aliases, for "Qualifier.Column"
};

// An SQL text prepared once on its connection, which keeps it while it is open: run again, the text is
// neither prepared nor described again (the tree runs the same few texts tens of thousands of times).
struct DbPreparedStatement {
  explicit DbPreparedStatement(sqlite3_stmt* prepared) : statement(prepared) {}
  ~DbPreparedStatement();
  DbPreparedStatement(const DbPreparedStatement&) = delete;
  DbPreparedStatement& operator=(const DbPreparedStatement&) = delete;

  sqlite3_stmt* statement;
  bool described = false;
  std::vector<DbQueryColumn> columns;
  std::unordered_map<std::string, int> fieldIndex;  // folded names, qualified and plain
};

class DbQuery {
 public:
  // The query belongs to one thread at a time; several queries, on several threads, may share one
  // connection, which must outlive them.
  explicit DbQuery(const DbConnection& connection) : connection_(connection) {}

  // Runs one SELECT (other statements are refused). Every parameter of the text must be given a value and
  // every value must name a parameter of the text. On success the query stands on its first record
  // (Eof when there is none); on failure it is closed and the message names the database and the reason.
  DbStatus Open(std::string_view sql, const DbParams& params = {});
  void Close();
  bool Active() const { return active_; }

  // Runs one SELECT as Open does but keeps none of its rows, for a reader that goes once through a result
  // too large to hold twice: eachRecord runs on every record in turn, with the query standing on it (its
  // fields read as on an open query, RecNo its number, RecordCount the records so far), and returns false
  // to stop there. The connection stays locked meanwhile, so eachRecord only reads the record: it neither
  // moves nor filters the query, nor runs another. The query is closed afterwards.
  DbStatus ReadEach(std::string_view sql, const DbParams& params, const std::function<bool()>& eachRecord);

  // Keeps the rows of the open query for which condition holds: an SQL expression over its fields (by
  // their own column names) whose values, typed texts above all, come in as :name parameters. The query
  // stands on its first record afterwards. ClearFilter shows every row again. A failed filter leaves the
  // rows as they were.
  DbStatus Filter(std::string_view condition, const DbParams& params = {});
  DbStatus ClearFilter();
  bool Filtered() const { return filtered_; }

  int RecordCount() const { return static_cast<int>(rowCount_); }
  // Eof: moved past the last record (or there is none); Bof: on the first record (or there is none).
  bool Eof() const { return position_ >= rowCount_; }
  bool Bof() const { return rowCount_ == 0 || position_ == 0; }
  void First() { MoveTo(0); }
  void Next();
  void Prior();
  void Last();
  // 0-based number of the current record (RecordCount() when at the end); MoveTo fails outside the rows.
  int RecNo() const { return static_cast<int>(position_); }
  bool MoveTo(int record);

  int FieldCount() const { return fields_ ? static_cast<int>(fields_->columns.size()) : 0; }
  const std::string& FieldName(int index) const { return fields_->columns[static_cast<std::size_t>(index)].fieldName; }
  // The index of a field by name (without regard to case), or -1 when there is none or it is ambiguous.
  int FindField(std::string_view name) const;
  // The named field of the current record, or nullptr when there is no such field or no current record;
  // the reason then goes to *error. The value stays valid until the query moves, is reopened or closed.
  const DbValue* Field(std::string_view name, std::string* error = nullptr) const;
  const DbValue* FieldAt(int index) const;

 private:
  static constexpr int kAmbiguous = -2;

  DbStatus Run(std::string_view sql, const DbParams& params, bool describe);
  // With the connection locked: the statement of the text, bound, and described when describe is set.
  DbStatus PrepareBound(std::string_view sql, const DbParams& params, bool describe,
                        std::shared_ptr<DbPreparedStatement>& prepared);
  void StandOnFirstRecord(int columnCount);
  DbStatus Prepare(std::string_view sql, std::shared_ptr<DbPreparedStatement>& prepared) const;
  void DescribeColumns(DbPreparedStatement& prepared, std::string_view sql) const;
  static void IndexFieldNames(DbPreparedStatement& prepared);
  DbStatus Failure(std::string_view reason) const;

  const DbConnection& connection_;
  bool active_ = false;
  bool filtered_ = false;
  std::string sql_;
  DbParams params_;
  // The fields of the query's own text (a filter keeps them).
  std::shared_ptr<const DbPreparedStatement> fields_;
  // The rows are kept compact (a large result would otherwise cost more in allocation than in SQL), and a
  // field of the current record is unpacked into record_ when it is first read there (from reading_ while
  // ReadEach runs, else from cells_): a reader of a few fields of wide rows pays for those alone.
  struct StoredCell {
    DbValueType type;
    std::uint32_t length;  // of a text or blob in texts_
    union {
      std::int64_t integer;
      double real;
      std::size_t offset;
    };
  };
  void StoreCell(sqlite3_stmt* statement, int column, std::vector<StoredCell>& cells, std::string& texts) const;
  DbValue StoredValue(const StoredCell& cell) const;
  // Every field of the record the query now stands on is still to be unpacked.
  void MovedToRecord() { ++visit_; }

  sqlite3_stmt* reading_ = nullptr;
  std::vector<StoredCell> cells_;  // row after row
  std::string texts_;
  mutable std::vector<DbValue> record_;
  // For each field, the visit_ of the current record it was last unpacked in; each move is a new visit.
  mutable std::vector<std::uint64_t> unpackedFor_;
  std::uint64_t visit_ = 0;
  std::size_t rowCount_ = 0;
  std::size_t position_ = 0;
};

}  // namespace cvx
