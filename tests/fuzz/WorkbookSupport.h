// What the workbook targets share: the checks on a workbook a reader gave, and on a refusal.
#pragma once

#include <algorithm>

#include "platform/db/Workbook.h"
#include "tests/fuzz/FuzzSupport.h"

namespace cvx::fuzz {

// A refused workbook says why; a read one keeps its sheets inside the sheet limits, each found by its own
// name, and gives the cells a sheet window shows first.
inline void CheckWorkbook(const DbStatus& status, const Workbook& workbook) {
  if (!status) {
    Require(!status.message.empty(), "a refused workbook says why");
    return;
  }
  for (int index = 0; index < workbook.SheetCount(); ++index) {
    const WorkbookSheet& sheet = workbook.Sheet(index);
    Require(sheet.LastRow() >= 0 && sheet.LastRow() <= kWorkbookMaxRows, "a sheet's rows lie inside the sheet limits");
    Require(sheet.LastColumn() >= 0 && sheet.LastColumn() <= kWorkbookMaxColumns,
            "a sheet's columns lie inside the sheet limits");
    for (int row = 1; row <= std::min(sheet.LastRow(), 64); ++row) {
      for (int column = 1; column <= std::min(sheet.LastColumn(), 32); ++column) sheet.CellText(row, column);
    }
    sheet.CellText(sheet.LastRow(), sheet.LastColumn());
    Require(workbook.FindSheet(sheet.Name()) != nullptr, "a sheet is found by its own name");
  }
}

}  // namespace cvx::fuzz
