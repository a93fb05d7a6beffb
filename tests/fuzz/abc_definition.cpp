// Fuzz target: an ASCB-A/B/C definition file's text through the loader's parse, then what the loader's
// grid, the data-source tree and the frame indexer read of a definition that was taken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/abc/AbcDefinition.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace cvx;
using fuzz::Require;

// A taken definition keeps every promise the frame indexer and the formatter rely on.
void CheckDefinition(const AbcDefinition& definition) {
  for (const std::int32_t length : definition.tables.length) {
    Require(length >= 0 && length <= kAbcMostMessageLength, "a message length fits a frame");
  }
  for (const AbcVariableDefinition& variable : definition.variables) {
    Require(variable.MessageOffset >= 0 && variable.MessageOffset <= kAbcMostMessageLength, "a variable's offset fits a frame");
    Require(variable.StartBit >= 0 && variable.StartBit <= 31, "a variable's start bit fits its word");
    Require(variable.BitCount >= 0 && variable.BitCount <= 32, "a variable's bit count fits its word");
  }
  for (const AbcDefinitionRow& row : definition.rows) {
    Require(row.variable < static_cast<std::int32_t>(definition.variables.size()), "a row's variable is defined");
  }
}

// The grid rows a loader window shows first, and the last one in use.
void ReadGrid(const AbcDefinition& definition) {
  const int used = static_cast<int>(definition.rows.size()) + 1;
  for (int row = 0; row <= std::min(used, 200); ++row) {
    for (int column = 0; column < kAbcGridColumns; ++column) AbcGridCellText(definition, row, column);
  }
  AbcGridCellText(definition, kAbcGridRows - 1, kAbcGridColumns - 1);
}

void ReadTree(const AbcDefinition& definition) {
  for (int side = 0; side < static_cast<int>(kAbcSideNames.size()); ++side) {
    for (const std::string& message : AbcSideMessages(definition, side)) AbcMessageVariables(definition, side, message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const AbcDefinitionRead read = ReadAbcDefinitionText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.csv");
  if (!read.definition) {
    Require(!read.error.empty(), "a refused definition says why");
    return 0;
  }
  CheckDefinition(*read.definition);
  ReadGrid(*read.definition);
  ReadTree(*read.definition);
  return 0;
}
