// The worksheets and cells of a BIFF8 workbook stream (the "Workbook" stream of an .xls file), read record
// by record with bounded reads; formula cells give the result their writer cached.
#pragma once

#include <cstdint>
#include <span>

#include "platform/db/Workbook.h"

namespace cvx {

// Fills the workbook with one sheet per worksheet, in the order the workbook lists them (charts, macro
// sheets and modules are left out): numbers as CellNumber, numbers in a date format as CellDate, texts
// in UTF-8, booleans as 1 or 0, error values as null. Fails with the reason for a stream of an older
// Excel version, a password-protected workbook and a damaged stream (a record or text that runs past
// its end, a sheet that does not start where the workbook says or that overlaps another, a cell outside
// the sheet, a shared text the table does not hold).
DbStatus ReadBiffWorkbook(std::span<const std::uint8_t> stream, Workbook& workbook);

}  // namespace cvx
