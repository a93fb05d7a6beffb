#include "arinc/FdrSpreadsheet.h"

#include <algorithm>
#include <charconv>

#include "engine/Queryutil.h"
#include "platform/db/DbQuery.h"

namespace cvx {

namespace {

std::optional<std::int32_t> IntField(const DbQuery& query, std::string_view field) {
  std::int32_t value = 0;
  if (GetQueryFieldInt(query, field, value) != 0) return std::nullopt;
  return value;
}

std::string TextField(const DbQuery& query, std::string_view field) {
  std::string text;
  GetQueryFieldText(query, field, text);
  return text;
}

// An empty cell scales by 1.0; one that holds something other than a number cannot be used.
std::optional<double> ResolutionField(const DbQuery& query) {
  if (TextField(query, "Resolution").empty()) return 1.0;
  double value = 0.0;
  if (GetQueryFieldDouble(query, "Resolution", value) != 0) return std::nullopt;
  return value;
}

FdrRow ReadRow(const DbQuery& query, std::int32_t word) {
  FdrRow row;
  row.word = word;
  GetQueryFieldLowerText(query, "SF", row.subFrame);
  row.startBit = IntField(query, "StartBit");
  row.stopBit = IntField(query, "StopBit");
  row.splitWord = IntField(query, "SplitWrd");
  row.parameterName = TextField(query, "FQLParameterName");
  row.applicationName = TextField(query, "FQLApplicationName");
  row.groupName = TextField(query, "GroupName");
  row.units = TextField(query, "Units");
  row.dataType = TextField(query, "PDDDataType");
  row.resolution = ResolutionField(query);
  return row;
}

// "all" is 0, a sub-frame number 1 to 4 itself.
std::optional<std::int32_t> SubFrameNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text == "all") return 0;
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > kA717SubFrames) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

DbStatus ReadFdrSheet(const DbConnection& connection, std::string_view sheet, std::vector<FdrRow>& rows) {
  rows.clear();
  DbQuery query(connection);
  // The sheet's own order is kept for equal words, so the rows are sorted here rather than by the query.
  if (DbStatus status = query.Open("SELECT * FROM " + QuoteIdentifier(sheet)); !status) return status;
  if (query.FindField("Word") < 0) return DbStatus::Failure("sheet \"" + std::string(sheet) + "\" has no Word column");
  for (; !query.Eof(); query.Next()) {
    if (const auto word = IntField(query, "Word")) rows.push_back(ReadRow(query, *word));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const FdrRow& a, const FdrRow& b) { return a.word < b.word; });
  return DbStatus::Success();
}

std::int32_t LoadFdrRows(ARINC717Class& receiver, std::span<const FdrRow> rows) {
  std::int32_t invalid = 0;
  for (const FdrRow& row : rows) {
    const auto subFrame = SubFrameNumber(row.subFrame);
    const bool readable = subFrame && row.startBit && row.stopBit && row.splitWord && row.resolution &&
                          !row.parameterName.empty() && !row.dataType.empty();
    if (!readable || receiver.AddParameter({row.parameterName, row.applicationName, row.groupName, row.units,
                                            row.dataType, *row.resolution, row.word, *row.splitWord != 0,
                                            *row.startBit, *row.stopBit, *subFrame}) != 0) {
      ++invalid;
    }
  }
  return invalid;
}

}  // namespace cvx
