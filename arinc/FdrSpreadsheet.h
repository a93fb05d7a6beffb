// The FDR spreadsheet: one workbook sheet, one row per piece of a recorded parameter, read through the
// data-access layer and loaded into the ARINC-717 receiver by its row rules.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arinc/ARINC717Class.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbValue.h"

namespace cvx {

// One row as its cells read; nothing where a cell that must be a number cannot be read as one.
struct FdrRow {
  std::int32_t word = 0;
  std::string subFrame;  // lower-cased
  std::optional<std::int32_t> startBit, stopBit, splitWord;
  std::string parameterName, applicationName, groupName, units, dataType;
  std::optional<double> resolution;  // 1.0 for an empty cell
};

// The rows of a sheet, as the connection names it ("<sheet>$"), in ascending numeric "Word" order (a
// Word written as text counts as its number; equal words keep the sheet's order). A row whose Word
// cannot be read is left out. Fails when the sheet or its "Word" column is missing.
DbStatus ReadFdrSheet(const DbConnection& connection, std::string_view sheet, std::vector<FdrRow>& rows);

// Adds the rows to the receiver as pieces of their parameters, identified by (parameter name,
// application name, group name); the number of invalid rows, which add nothing.
std::int32_t LoadFdrRows(ARINC717Class& receiver, std::span<const FdrRow> rows);

}  // namespace cvx
