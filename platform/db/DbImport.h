// Inside the data-access layer: the readers that copy a file's tables into the in-memory database, one
// per kind of file. Each appends the names of the tables it made and names the file in its messages.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/db/DbValue.h"

namespace cvx {

DbStatus ImportAccessFile(const std::string& path, sqlite3* db, std::vector<std::string>& tables);
DbStatus ImportWorkbookFile(const std::string& path, sqlite3* db, std::vector<std::string>& tables);
DbStatus ImportSqliteFile(const std::string& path, sqlite3* db, std::vector<std::string>& tables);

}  // namespace cvx
