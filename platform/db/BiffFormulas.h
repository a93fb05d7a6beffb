// The cached results of the formula cells of a BIFF8 workbook stream (the "Workbook" stream of an .xls
// file), which libfreexl does not give: per worksheet, each FORMULA record's number, boolean or text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/db/DbValue.h"

namespace cvx {

struct BiffFormulaResult {
  int row = 0;  // 0-based, as BIFF counts
  int column = 0;
  DbValue value;  // as a cell value (CellNumber); null for an error value or an empty text
};

struct BiffSheetFormulas {
  std::string name;  // UTF-8
  std::vector<BiffFormulaResult> results;
};

// Walks the stream's records with bounded reads. A stream of an older BIFF version gives no sheets (and
// success); records that run past the stream or a sheet offset outside it give a failure.
DbStatus ReadBiffFormulaResults(std::span<const std::uint8_t> stream, std::vector<BiffSheetFormulas>& sheets);

}  // namespace cvx
