// Workbook streams built here record by record: the cells and kinds of value the fixtures do not hold
// (texts of the shared table continued across records, labels, every RK form, booleans, errors, dates of
// both epochs, formula results of every kind, a chart inside a sheet) and streams that are damaged.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/db/BiffWorkbook.h"
#include "tests/platform/db/XlsBuilder.h"

namespace cvx {
namespace {

using testing::BiffBof;
using testing::BiffRecords;
using testing::BiffStream;
using testing::BiffWorkbookStream;
using testing::Fields;

Fields Cell(std::uint16_t row, std::uint16_t column, std::uint16_t xf = 0) {
  return std::move(Fields().U16(row).U16(column).U16(xf));
}

// A FORMULA record whose 8 result bytes are given; the parsed formula is left out.
std::vector<std::uint8_t> Formula(std::uint16_t row, std::uint16_t column, const std::vector<std::uint8_t>& result) {
  Fields data = Cell(row, column, 0x0F);
  data.Raw(std::string(result.begin(), result.end())).U16(0).U32(0).U16(0);
  return data;
}

std::vector<std::uint8_t> NumberResult(double value) { return Fields().F64(value); }

std::vector<std::uint8_t> SpecialResult(std::uint8_t kind, std::uint8_t value = 0) {
  return {kind, 0, value, 0, 0, 0, 0xFF, 0xFF};
}

// The formula results: a worksheet "Calc" with one of each kind, and a chart inside it.
BiffStream FormulaWorkbook(bool endSheet = true) {
  BiffStream stream =
      BiffWorkbookStream({}, {{"Calc",
                               {{0x0006, Formula(0, 0, NumberResult(6))},
                                {0x0006, Formula(0, 1, NumberResult(2.5))},
                                {0x0006, Formula(1, 0, SpecialResult(0))},
                                {0x0207, {5, 0, 0, 'a', 'b', 'c'}},  // five 8-bit characters, three here
                                {0x003C, {1, 'd', 0, 0x54, 0x01}},   // the rest as UTF-16: "d", "Ŕ"
                                {0x0006, Formula(1, 1, SpecialResult(1, 1))},
                                {0x0006, Formula(2, 0, SpecialResult(2, 0x07))},  // #DIV/0!
                                {0x0006, Formula(2, 1, SpecialResult(3))},        // empty text
                                {0x0809, BiffBof(0x0600, 0x0020)},                // a chart inside the sheet
                                {0x0006, Formula(9, 9, NumberResult(99))},
                                {0x000A, {}}}}});
  if (!endSheet) stream.Bytes().resize(stream.Size() - 4);
  return stream;
}

struct Expected {
  int row;
  int column;
  DbValue value;
};

void ExpectCells(const WorkbookSheet& sheet, const std::vector<Expected>& cells) {
  for (const Expected& cell : cells) {
    const WorkbookCell* found = sheet.Cell(cell.row, cell.column);
    EXPECT_EQ(found != nullptr ? found->value : DbValue(), cell.value)
        << "row " << cell.row << " column " << cell.column;
    EXPECT_EQ(found == nullptr, cell.value.IsNull()) << "row " << cell.row << " column " << cell.column;
  }
}

TEST(BiffWorkbookTest, FormulaCellsGiveEveryKindOfCachedResult) {
  BiffStream stream = FormulaWorkbook();
  Workbook workbook;
  const DbStatus status = ReadBiffWorkbook(stream.Bytes(), workbook);
  ASSERT_TRUE(status.ok) << status.message;
  ASSERT_EQ(workbook.SheetCount(), 1);
  const WorkbookSheet& sheet = workbook.Sheet(0);
  EXPECT_EQ(sheet.Name(), "Calc");
  ExpectCells(sheet, {{1, 1, DbValue::Integer(6)},
                      {1, 2, DbValue::Real(2.5)},
                      {2, 1, DbValue::Text("abcd\xC5\x94")},
                      {2, 2, DbValue::Integer(1)},
                      {3, 1, DbValue()},
                      {3, 2, DbValue()},
                      {10, 10, DbValue()}});
  EXPECT_EQ(sheet.LastRow(), 2);
  EXPECT_EQ(sheet.LastColumn(), 2);
}

TEST(BiffWorkbookTest, StreamsThatEndTooSoonFail) {
  Workbook workbook;
  BiffStream open = FormulaWorkbook(false);
  EXPECT_NE(ReadBiffWorkbook(open.Bytes(), workbook).message.find("runs past the end"), std::string::npos);
  for (std::size_t cut : {0, 3, 10, 25, 60}) {
    BiffStream stream = FormulaWorkbook();
    stream.Bytes().resize(cut);
    EXPECT_FALSE(ReadBiffWorkbook(stream.Bytes(), workbook).ok) << cut;
  }
  BiffStream older;
  older.Record(0x0809, BiffBof(0x0500)).Record(0x000A, {});
  EXPECT_NE(ReadBiffWorkbook(older.Bytes(), workbook).message.find("BIFF version 0x0500"), std::string::npos);
  EXPECT_EQ(workbook.SheetCount(), 0);
}

std::vector<std::uint8_t> Xf(std::uint16_t format) { return Fields().U16(0).U16(format).Raw(std::string(16, '\0')); }

// The shared texts "alpha", "Ümlaut ß", "continued" (8-bit, then UTF-16 in the next record) and "run"
// (formatting runs and phonetic data, the latter split between two records).
BiffRecords SharedTexts() {
  return {{0x00FC, Fields().U32(4).U32(4).Text8("alpha").Text16(u"\u00DCmlaut \u00DF").U16(9).U8(0).Raw("conti")},
          {0x003C, Fields().U8(1).Utf16(u"nued").U16(3).U8(0x0C).U16(1).U32(4).Raw("run").U32(0x00050000).U16(0xAAAA)},
          {0x003C, Fields().U16(0xBBBB)}};
}

BiffRecords CellGlobals(bool date1904) {
  BiffRecords globals = {{0x0022, Fields().U16(date1904 ? 1 : 0)},
                         {0x041E, Fields().U16(164).Text8("yyyy\\-mm\\-dd")},
                         {0x00E0, Xf(0)},
                         {0x00E0, Xf(14)},   // a built-in date format
                         {0x00E0, Xf(164)},  // the workbook's own date format
                         {0x00E0, Xf(2)}};   // "0.00"
  for (auto& record : SharedTexts()) globals.push_back(std::move(record));
  return globals;
}

// A MULRK record: RK numbers from column first on, each with its format.
std::vector<std::uint8_t> MulRk(std::uint16_t row, std::uint16_t first,
                                const std::vector<std::pair<std::uint16_t, std::uint32_t>>& cells) {
  Fields data;
  data.U16(row).U16(first);
  for (const auto& [xf, rk] : cells) data.U16(xf).U32(rk);
  data.U16(static_cast<std::uint16_t>(first + cells.size() - 1));
  return data;
}

std::uint32_t RkInteger(std::int32_t value, bool hundredths) {
  return (static_cast<std::uint32_t>(value) << 2) | 2 | (hundredths ? 1 : 0);
}
std::uint32_t RkReal(std::uint32_t upperBits, bool hundredths) { return upperBits | (hundredths ? 1 : 0); }

BiffRecords CellRecords() {
  return {{0x00FD, Cell(0, 0).U32(0)},
          {0x00FD, Cell(0, 1).U32(1)},
          {0x00FD, Cell(0, 2).U32(2)},
          {0x00FD, Cell(0, 3).U32(3)},
          {0x0204, Cell(1, 0).Text8("label")},
          {0x0204, Cell(1, 1).Text16(u"\u03A9!")},
          {0x0203, Cell(2, 0).F64(2.5)},
          {0x0203, Cell(2, 1).F64(7)},
          {0x0203, Cell(2, 2, 1).F64(46096)},
          {0x0203, Cell(2, 3, 2).F64(46096.5)},
          {0x0203, Cell(2, 4, 3).F64(46096)},
          {0x027E, Cell(3, 0).U32(RkInteger(-5, false))},
          {0x027E, Cell(3, 1).U32(RkInteger(1234, true))},
          {0x027E, Cell(3, 2).U32(RkReal(0x40040000, false))},  // 2.5
          {0x027E, Cell(3, 3).U32(RkReal(0x3FF00000, true))},   // 1 / 100
          // Three numbers, the last one in the date format.
          {0x00BD, MulRk(4, 1, {{0, RkInteger(1, false)}, {0, RkInteger(2, false)}, {1, RkInteger(3, false)}})},
          {0x0201, Cell(5, 0)},
          {0x0205, Cell(5, 1).U8(1).U8(0)},
          {0x0205, Cell(5, 2).U8(0).U8(0)},
          {0x0205, Cell(5, 3).U8(0x07).U8(1)}};  // #DIV/0!
}

TEST(BiffWorkbookTest, CellRecordsGiveTheirValues) {
  for (const bool date1904 : {false, true}) {
    BiffStream stream = BiffWorkbookStream(CellGlobals(date1904), {{"Cells", CellRecords()}, {"Empty", {}}});
    Workbook workbook;
    const DbStatus status = ReadBiffWorkbook(stream.Bytes(), workbook);
    ASSERT_TRUE(status.ok) << status.message;
    ASSERT_EQ(workbook.SheetCount(), 2);
    EXPECT_EQ(workbook.Sheet(1).Name(), "Empty");
    EXPECT_EQ(workbook.Sheet(1).LastRow(), 0);
    SCOPED_TRACE(date1904 ? "1904" : "1900");
    ExpectCells(workbook.Sheet(0), {{1, 1, DbValue::Text("alpha")},
                                    {1, 2, DbValue::Text("\xC3\x9Cmlaut \xC3\x9F")},
                                    {1, 3, DbValue::Text("continued")},
                                    {1, 4, DbValue::Text("run")},
                                    {2, 1, DbValue::Text("label")},
                                    {2, 2, DbValue::Text("\xCE\xA9!")},
                                    {3, 1, DbValue::Real(2.5)},
                                    {3, 2, DbValue::Integer(7)},
                                    {3, 3, DbValue::Text(date1904 ? "2030-03-16" : "2026-03-15")},
                                    {3, 4, DbValue::Text(date1904 ? "2030-03-16 12:00:00" : "2026-03-15 12:00:00")},
                                    {3, 5, DbValue::Integer(46096)},
                                    {4, 1, DbValue::Integer(-5)},
                                    {4, 2, DbValue::Real(12.34)},
                                    {4, 3, DbValue::Real(2.5)},
                                    {4, 4, DbValue::Real(0.01)},
                                    {5, 1, DbValue()},
                                    {5, 2, DbValue::Integer(1)},
                                    {5, 3, DbValue::Integer(2)},
                                    {5, 4, DbValue::Text(date1904 ? "1904-01-04" : "1900-01-02")},
                                    {6, 1, DbValue()},
                                    {6, 2, DbValue::Integer(1)},
                                    {6, 3, DbValue::Integer(0)},
                                    {6, 4, DbValue()}});
  }
}

struct Damage {
  const char* name;
  BiffStream stream;
  const char* message;  // a part of the expected message
};

TEST(BiffWorkbookTest, DamagedStreamsAreRefusedWithTheirReason) {
  const std::vector<std::uint8_t> number = Cell(0, 0).F64(1);
  const std::vector<Damage> cases = {
      {"password", BiffWorkbookStream({{0x002F, Fields().U16(1)}}, {{"S", {}}}), "it is password-protected"},
      {"shared text past the table", BiffWorkbookStream(SharedTexts(), {{"S", {{0x00FD, Cell(0, 0).U32(4)}}}}),
       "sheet \"S\" names shared text 4 of 4 (row 1, column 1)"},
      {"cell outside the sheet", BiffWorkbookStream({}, {{"S", {{0x0203, Cell(2, 20000).F64(1)}}}}),
       "sheet \"S\" has a cell outside the sheet (row 3, column 20001)"},
      {"row of numbers past the last column",
       BiffWorkbookStream({}, {{"S", {{0x00BD, MulRk(0, 16383, {{0, 2}, {0, 2}})}}}}),
       "has a cell outside the sheet (row 1, column 16385)"},
      {"short cell record", BiffWorkbookStream({}, {{"S", {{0x0203, Cell(0, 0).U16(0)}}}}),
       "sheet \"S\" has a cell record that ends too soon"},
      {"label past its record", BiffWorkbookStream({}, {{"S", {{0x0204, Cell(0, 0).U16(9).U8(0).Raw("abc")}}}}),
       "has a cell record that ends too soon"},
      {"formula text past its records",
       BiffWorkbookStream(
           {}, {{"S", {{0x0006, Formula(0, 0, SpecialResult(0))}, {0x0207, Fields().U16(10).U8(0).Raw("ab")}}}}),
       "has a formula text that runs past its records (row 1, column 1)"},
      {"shared text past its records",
       BiffWorkbookStream({{0x00FC, Fields().U32(1).U32(1).U16(10).U8(0).Raw("abc")}}, {{"S", {}}}),
       "shared text 0 of the workbook runs past its records"},
      {"sheet name past its record",
       BiffWorkbookStream({{0x0085, Fields().U32(0).U16(0).U8(20).U8(0).Raw("Short")}}, {}),
       "the workbook's list of sheets runs past its record"},
      // A starts after the globals: BOF, two BOUNDSHEETs of one-letter names, EOF.
      {"two sheets in one place", BiffWorkbookStream({}, {{"A", {{0x0203, number}}}, {"B", {}, 20 + 2 * 13 + 4}}),
       "sheet \"B\" starts inside another part of the stream"},
      {"sheet inside the globals", BiffWorkbookStream({}, {{"A", {}, 0}}),
       "sheet \"A\" starts inside another part of the stream"},
      {"sheet past the stream", BiffWorkbookStream({}, {{"A", {}, 5000}}),
       "sheet \"A\" does not start where the workbook says"},
  };
  for (const Damage& damage : cases) {
    Workbook workbook;
    const DbStatus status = ReadBiffWorkbook(damage.stream.Bytes(), workbook);
    EXPECT_FALSE(status.ok) << damage.name;
    EXPECT_NE(status.message.find(damage.message), std::string::npos) << damage.name << ": " << status.message;
    EXPECT_EQ(workbook.SheetCount(), 0) << damage.name;
  }
}

// One long shared text named by many cells would otherwise fill memory from a file of 60 KB.
TEST(BiffWorkbookTest, CellTextsBeyondTheLimitAreRefused) {
  BiffRecords cells;
  for (std::uint16_t row = 0; row < 4097; ++row) cells.push_back({0x00FD, Cell(row, 0).U32(0)});
  BiffRecords globals = {{0x00FC, Fields().U32(1).U32(1).U16(65535).U8(0).Raw(std::string(8000, 'x'))}};
  // The text goes on in CONTINUE records of its own (a record holds at most 8,224 bytes).
  for (int piece = 0; piece < 8; ++piece) {
    globals.push_back({0x003C, Fields().U8(0).Raw(std::string(piece < 7 ? 8000 : 65535 - 7 * 8000 - 8000, 'x'))});
  }
  BiffStream stream = BiffWorkbookStream(globals, {{"Big", cells}});
  Workbook workbook;
  const DbStatus status = ReadBiffWorkbook(stream.Bytes(), workbook);
  EXPECT_NE(status.message.find("holds more cell text than a workbook is read with"), std::string::npos)
      << status.message;
}

}  // namespace
}  // namespace cvx
