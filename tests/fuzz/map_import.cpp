// Fuzz target: a MAP file of either layout imported into the parameter grid, whose filled rows must then
// read as a transmission reads them or say which cell does not. Input: the file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/FuzzSupport.h"
#include "transmit/ParamTxImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cvx;
  ParamTxGrid grid;
  grid.SetCell(1, kFixedColumn, "kept");  // no import writes TBB Data
  if (!ImportMap(std::span<const std::uint8_t>(data, size), grid).ok) {
    fuzz::Require(grid.Cell(1, kFixedColumn) == "kept", "a refused file leaves every row");
    return 0;
  }
  fuzz::Require(grid.RowCount() == kParamTxGridRows && grid.Cell(1, kFixedColumn).empty(),
                "an import replaces every row");
  for (int row = 1; row < kParamTxGridRows; ++row) {
    if (grid.IsRowEmpty(row)) continue;
    const ParamTxRowRead read = ReadChannelRow(grid, row);
    fuzz::Require(read.error.empty() || read.error.starts_with("Channel " + std::to_string(row - 1) + ": "),
                  "a row reads, or names its channel");
  }
  return 0;
}
