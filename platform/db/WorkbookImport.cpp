// Workbook sheets as tables: "<sheet>$", one column per used sheet column named by row 1 (as the Access
// engine names them: an empty heading gives "F<n>", a '.' becomes '#', a repeated heading gets a number),
// one row per sheet row after the first, values as the cells hold them.

#include <algorithm>
#include <cctype>

#include "platform/db/DbImport.h"
#include "platform/db/DbTables.h"
#include "platform/db/DbText.h"
#include "platform/db/Workbook.h"

namespace cvx {

namespace {

// The Access engine reads at most 255 columns of a sheet; the cell limit keeps a sheet with one cell far
// down and far right from filling memory with empty rows.
constexpr int kMaxTableColumns = 255;
constexpr std::size_t kMaxTableCells = std::size_t{1} << 25;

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
  std::vector<bool> numeric(static_cast<std::size_t>(count), false);
  for (int column = 1; column <= count; ++column) {
    bool hasNumber = false;
    bool allNumeric = true;
    for (int row = 2; row <= sheet.LastRow() && allNumeric; ++row) {
      const WorkbookCell* cell = sheet.Cell(row, column);
      if (cell == nullptr || cell->value.IsNull()) continue;
      const DbValueType type = cell->value.Type();
      if (type == DbValueType::Integer || type == DbValueType::Real) {
        hasNumber = true;
      } else if (type != DbValueType::Text || !IsPlainDecimal(cell->value.Bytes())) {
        allNumeric = false;
      }
    }
    numeric[static_cast<std::size_t>(column - 1)] = hasNumber && allNumeric;
  }
  return numeric;
}

DbStatus CopySheet(const std::string& path, sqlite3* db, const WorkbookSheet& sheet, const std::string& table) {
  const int count = std::clamp(sheet.LastColumn(), 1, kMaxTableColumns);
  const std::size_t rows = sheet.LastRow() > 1 ? static_cast<std::size_t>(sheet.LastRow() - 1) : 0;
  if (rows * static_cast<std::size_t>(count) > kMaxTableCells) {
    return DbStatus::Failure("Cannot read workbook \"" + path + "\": sheet \"" + sheet.Name() + "\" is too large (" +
                             std::to_string(rows) + " rows of " + std::to_string(count) + " columns)");
  }
  DbTableWriter writer;
  if (auto status = writer.Create(db, table, HeaderColumns(sheet, count)); !status) {
    return DbStatus::Failure("Cannot read workbook \"" + path + "\": " + status.message);
  }
  const std::vector<bool> numeric = NumericColumns(sheet, count);
  std::vector<DbValue> values(static_cast<std::size_t>(count));
  for (int row = 2; row <= sheet.LastRow(); ++row) {
    for (int column = 1; column <= count; ++column) {
      const WorkbookCell* cell = sheet.Cell(row, column);
      DbValue value = cell != nullptr ? cell->value : DbValue();
      if (numeric[static_cast<std::size_t>(column - 1)] && value.Type() == DbValueType::Text) {
        value = CellNumber(ParseDecimal(value.Bytes()).value_or(0));
      }
      values[static_cast<std::size_t>(column - 1)] = std::move(value);
    }
    if (auto status = writer.Insert(values); !status) {
      return DbStatus::Failure("Cannot read workbook \"" + path + "\": " + status.message);
    }
  }
  return DbStatus::Success();
}

}  // namespace

DbStatus ImportWorkbookFile(const std::string& path, sqlite3* db, std::vector<std::string>& tables) {
  Workbook workbook;
  if (auto status = workbook.Open(path); !status) return status;
  for (int index = 0; index < workbook.SheetCount(); ++index) {
    const WorkbookSheet& sheet = workbook.Sheet(index);
    const std::string table = sheet.Name() + "$";
    if (auto status = CopySheet(path, db, sheet, table); !status) return status;
    tables.push_back(table);
  }
  return DbStatus::Success();
}

}  // namespace cvx
