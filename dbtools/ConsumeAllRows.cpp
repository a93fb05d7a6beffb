#include "dbtools/ConsumeAllRows.h"

#include "engine/Queryutil.h"
#include "engine/RunLog.h"

namespace cvx {

namespace {

std::string Unread(std::string_view field) {
  return "field " + std::string(field) + " is NULL, missing or not a number";
}

}  // namespace

void LogConsumeAllFailure(std::string_view table, std::string_view row, std::string_view cause) {
  const std::string where = row.empty() ? std::string(table) : std::string(table) + ", row " + std::string(row);
  RunLogWrite("\n%-25s Consume All: %s: %s", LogTimeNow().text, where.c_str(), std::string(cause).c_str());
}

int RefuseTable(std::string_view table, std::string_view row, std::string_view cause) {
  LogConsumeAllFailure(table, row, cause);
  return -1;
}

void RowReader::Fail(std::string cause) {
  if (cause_.empty()) cause_ = std::move(cause);
}

void RowReader::NoteKey(std::string_view field, std::int64_t value) {
  if (!keys_.empty()) keys_ += ", ";
  keys_ += std::string(field) + " " + std::to_string(value);
}

std::int32_t RowReader::Int(std::string_view field) {
  std::int32_t value = 0;
  if (Failed()) return 0;
  if (GetQueryFieldInt(query_, field, value) != 0) Fail(Unread(field));
  return value;
}

double RowReader::Double(std::string_view field) {
  double value = 0;
  if (Failed()) return 0;
  if (GetQueryFieldDouble(query_, field, value) != 0) Fail(Unread(field));
  return value;
}

std::string RowReader::LowerText(std::string_view field) {
  std::string text;
  if (Failed()) return text;
  if (GetQueryFieldLowerText(query_, field, text) != 0) {
    Fail("field " + std::string(field) + " is NULL, missing or empty");
  }
  return text;
}

std::int32_t RowReader::Key(std::string_view field) {
  const std::int32_t value = Int(field);
  if (!Failed()) NoteKey(field, value);
  return value;
}

std::uint32_t RowReader::Within(std::string_view field, std::int32_t value, std::uint32_t largest) {
  if (Failed()) return 0;
  NoteKey(field, value);
  if (value < 0 || static_cast<std::uint32_t>(value) > largest) {
    Fail(std::string(field) + " " + std::to_string(value) + " is outside 0.." + std::to_string(largest));
    return 0;
  }
  return static_cast<std::uint32_t>(value);
}

ApplicationFields RowReader::Application() {
  ApplicationFields fields;
  fields.functionId = Within("Function_Id", Int("Function_Id"), 0xFFFF);
  fields.instance = Within("Instance", Int("Instance"), 0xFFFF);
  fields.channel = Within("Channel", Int("Channel"), 0xFF);
  return fields;
}

std::uint32_t RowReader::Identifier(std::string_view field) { return Within(field, Int(field), 0xFFFFFF); }

std::uint32_t RowReader::IdentifierOrNone(std::string_view field) {
  std::int32_t value = 0;
  if (Failed()) return 0;
  if (GetQueryFieldInt(query_, field, value) != 0) value = 0;
  return Within(field, value, 0xFFFFFF);
}

}  // namespace cvx
