// The workbook fixtures (two workbooks, each written by two writers in both formats) read cell by cell
// and as sheet tables.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>

#include "platform/db/DbQuery.h"
#include "platform/db/Workbook.h"
#include "tests/platform/db/DbTestSupport.h"

namespace cvx {
namespace {

using testing::SharedFixture;

struct Copy {
  const char* writer;     // folder of the fixtures
  const char* extension;  // ".xls" or ".xlsx"
  bool cachesFormula;     // the writer stored the formula's value
};

std::string NameOf(const Copy& copy) {
  std::string name = std::string(copy.writer) + copy.extension;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

void PrintTo(const Copy& copy, std::ostream* out) { *out << NameOf(copy); }

std::string Path(const Copy& copy, const char* workbook) {
  return SharedFixture(std::string("excel/") + copy.writer + "/" + workbook + copy.extension);
}

// Word of data row r of frame-layout's Sheet1.
int WordOfRow(int row) { return ((row - 2) * 17) % 40 + 1; }

std::string Expected(int row, int column) {
  const int w = WordOfRow(row);
  char text[32];
  switch (column) {
    case 1:
      return std::to_string(w);
    case 2:
      std::snprintf(text, sizeof text, "SIG_%02d", w);
      return text;
    case 3:
      return std::to_string(w % 16 * 2 + 1);
    case 4:
      return std::to_string(w % 16 * 2 + 1 + w % 3);
    case 5:
      return std::array<const char*, 4>{"UINT", "SINT", "BOOL", "ENUM"}[static_cast<std::size_t>(w % 4)];
    case 6:
      if (row == 39) return "2026-03-15";
      return w % 3 == 0 ? "deg" : w % 3 == 1 ? "ft" : "";
    default:
      return w % 7 == 0 ? "" : FormatReal(w * 0.125);
  }
}

class WorkbookTest : public ::testing::TestWithParam<Copy> {};

TEST_P(WorkbookTest, FrameLayoutCellsReadAsTheWriterStoredThem) {
  Workbook workbook;
  const DbStatus opened = workbook.Open(Path(GetParam(), "frame-layout"));
  ASSERT_TRUE(opened.ok) << opened.message;
  ASSERT_EQ(workbook.SheetCount(), 2);
  EXPECT_EQ(workbook.Sheet(1).Name(), "Second Sheet");
  const WorkbookSheet& sheet = workbook.Sheet(0);
  EXPECT_EQ(sheet.Name(), "Sheet1");
  EXPECT_EQ(sheet.LastRow(), 41);
  EXPECT_EQ(sheet.LastColumn(), 7);
  EXPECT_EQ(sheet.CellText(1, 3), "Start Bit");
  for (int row = 2; row <= 41; ++row) {
    for (int column = 1; column <= 7; ++column) {
      if (row == 29 && column == 7) continue;
      EXPECT_EQ(sheet.CellText(row, column), Expected(row, column)) << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(sheet.Cell(5, 1)->value.Type(), DbValueType::Text);  // "12" was written as text
  EXPECT_EQ(sheet.Cell(9, 7)->value, DbValue::Integer(5));
  EXPECT_EQ(sheet.CellText(29, 7), GetParam().cachesFormula ? "6" : "");
  const WorkbookCell* formula = sheet.Cell(29, 7);
  EXPECT_EQ(formula != nullptr ? formula->formula : "", std::string(GetParam().extension) == ".xlsx" ? "=2*3" : "");

  const WorkbookSheet* second = workbook.FindSheet("SECOND SHEET");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->CellText(5, 1) + "|" + second->CellText(5, 2) + "|" + second->CellText(3, 2) + "|" +
                second->CellText(4, 2),
            "\xC3\x9Cmlaut \xC3\x9F|-3|2.5|text value");
}

TEST_P(WorkbookTest, FrameLayoutSheetQueriesSortTheWordColumnAsNumbers) {
  DbConnection connection;
  const DbStatus opened = connection.Open(Path(GetParam(), "frame-layout"));
  ASSERT_TRUE(opened.ok) << opened.message;
  EXPECT_EQ(connection.TableNames(), (std::vector<std::string>{"Sheet1$", "Second Sheet$"}));
  DbQuery query(connection);
  const DbStatus status = query.Open("SELECT * FROM [Sheet1$] ORDER BY Word;");
  ASSERT_TRUE(status.ok) << status.message;
  ASSERT_EQ(query.RecordCount(), 40);
  for (int word = 1; !query.Eof(); query.Next(), ++word) {
    EXPECT_EQ(query.Field("Word")->AsInt32(), word);
    char name[16];
    std::snprintf(name, sizeof name, "SIG_%02d", word);
    EXPECT_EQ(query.Field("Name")->AsText(), name);
    EXPECT_EQ(query.Field("start bit")->AsInt32(), word % 16 * 2 + 1);
    if (word == 20) {
      EXPECT_EQ(query.Field("Scale")->IsNull(), !GetParam().cachesFormula);
    }
  }
  ASSERT_TRUE(query.Open("SELECT Value FROM [Second Sheet$] WHERE [Key] = :key", {{"key", "üMLAUT ß"}}).ok);
  ASSERT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.Field("Value")->AsText(), "-3");
}

TEST_P(WorkbookTest, RctExportSheetHasEveryCell) {
  DbConnection connection;
  const DbStatus opened = connection.Open(Path(GetParam(), "rctexport"));
  ASSERT_TRUE(opened.ok) << opened.message;
  DbQuery query(connection);
  ASSERT_TRUE(query.Open("Select * From [RCTExport$]   ;").ok);
  ASSERT_EQ(query.RecordCount(), 30);
  ASSERT_EQ(query.FieldCount(), 20);
  for (int d = 1; !query.Eof(); query.Next(), ++d) {
    for (int c = 1; c <= 20; ++c) {
      char field[8];
      char expected[16];
      std::snprintf(field, sizeof field, "Col%02d", c);
      if (c % 2 == 1) {
        std::snprintf(expected, sizeof expected, "r%02dc%02d", d, c);
      } else {
        std::snprintf(expected, sizeof expected, "%s",
                      c % 4 == 2 ? std::to_string(d * 100 + c).c_str() : FormatReal(d + c / 16.0).c_str());
      }
      EXPECT_EQ(query.Field(field)->AsText(), expected) << field << " row " << d;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothWritersBothFormats, WorkbookTest,
                         ::testing::Values(Copy{"openpyxl-xlwt", ".xls", false}, Copy{"openpyxl-xlwt", ".xlsx", false},
                                           Copy{"libreoffice", ".xls", true}, Copy{"libreoffice", ".xlsx", true}),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace cvx
