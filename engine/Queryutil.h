// The database field helpers: one field of a query's current record as text, lower-case text, integer,
// octal, hexadecimal or double. Each returns 0 on success and -1 otherwise, and always leaves a value:
// "" / 0 / 0.0 when the field is missing, null, empty (texts) or does not convert. Nothing is shown or
// logged; the callers decide. Numbers convert the same in every locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/DbQuery.h"

namespace cvx {

// The value as text with trailing blanks (and control characters) removed; leading blanks stay.
int GetQueryFieldText(const DbQuery& query, std::string_view field, std::string& text);
// As GetQueryFieldText, then lower-cased (the letters of Windows-1252).
int GetQueryFieldLowerText(const DbQuery& query, std::string_view field, std::string& text);
// Whole numbers as they are, fractions rounded half to even, number texts converted; -1 outside 32 bits.
int GetQueryFieldInt(const DbQuery& query, std::string_view field, std::int32_t& value);
// The first 8 characters of the trimmed, lower-cased text, blanks dropped, read as "%o" reads them
// (an ARINC-429 label written 203 gives 131); -1 when no digit could be read.
int GetQueryFieldOctal(const DbQuery& query, std::string_view field, std::int32_t& value);
// As GetQueryFieldOctal, read as "%x" reads (an optional "0x" first).
int GetQueryFieldHex(const DbQuery& query, std::string_view field, std::int32_t& value);
int GetQueryFieldDouble(const DbQuery& query, std::string_view field, double& value);

// The same for a field found once by DbQuery::FindField (-1 is a missing field), as a loop over many rows
// reads it.
int GetQueryFieldText(const DbQuery& query, int field, std::string& text);
int GetQueryFieldLowerText(const DbQuery& query, int field, std::string& text);
int GetQueryFieldInt(const DbQuery& query, int field, std::int32_t& value);
int GetQueryFieldDouble(const DbQuery& query, int field, double& value);

}  // namespace cvx
