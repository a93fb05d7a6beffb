// Excel workbooks (.xls, .xlsx) read cell by cell: the stand-in for the spreadsheet program's automation
// (open a workbook, a worksheet by number or name, a cell by row and column) and the source of the
// sheet tables of DbConnection. Files are only read: no macro runs and no formula is computed; a formula
// cell holds the value its writer cached (none when the writer cached none).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbValue.h"

namespace cvx {

struct WorkbookCell {
  // Numbers (whole ones as integers), texts, booleans as 1 or 0, dates as ISO texts; null for an
  // error value or a formula without a cached value.
  DbValue value;
  // The formula as "=..." in A1 notation where the file keeps its text (.xlsx); empty otherwise.
  std::string formula;
};

class WorkbookSheet {
 public:
  explicit WorkbookSheet(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  // The last row and column (1-based) that hold a cell; 0 for an empty sheet.
  int LastRow() const { return lastRow_; }
  int LastColumn() const { return lastColumn_; }
  // The cell at row and column (1-based, A = 1), or nullptr when the sheet holds none there.
  const WorkbookCell* Cell(int row, int column) const;
  // The cell's value as text ("" for an empty cell or a null value).
  std::string CellText(int row, int column) const;

  // Calls visit(row, column, cell) for each cell the sheet holds, row by row and left to right in a row:
  // the work is the cells', however far apart they lie.
  template <typename Visit>
  void ForEachCell(Visit&& visit) const {
    for (const auto& [key, cell] : cells_) visit(static_cast<int>(key >> 32), static_cast<int>(key & 0xFFFFFFFFu), cell);
  }

  // For the readers. A cell with neither a value nor a formula is not kept.
  void SetCell(int row, int column, WorkbookCell cell);

 private:
  static std::uint64_t Key(int row, int column) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) | static_cast<std::uint32_t>(column);
  }

  std::string name_;
  // In row and then column order.
  std::map<std::uint64_t, WorkbookCell> cells_;
  int lastRow_ = 0;
  int lastColumn_ = 0;
};

class Workbook {
 public:
  // Reads the whole workbook; the kind (.xls or .xlsx) is told by the file's contents.
  DbStatus Open(const std::string& path);

  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  // The sheets in workbook order (index 0 is the first worksheet).
  const WorkbookSheet& Sheet(int index) const { return sheets_[static_cast<std::size_t>(index)]; }
  // The sheet of that name (without regard to case), or nullptr.
  const WorkbookSheet* FindSheet(std::string_view name) const;

  // For the readers.
  std::vector<WorkbookSheet>& Sheets() { return sheets_; }
  // For the readers: counts one more cell read, in any sheet; false once the workbook has given more
  // than kMostWorkbookCells, when the reader refuses it with TooManyCellsText.
  bool CountCell() { return ++cellsRead_ <= kMostWorkbookCells; }

  // The most cells read from one workbook, in all its sheets together: far more than any database
  // workbook holds, and few enough to be read in a moment and held in a modest amount of memory.
  static constexpr std::uint64_t kMostWorkbookCells = 1'000'000;

 private:
  std::vector<WorkbookSheet> sheets_;
  std::uint64_t cellsRead_ = 0;
};

// Why a workbook with more than Workbook::kMostWorkbookCells cells is refused, with that limit, said of
// the sheet that went past it ("sheet \"Data\" brings the workbook past ...").
std::string TooManyCellsText();

// The largest workbook file read: no real workbook comes near it, and an .xls is read whole into memory.
inline constexpr std::uint64_t kLargestWorkbookFile = std::uint64_t{256} << 20;

// The largest sheet either format can hold.
inline constexpr int kWorkbookMaxRows = 1048576;
inline constexpr int kWorkbookMaxColumns = 16384;

// "B12" as row 12, column 2 (also "$B$12"); false for anything else or a cell outside the sheet limits.
bool ParseCellReference(std::string_view reference, int& row, int& column);

// A number as a cell value: whole numbers of at most 2^53 as integers, so they read "5" and not "5.0".
DbValue CellNumber(double value);

// Whether a number format shows a date or time: the built-in formats by their id, the others by their
// format code (a code with y, m, d, h or s outside quoted texts, escapes and [colour] brackets).
bool IsBuiltInDateFormat(int id);
bool IsDateFormatCode(std::string_view code);
// A number in a date format as a cell value: its date text (FormatSerialDateTime), counting days from
// 1904-01-01 in a workbook that says so; the number itself when it is no date.
DbValue CellDate(double serial, bool date1904);

DbStatus ReadXlsWorkbook(const std::string& path, Workbook& workbook);
DbStatus ReadXlsxWorkbook(const std::string& path, Workbook& workbook);

}  // namespace cvx
