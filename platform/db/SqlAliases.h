// Inside the data-access layer: the table aliases of a query's FROM clause ("ScheduledParameterGroup AS
// SPG"), which name the fields of a join the way the Access engine names them ("SPG.FunctionParameterId").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cvx {

struct SqlTableAlias {
  std::string alias;
  std::string table;
};

// Every "table [AS] alias" that follows FROM, JOIN, ',' or '(' where isTable accepts the table name.
// Names may be bare, [bracketed], "quoted" or `quoted`; string literals and comments are skipped.
std::vector<SqlTableAlias> FindTableAliases(std::string_view sql, const std::function<bool(std::string_view)>& isTable);

}  // namespace cvx
