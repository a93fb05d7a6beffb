// Fuzz target: an .xls workbook stream (the compound file's "Workbook" stream) through the reader of the
// formula cells' cached results, then every result read as the workbook reader files it. Input: the
// stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/db/BiffFormulas.h"
#include "platform/db/Workbook.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cvx;
  std::vector<BiffSheetFormulas> sheets;
  const DbStatus status = ReadBiffFormulaResults(std::span<const std::uint8_t>(data, size), sheets);
  if (!status) {
    fuzz::Require(!status.message.empty(), "a refused stream says why");
    return 0;
  }
  for (const BiffSheetFormulas& formulas : sheets) {
    WorkbookSheet sheet(formulas.name);
    for (const BiffFormulaResult& result : formulas.results) sheet.SetCell(result.row + 1, result.column + 1, {result.value, {}});
    sheet.CellText(sheet.LastRow(), sheet.LastColumn());
  }
  return 0;
}
