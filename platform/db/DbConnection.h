// The data-access connection: an Access database (.mdb, .accdb), an Excel workbook (.xls, .xlsx) or a
// SQLite database, read when it is opened into an in-memory SQLite database that the queries run on.
// The file itself is only read, never written; the in-memory copy answers queries only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/DbValue.h"

struct sqlite3;

namespace cvx {

struct DbPreparedStatement;

// The largest database file opened: an Access database can hold no more, and the whole file is copied
// into memory. (A workbook has the lower limit of the workbook reader.)
inline constexpr std::uint64_t kLargestDatabaseFile = std::uint64_t{2} << 30;

class DbConnection {
 public:
  DbConnection() = default;
  ~DbConnection();
  DbConnection(const DbConnection&) = delete;
  DbConnection& operator=(const DbConnection&) = delete;

  // Closes what is open, then reads the file; the kind of file is told by its contents, not its name.
  // Only a regular file of at most kLargestDatabaseFile is read.
  // Workbook sheets become tables named "<sheet>$" whose columns are named by the sheet's first row.
  DbStatus Open(const std::string& path);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Path() const { return path_; }

  // The user tables, in the order the file keeps them (workbook sheets in workbook order).
  const std::vector<std::string>& TableNames() const { return tables_; }
  bool HasTable(std::string_view name) const;

  // An index on columns of a table of the in-memory copy, which keeps none of the file's own indexes; for
  // the columns a caller's queries join and filter on. The file is never written. A table or column the
  // database lacks is refused with the reason.
  DbStatus CreateIndex(std::string_view table, std::initializer_list<std::string_view> columns);

  // For DbQuery. The connection serializes its own use, so queries may run on it from several threads.
  sqlite3* Handle() const { return db_; }

 private:
  friend class DbQuery;
  DbStatus Import(const std::string& path);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::vector<std::string> tables_;
  int indexCount_ = 0;
  // By SQL text; used under the database's own mutex. A text the connection has not seen costs a
  // preparation; past the limit the texts start afresh.
  static constexpr std::size_t kPreparedLimit = 256;
  mutable std::unordered_map<std::string, std::shared_ptr<DbPreparedStatement>> prepared_;
};

// The name quoted for SQL text ("name", every '"' doubled), for a table or field name that comes from a
// file, such as a sheet name. Values never go into SQL text: bind them as parameters (DbQuery::Open).
std::string QuoteIdentifier(std::string_view name);

}  // namespace cvx
