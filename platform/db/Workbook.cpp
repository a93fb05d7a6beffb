/*
 * Holds the sheets of an Excel workbook and the rules by which raw cells become values. Open picks
 * a reader by the file's first bytes, and the reader fills the sheets through SetCell. The free
 * functions below turn cell references, numbers and number formats into positions and DbValues: a
 * format is first judged to be a date or not, and CellDate or CellNumber then makes the value.
 * Cells are stored sparsely by a combined row and column key, so empty positions take no room.
 */
#include "platform/db/Workbook.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/RegularFile.h"
#include "platform/db/DbText.h"

namespace cvx {

const WorkbookCell* WorkbookSheet::Cell(int row, int column) const {
  const auto found = cells_.find(Key(row, column));
  return found == cells_.end() ? nullptr : &found->second;
}

std::string WorkbookSheet::CellText(int row, int column) const {
  const WorkbookCell* cell = Cell(row, column);
  if (cell == nullptr) return {};
  return cell->value.AsText().value_or(std::string());
}

void WorkbookSheet::SetCell(int row, int column, WorkbookCell cell) {
  // A cell with a formula but no cached value is still kept.
  if (cell.value.IsNull() && cell.formula.empty()) {
    cells_.erase(Key(row, column));
    return;
  }
  cells_[Key(row, column)] = std::move(cell);
  if (row > lastRow_) lastRow_ = row;
  if (column > lastColumn_) lastColumn_ = column;
}

// The pointer refers into sheets_, so reopening the workbook or adding a sheet can invalidate it.
const WorkbookSheet* Workbook::FindSheet(std::string_view name) const {
  for (const WorkbookSheet& sheet : sheets_) {
    if (EqualWithoutCase(sheet.Name(), name)) return &sheet;
  }
  return nullptr;
}

std::string TooManyCellsText() {
  return "brings the workbook past " + GroupedDigits(Workbook::kMostWorkbookCells) +
         " cells, the most one is read with";
}

DbStatus Workbook::Open(const std::string& path) {
  // Clears the sheets and the cell count, so a reused Workbook starts its cell limit afresh.
  sheets_.clear();
  cellsRead_ = 0;
  int error = 0;
  const FileHandle file(OpenRegularFileStream(path, error, kLargestWorkbookFile));
  if (!file) return DbStatus::Failure("Cannot open \"" + path + "\": " + OpenErrorText(error, kLargestWorkbookFile));
  unsigned char head[8] = {};
  const std::size_t size = std::fread(head, 1, sizeof head, file.get());
  DbStatus status;
  // The size tests come first because a short file leaves the rest of head at zero. An empty file
  // matches neither kind and is reported as no workbook.
  if (size == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
    status = ReadXlsWorkbook(path, *this);
  } else if (size >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) {
    status = ReadXlsxWorkbook(path, *this);
  } else {
    status = DbStatus::Failure("\"" + path + "\" is not an Excel workbook");
  }
  // A reader may fail after adding some sheets; a failed Open leaves none of them behind.
  if (!status) sheets_.clear();
  return status;
}

bool ParseCellReference(std::string_view reference, int& row, int& column) {
  std::size_t pos = 0;
  auto skipDollar = [&] {
    if (pos < reference.size() && reference[pos] == '$') ++pos;
  };
  skipDollar();
  long col = 0;
  const std::size_t lettersStart = pos;
  while (pos < reference.size() && std::isalpha(static_cast<unsigned char>(reference[pos])) && pos - lettersStart < 3) {
    // Letters count in base 26 with A as 1, not 0: "AB" is 1 * 26 + 2 = 28, and "XFD" is 16384,
    // the last column.
    col = col * 26 + (std::toupper(static_cast<unsigned char>(reference[pos])) - 'A' + 1);
    ++pos;
  }
  if (pos == lettersStart) return false;
  skipDollar();
  long r = 0;
  const std::size_t digitsStart = pos;
  while (pos < reference.size() && std::isdigit(static_cast<unsigned char>(reference[pos])) && pos - digitsStart < 7) {
    r = r * 10 + (reference[pos] - '0');
    ++pos;
  }
  // The caps of three letters and seven digits keep the sums small. A fourth letter leaves no
  // digit where one is due, and an eighth digit is left over, so both fail here.
  if (pos == digitsStart || pos != reference.size()) return false;
  if (r < 1 || r > kWorkbookMaxRows || col < 1 || col > kWorkbookMaxColumns) return false;
  // The outputs are written only on success.
  row = static_cast<int>(r);
  column = static_cast<int>(col);
  return true;
}

DbValue CellNumber(double value) {
  // Above this, a double can no longer hold every whole number, so larger values stay reals.
  constexpr double kLargestExactWhole = 9007199254740992.0;  // 2^53
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= kLargestExactWhole) {
    return DbValue::Integer(static_cast<std::int64_t>(value));
  }
  return DbValue::Real(value);
}

bool IsBuiltInDateFormat(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Looks for the first date letter that is not literal text. "yyyy-mm-dd" is a date; a 0.0 followed
// by a quoted "days" is not, because the quoted run is skipped. An unclosed quote or bracket gives
// false.
bool IsDateFormatCode(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const std::size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (c == '\\' || c == '_' || c == '*') {
      // These three characters make the next one literal or a spacing or fill character, so it is
      // stepped over.
      ++i;
    } else if (c == '[') {
      const std::size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) return false;
      const std::string_view inside = code.substr(i + 1, end - i - 1);
      // Brackets holding only h, m or s show elapsed time, as in "[h]:mm"; others, such as
      // "[Red]", are skipped.
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) return true;
      i = end;
    } else if (std::string_view("yYmMdDhHsS").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

DbValue CellDate(double serial, bool date1904) {
  // Days between the two epochs the format knows, 1899-12-30 and 1904-01-01.
  constexpr double k1904Offset = 1462.0;
  const auto text = FormatSerialDateTime(date1904 ? serial + k1904Offset : serial);
  // The fallback keeps the serial as stored, without the 1904 shift: 4000000 has no date text and
  // becomes the integer 4000000.
  return text ? DbValue::Text(*text) : CellNumber(serial);
}

}  // namespace cvx
