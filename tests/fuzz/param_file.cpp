// Fuzz target: a parameter file's text read into the parameter grid, then saved and read again, which
// must give the same rows (a line break inside a cell is saved as a blank). Input: the file's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzSupport.h"
#include "transmit/ParamTxFile.h"

namespace {

using namespace cvx;
using fuzz::Require;

std::string AsSaved(std::string cell) {
  for (char& c : cell) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return cell;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ParamTxGrid loaded = ParseParamTxFile(std::string_view(reinterpret_cast<const char*>(data), size));
  Require(loaded.RowCount() == kParamTxGridRows, "a load shows every row");
  const ParamTxGrid again = ParseParamTxFile(ParamTxFileText(loaded));
  for (int row = 1; row < kParamTxGridRows; ++row) {
    for (int column = 0; column < kParamTxColumns; ++column) {
      Require(loaded.Cell(row, column).size() <= kParamTxFileCellChars, "a cell keeps at most 255 characters");
      Require(again.Cell(row, column) == AsSaved(loaded.Cell(row, column)), "a saved file reads back as it was");
    }
  }
  return 0;
}
