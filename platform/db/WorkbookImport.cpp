// Workbook sheets as tables: "<sheet>$", one column per used sheet column named by row 1 (as the Access
// engine names them: an empty heading gives "F<n>", a '.' becomes '#', a repeated heading gets a number),
// one row per sheet row after the first that holds a cell, values as the cells hold them.

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/RegularFile.h"
#include "platform/db/DbImport.h"
#include "platform/db/DbTables.h"
#include "platform/db/DbText.h"
#include "platform/db/Workbook.h"

namespace cvx {

namespace {

// The Access engine reads at most 255 columns of a sheet. The tables of one workbook's sheets together
// hold at most so many values (a held row's empty cells counted too): a few seconds of inserts at most.
constexpr int kMaxTableColumns = 255;
constexpr std::uint64_t kMostTableValues = std::uint64_t{1} << 25;

bool IsPlainDecimal(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t wholeStart = pos;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos == wholeStart) return false;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t fractionStart = ++pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos == fractionStart) return false;
  }
  return pos == text.size();
}

std::vector<DbColumnSpec> HeaderColumns(const WorkbookSheet& sheet, int count) {
  std::vector<DbColumnSpec> columns;
  for (int column = 1; column <= count; ++column) {
    std::string name = sheet.CellText(1, column);
    if (name.empty()) name = std::to_string(column).insert(0, 1, 'F');
    std::replace(name.begin(), name.end(), '.', '#');
    const std::string base = name;
    for (int suffix = 1; std::any_of(columns.begin(), columns.end(),
                                     [&](const DbColumnSpec& taken) { return EqualWithoutCase(taken.name, name); });
         ++suffix) {
      name = base + std::to_string(suffix);
    }
    columns.push_back({name, ""});
  }
  return columns;
}

// A column whose cells are numbers, and texts that are plain decimal numbers, holds numbers: its texts
// become numbers too, so the column sorts and compares as numbers (a "12" typed as text among numbers).
std::vector<bool> NumericColumns(const WorkbookSheet& sheet, int count) {
  std::vector<bool> hasNumber(static_cast<std::size_t>(count), false);
  std::vector<bool> allNumeric(static_cast<std::size_t>(count), true);
  sheet.ForEachCell([&](int row, int column, const WorkbookCell& cell) {
    if (row < 2 || column > count || cell.value.IsNull()) return;
    const auto at = static_cast<std::size_t>(column - 1);
    const DbValueType type = cell.value.Type();
    if (type == DbValueType::Integer || type == DbValueType::Real) {
      hasNumber[at] = true;
    } else if (type != DbValueType::Text || !IsPlainDecimal(cell.value.Bytes())) {
      allNumeric[at] = false;
    }
  });
  std::vector<bool> numeric(static_cast<std::size_t>(count));
  for (std::size_t at = 0; at < numeric.size(); ++at) numeric[at] = hasNumber[at] && allNumeric[at];
  return numeric;
}

// The rows after the heading that hold a cell in the table's columns: a row that holds none is no
// record, so the work is the cells', not the sheet's extent.
std::size_t RecordRows(const WorkbookSheet& sheet, int count) {
  std::size_t rows = 0;
  int last = 1;
  sheet.ForEachCell([&](int row, int column, const WorkbookCell&) {
    if (row > last && column <= count) {
      ++rows;
      last = row;
    }
  });
  return rows;
}

DbStatus CopySheet(const std::string& path, sqlite3* db, const WorkbookSheet& sheet, const std::string& table,
                   std::uint64_t& values) {
  const int count = std::clamp(sheet.LastColumn(), 1, kMaxTableColumns);
  values += std::uint64_t{RecordRows(sheet, count)} * static_cast<std::uint64_t>(count);
  if (values > kMostTableValues) {
    return DbStatus::Failure("Cannot read workbook \"" + path + "\": with sheet \"" + sheet.Name() +
                             "\" its tables hold more than " + GroupedDigits(kMostTableValues) +
                             " values (the rows that hold a cell by their sheet's columns), the most a workbook "
                             "is read with");
  }
  DbTableWriter writer;
  if (auto status = writer.Create(db, table, HeaderColumns(sheet, count)); !status) {
    return DbStatus::Failure("Cannot read workbook \"" + path + "\": " + status.message);
  }
  const std::vector<bool> numeric = NumericColumns(sheet, count);
  std::vector<DbValue> record(static_cast<std::size_t>(count));
  int recordRow = 0;
  DbStatus status;
  const auto insert = [&] {
    if (recordRow == 0 || !status) return;
    if (auto inserted = writer.Insert(record); !inserted) {
      status = DbStatus::Failure("Cannot read workbook \"" + path + "\": " + inserted.message);
    }
    std::fill(record.begin(), record.end(), DbValue());
  };
  sheet.ForEachCell([&](int row, int column, const WorkbookCell& cell) {
    if (row < 2 || column > count) return;
    if (row != recordRow) {
      insert();
      recordRow = row;
    }
    const auto at = static_cast<std::size_t>(column - 1);
    DbValue value = cell.value;
    if (numeric[at] && value.Type() == DbValueType::Text) value = CellNumber(ParseDecimal(value.Bytes()).value_or(0));
    record[at] = std::move(value);
  });
  insert();
  return status;
}

}  // namespace

DbStatus ImportWorkbookFile(const std::string& path, sqlite3* db, std::vector<std::string>& tables) {
  Workbook workbook;
  if (auto status = workbook.Open(path); !status) return status;
  std::uint64_t values = 0;
  for (int index = 0; index < workbook.SheetCount(); ++index) {
    const WorkbookSheet& sheet = workbook.Sheet(index);
    const std::string table = sheet.Name() + "$";
    if (auto status = CopySheet(path, db, sheet, table, values); !status) return status;
    tables.push_back(table);
  }
  return DbStatus::Success();
}

}  // namespace cvx
