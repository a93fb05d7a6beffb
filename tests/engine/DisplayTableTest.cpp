/*
 * Writes rows of one display table and copies them to others, checking both the row count each
 * copy returns and the text that arrives.
 */
#include "engine/channels/DisplayTable.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/ByteRecord.h"

namespace cvx {
namespace {

TEST(DisplayTable, ACopyTakesOnlyTheRowsWrittenSinceItLastLookedAndEndsEqual) {
  DisplayTableState table;
  DisplayTableState copy;
  // Reads go through a const reference to pick the const Row, since fetching a row for writing is
  // what marks it as written.
  const DisplayTableState& shown = copy;
  EXPECT_EQ(table.CopyWrittenRowsInto(copy), 0);
  SetFixedText(table.Row(5).Value, "1.5");
  SetFixedText(table.Row(kLastDisplayRow).Status, "VALID");
  EXPECT_EQ(table.CopyWrittenRowsInto(copy), 2);
  EXPECT_STREQ(shown.Row(5).Value, "1.5");
  EXPECT_STREQ(shown.Row(kLastDisplayRow).Status, "VALID");
  EXPECT_EQ(table.CopyWrittenRowsInto(copy), 0);
  SetFixedText(table.Row(5).Value, "2.5");
  EXPECT_EQ(table.CopyWrittenRowsInto(copy), 1);
  EXPECT_STREQ(shown.Row(5).Value, "2.5");

  // A clear reaches every row of the copy; a copy that never looked takes every row.
  table.Clear();
  EXPECT_EQ(table.CopyWrittenRowsInto(copy), kDisplayTableRows);
  EXPECT_STREQ(shown.Row(5).Value, "");
  SetFixedText(table.Row(7).Value, "x");
  DisplayTableState late;
  // The count covers the whole table although one row changed since the clear, because it depends
  // on what this copy has seen.
  EXPECT_EQ(table.CopyWrittenRowsInto(late), kDisplayTableRows);
  EXPECT_STREQ(std::as_const(late).Row(7).Value, "x");
}

}  // namespace
}  // namespace cvx
