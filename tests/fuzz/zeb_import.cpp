// Fuzz target: a ZEB configuration file imported into the parameter grid, which then holds every row and,
// on the rows it filled, the status and a type of the import's own texts. Input: the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/FuzzSupport.h"
#include "transmit/ParamTxImport.h"

namespace {

using namespace cvx;
using fuzz::Require;

bool IsImportedType(const std::string& type) {
  return type == "Unknown" ||
         std::find(kParamTxTypeTexts.begin(), kParamTxTypeTexts.end(), type) != kParamTxTypeTexts.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ParamTxGrid grid;
  grid.SetCell(1, kFixedColumn, "kept");  // no import writes TBB Data
  if (!ImportZebConfig(std::span<const std::uint8_t>(data, size), grid).ok) {
    Require(grid.Cell(1, kFixedColumn) == "kept", "a refused file leaves every row");
    return 0;
  }
  Require(grid.RowCount() == kParamTxGridRows && grid.Cell(1, kFixedColumn).empty(), "an import replaces every row");
  for (int row = 1; row < kParamTxGridRows; ++row) {
    if (grid.IsRowEmpty(row)) continue;
    Require(grid.Cell(row, kStatusColumn) == kFreshValid, "imported rows are fresh and valid");
    Require(IsImportedType(grid.Cell(row, kTypeColumn)), "imported rows get a type text of the import");
    Require(grid.Cell(row, kNameColumn).size() <= 64, "a name keeps at most its field");
  }
  return 0;
}
