// Inside the Consume-All generator: one query row read into the values a record needs, key fields checked
// against the widths the key words give them, and the run-log line that says why a table failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbtools/ConsumeAllTables.h"
#include "platform/db/DbQuery.h"

namespace cvx {

// One run-log line: the table, the row (its key fields, may be empty) and the cause.
void LogConsumeAllFailure(std::string_view table, std::string_view row, std::string_view cause);
// The same, returning a table builder's failure, -1.
int RefuseTable(std::string_view table, std::string_view row, std::string_view cause);

// The three application fields of a row, each inside its field of the key words.
struct ApplicationFields {
  std::uint32_t functionId = 0;
  std::uint32_t instance = 0;
  std::uint32_t channel = 0;

  std::uint32_t ApplicationKey() const { return cvx::ApplicationKey(functionId, instance); }
  // The own key of a record of this application with the given parameter, group or application id.
  std::uint32_t OwnKey(std::uint32_t identifier) const { return cvx::OwnKey(channel, identifier); }
};

// Reads fields of the query's current record. The first failure is kept (later reads give 0), so a row is
// read whole and its failure looked at once; the key fields read so far name the row in the run log.
class RowReader {
 public:
  explicit RowReader(const DbQuery& query) : query_(query) {}

  std::int32_t Int(std::string_view field);
  double Double(std::string_view field);
  std::string LowerText(std::string_view field);
  // An integer that also names the row (an id, a chunk or frame number).
  std::int32_t Key(std::string_view field);
  // Function_Id and Instance within 0..65535, Channel within 0..255.
  ApplicationFields Application();
  // A function parameter or application id within 0..0xFFFFFF.
  std::uint32_t Identifier(std::string_view field);
  // The same, read without testing for NULL: a NULL (or missing) field is 0, "none".
  std::uint32_t IdentifierOrNone(std::string_view field);

  bool Failed() const { return !cause_.empty(); }
  const std::string& Cause() const { return cause_; }
  const std::string& Keys() const { return keys_; }

 private:
  std::uint32_t Within(std::string_view field, std::int32_t value, std::uint32_t largest);
  void Fail(std::string cause);
  void NoteKey(std::string_view field, std::int64_t value);

  const DbQuery& query_;
  std::string cause_;
  std::string keys_;
};

}  // namespace cvx
