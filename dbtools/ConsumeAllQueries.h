// The statements a Consume-All run sends to the configuration database, in the Access engine's form
// (alias-qualified bracketed columns, left joins nested one parenthesis each). The configuration id is
// bound as :id and a data type as :datatype; text compares without case in the query layer.
#pragma once

#include <string>

namespace cvx {

std::string SourceTableSql();
std::string RateTableSql();
std::string StatusParameterTableSql();
std::string GroupTableSql();

// The member columns the typed parameter tables read beyond the Binary ones.
enum class MemberColumns { Sized, WithOffset, WithOffsetAndScale };
// Binary, Bitfield, Text, Integer, Unsigned and Float: the members of the data type :datatype.
std::string TypedParameterTableSql(MemberColumns columns);
// Every member whose data type is none of the others.
std::string EnumParameterTableSql();

std::string ParameterElementTableSql();
std::string Message2ElementTableSql();
std::string MessageTableSql();
std::string Frame2MessageTableSql();

std::string DbPropertiesSql();
std::string ConfigurationSql();

}  // namespace cvx
