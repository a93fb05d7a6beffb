// Files that cannot be read and queries that cannot run end in a clear message, never in a crash; the
// query layer runs only queries and writes nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/db/DbQuery.h"
#include "platform/db/Workbook.h"
#include "platform/db/BiffWorkbook.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/platform/db/XlsBuilder.h"
#include "tests/platform/db/XlsxPackage.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using testing::ReadFileBytes;
using testing::SharedFixture;
using testing::WriteFileBytes;

struct BadFile {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* message;  // a part of the expected message
};

std::vector<std::uint8_t> Prefix(const std::string& fixture, std::size_t size) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(SharedFixture(fixture));
  bytes.resize(std::min(size, bytes.size()));
  return bytes;
}

std::vector<std::uint8_t> Spoiled(const std::string& fixture, std::size_t from, std::size_t count) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(SharedFixture(fixture));
  for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) bytes[i] ^= 0x5A;
  return bytes;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A compound file whose first directory entry states a name longer than the entry's 64-byte field.
std::vector<std::uint8_t> WithLongDirectoryName(const std::string& fixture) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(SharedFixture(fixture));
  const std::size_t sectorBytes = std::size_t{1} << (bytes[30] | bytes[31] << 8);
  const std::size_t directorySector = bytes[48] | bytes[49] << 8 | bytes[50] << 16 | std::size_t{bytes[51]} << 24;
  const std::size_t nameLength = (directorySector + 1) * sectorBytes + 64;
  bytes.at(nameLength) = 0x63;
  bytes.at(nameLength + 1) = 0x41;
  return bytes;
}

// A compound file whose header counts more DIFAT sectors than the file holds.
std::vector<std::uint8_t> WithDifatSectorCount(const std::string& fixture, std::uint8_t count) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(SharedFixture(fixture));
  bytes.at(72) = count;
  return bytes;
}

TEST(DbFailureTest, FilesThatCannotBeReadAreRefusedWithTheirReason) {
  testing::TempBaseFolder folder;
  const std::vector<BadFile> files = {
      {"empty.mdb", {}, "is not an Access database, an Excel workbook or a SQLite database"},
      {"text.xlsx", Bytes("just some text, no workbook"), "is not an Access database"},
      {"truncated.mdb", Prefix("access/sample-jet4.mdb", 64 * 1024), "Cannot read Access file"},
      {"header-only.accdb", Prefix("access/sample-ace.accdb", 4096), "Cannot read Access file"},
      {"truncated.xls", Prefix("excel/libreoffice/frame-layout.xls", 5000), "Cannot read workbook"},
      {"garbage.xls", Bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and then nothing that a compound file holds"),
       "Cannot read workbook"},
      {"long-entry-name.xls", WithLongDirectoryName("excel/openpyxl-xlwt/frame-layout.xls"),
       "compound file directory is damaged"},
      {"difat-count.xls", WithDifatSectorCount("excel/openpyxl-xlwt/frame-layout.xls", 100),
       "header counts more sectors than the file holds"},
      {"truncated.xlsx", Prefix("excel/libreoffice/frame-layout.xlsx", 3000), "Cannot read workbook"},
      {"spoiled.xlsx", Spoiled("excel/openpyxl-xlwt/frame-layout.xlsx", 2500, 200), "Cannot read workbook"},
      {"garbage.db", Bytes(std::string("SQLite format 3\0", 16) + std::string(200, 'x')),
       "Cannot read SQLite database"},
  };
  for (const BadFile& file : files) {
    const std::string path = folder.Root() + "/" + file.name;
    WriteFileBytes(path, file.bytes.data(), file.bytes.size());
    DbConnection connection;
    const DbStatus status = connection.Open(path);
    EXPECT_FALSE(status.ok) << file.name;
    EXPECT_NE(status.message.find(file.message), std::string::npos) << file.name << ": " << status.message;
    EXPECT_NE(status.message.find(path), std::string::npos) << file.name << ": " << status.message;
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_TRUE(connection.TableNames().empty());
  }
  DbConnection connection;
  const DbStatus missing = connection.Open(folder.Root() + "/missing.mdb");
  EXPECT_NE(missing.message.find("No such file or directory"), std::string::npos) << missing.message;
  EXPECT_FALSE(connection.Open(folder.Root()).ok);  // a folder
  Workbook workbook;
  EXPECT_NE(workbook.Open(SharedFixture("access/sample-jet4.mdb")).message.find("is not an Excel workbook"),
            std::string::npos);
}

// Workbooks a fuzzer made from the .xls fixtures, each damaged behind a sound compound-file header; each
// once crashed, overran or leaked in the reader of an outside library (damaged-xls/README.md).
TEST(DbFailureTest, DamagedXlsWorkbooksAreRefusedWithTheirReason) {
  const std::vector<std::pair<const char*, const char*>> files = {
      {"xls-segv-A.xls", "sheet \"Sheet1\" has a cell record that ends too soon (row 101, column 16)"},
      {"xls-iconv-stack-B.min.xls", "its compound file directory is damaged (its sector chain leaves the file)"},
      {"xls-memcpy-heap-C.xls", "its stream \"Workbook\" is damaged (its size of 3027596 bytes is more than the file holds)"},
      {"xls-memcpy-heap-D.xls", "its stream \"Workbook\" is damaged (its size of 3027596 bytes is more than the file holds)"},
      {"xls-gsf-leak-E.xls", "its compound file directory is damaged (it has no root entry)"},
  };
  for (const auto& [name, reason] : files) {
    const std::string path = SharedFixture(std::string("damaged-xls/") + name);
    DbConnection connection;
    const DbStatus status = connection.Open(path);
    EXPECT_EQ(status.message, "Cannot read workbook \"" + path + "\": " + reason);
    EXPECT_FALSE(connection.IsOpen());
    Workbook workbook;
    EXPECT_EQ(workbook.Open(path).message, status.message);
    EXPECT_EQ(workbook.SheetCount(), 0);
  }
}

// The catalog's objects carry property blobs the reader does not use; one with a record of length 0 once
// kept the open looping without end. The open runs in a child that an alarm ends, so that such a loop
// fails the test in a minute instead of hanging it.
TEST(DbFailureTest, ADamagedCatalogPropertyLeavesTheTablesReadable) {
  testing::TempBaseFolder folder;
  const std::string fixture = SharedFixture("access/escape-demo.mdb");
  std::vector<std::uint8_t> bytes = ReadFileBytes(fixture);
  // The length word of one of the catalog's property records.
  constexpr std::size_t kPropertyRecordLength = 97461;
  ASSERT_EQ(bytes.at(kPropertyRecordLength), 9);
  ASSERT_EQ(bytes.at(kPropertyRecordLength + 1), 0);
  bytes[kPropertyRecordLength] = 0;
  const std::string path = folder.Root() + "/property.mdb";
  WriteFileBytes(path, bytes.data(), bytes.size());
  DbConnection original;
  ASSERT_TRUE(original.Open(fixture).ok);
  const std::vector<std::string> expected = original.TableNames();
  EXPECT_EXIT(
      {
        alarm(60);
        DbConnection damaged;
        std::_Exit(damaged.Open(path).ok && damaged.TableNames() == expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DbFailureTest, ARowAfterTheLastNumberARowCanHaveIsOutsideTheSheet) {
  testing::TempBaseFolder folder;
  const std::string path = folder.Root() + "/far-rows.xlsx";
  ASSERT_TRUE(testing::WriteXlsxPackage(
      path, {{"xl/workbook.xml", R"(<workbook><sheets><sheet name="Far" r:id="s"/></sheets></workbook>)"},
             {"xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="s" Type="x/worksheet" Target="far.xml"/></Relationships>)"},
             {"xl/far.xml", R"(<worksheet><sheetData><row r="2147483647"/><row><c><v>1</v></c></row></sheetData></worksheet>)"}}));
  Workbook workbook;
  const DbStatus status = workbook.Open(path);
  EXPECT_FALSE(status.ok);
  EXPECT_NE(status.message.find("has a cell outside the sheet"), std::string::npos) << status.message;
}

// Forty sheets that each hold A1 and a cell in column IU far down (row 131,000 in the .xlsx, 65,536 in the
// .xls), the corner of a range of 255 columns by that many rows:
// each sheet's table holds the one row after the heading that holds a cell, so the work is the cells'.
TEST(DbFailureTest, SheetsWithTwoFarApartCellsEachGiveTheOneRowThatHoldsACell) {
  testing::TempBaseFolder folder;
  constexpr int kSheets = 40;
  std::vector<testing::BiffSheet> biffSheets;
  std::vector<std::string> xlsxParts;  // kept alive for the package's views
  std::string sheetList;
  std::string relationships;
  for (int n = 1; n <= kSheets; ++n) {
    const std::string name = "S" + std::to_string(n);
    biffSheets.push_back({name,
                          {{0x0203, testing::Fields().U16(0).U16(0).U16(0).F64(1)},
                           {0x0203, testing::Fields().U16(65535).U16(254).U16(0).F64(7)}}});
    sheetList += "<sheet name=\"" + name + "\" r:id=\"r" + std::to_string(n) + "\"/>";
    relationships += "<Relationship Id=\"r" + std::to_string(n) + "\" Type=\"x/worksheet\" Target=\"" + name + ".xml\"/>";
    xlsxParts.push_back(R"(<worksheet><dimension ref="A1:IU131000"/><sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"
                        R"(<row r="131000"><c r="IU131000"><v>7</v></c></row></sheetData></worksheet>)");
  }
  const std::string workbookXml = "<workbook><sheets>" + sheetList + "</sheets></workbook>";
  const std::string relationshipsXml = "<Relationships>" + relationships + "</Relationships>";
  std::vector<testing::XlsxPart> parts = {{"xl/workbook.xml", workbookXml},
                                          {"xl/_rels/workbook.xml.rels", relationshipsXml}};
  std::vector<std::string> partNames;
  for (int n = 1; n <= kSheets; ++n) partNames.push_back("xl/S" + std::to_string(n) + ".xml");
  for (int n = 0; n < kSheets; ++n) parts.emplace_back(partNames[n], xlsxParts[n]);
  const std::string xlsx = folder.Root() + "/far.xlsx";
  ASSERT_TRUE(testing::WriteXlsxPackage(xlsx, parts));
  const std::string xls = folder.Root() + "/far.xls";
  testing::CompoundFileImage image({{u"Workbook", testing::BiffWorkbookStream({}, biffSheets).Bytes()}});
  WriteFileBytes(xls, image.Bytes().data(), image.Bytes().size());

  for (const std::string& path : {xlsx, xls}) {
    SCOPED_TRACE(path);
    DbConnection connection;
    const DbStatus opened = connection.Open(path);
    ASSERT_TRUE(opened.ok) << opened.message;
    ASSERT_EQ(connection.TableNames().size(), static_cast<std::size_t>(kSheets));
    DbQuery query(connection);
    for (const std::string& table : connection.TableNames()) {
      ASSERT_TRUE(query.Open("SELECT * FROM [" + table + "]").ok) << table;
      ASSERT_EQ(query.RecordCount(), 1) << table;
      EXPECT_EQ(query.Field("F255")->AsInt32(), 7);
      EXPECT_TRUE(query.Field("1")->IsNull());
    }
  }
}

// The cells read from one workbook are counted across its sheets, and past the limit the workbook is
// refused with the limit named: two sheets of 600,064 cell records each, either of which alone would be
// read. The records write one row's 256 cells over and over, which count each time they are read.
TEST(DbFailureTest, AWorkbookWithMoreCellsThanTheLimitInAllItsSheetsIsRefusedWithTheLimit) {
  constexpr int kRecordsPerSheet = 2344;  // of 256 cells each: 600,064 cells
  testing::Fields row = testing::Fields().U16(0).U16(0);
  for (int column = 0; column < 256; ++column) row.U16(0).U32(0x00000002 | (static_cast<std::uint32_t>(column) << 2));
  const std::vector<std::uint8_t> record = row.U16(255);
  const auto sheet = [&](const std::string& name) {
    return testing::BiffSheet{name, testing::BiffRecords(kRecordsPerSheet, {0x00BD, record})};
  };
  Workbook one;
  ASSERT_TRUE(ReadBiffWorkbook(testing::BiffWorkbookStream({}, {sheet("A")}).Bytes(), one).ok);
  Workbook two;
  const DbStatus status = ReadBiffWorkbook(testing::BiffWorkbookStream({}, {sheet("A"), sheet("B")}).Bytes(), two);
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.message, "sheet \"B\" brings the workbook past 1,000,000 cells, the most one is read with");
}

class DbQueryFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.Root() + "/small.db";
    ASSERT_TRUE(testing::MakeSqliteFile(
        path_, "CREATE TABLE Parts (id INTEGER, Name TEXT); INSERT INTO Parts VALUES (1, 'Pump'), (2, 'Valve');"));
    ASSERT_TRUE(connection_.Open(path_).ok);
  }

  testing::TempBaseFolder folder_;
  std::string path_;
  DbConnection connection_;
};

TEST_F(DbQueryFailureTest, QueriesThatCannotRunSayWhy) {
  struct Case {
    const char* sql;
    DbParams params;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM NoSuchTable", {}, "no such table: NoSuchTable"},
      {"SELECT Nope FROM Parts", {}, "no such column: Nope"},
      {"SELEC * FROM Parts", {}, "syntax error"},
      {"SELECT * FROM Parts WHERE id = :id", {}, "no value given for parameter :id"},
      {"SELECT * FROM Parts", {{"id", 1}}, "the query has no parameter :id"},
      {"DELETE FROM Parts", {}, "only queries that return rows may run"},
      {"SELECT 1; DELETE FROM Parts", {}, "more than one statement"},
      {"ATTACH DATABASE 'other.db' AS other", {}, "only queries that return rows may run"},
      {"", {}, "holds no statement"},
  };
  DbQuery query(connection_);
  for (const Case& c : cases) {
    const DbStatus status = query.Open(c.sql, c.params);
    EXPECT_FALSE(status.ok) << c.sql;
    EXPECT_NE(status.message.find(c.message), std::string::npos) << c.sql << ": " << status.message;
    EXPECT_NE(status.message.find(path_), std::string::npos) << status.message;
    EXPECT_FALSE(query.Active());
  }
  ASSERT_TRUE(query.Open("SELECT count(*) AS n FROM Parts").ok);
  EXPECT_EQ(query.Field("n")->IntegerValue(), 2);  // nothing was deleted
  struct stat info {};
  EXPECT_NE(::stat((folder_.Root() + "/other.db").c_str(), &info), 0);  // nor any file made
}

TEST_F(DbQueryFailureTest, MissingFieldsAndRecordsGiveNoValue) {
  DbQuery query(connection_);
  std::string error;
  EXPECT_EQ(query.Field("id", &error), nullptr);
  EXPECT_EQ(error, "field \"id\": the query is not open");
  ASSERT_TRUE(query.Open("SELECT * FROM Parts ORDER BY id").ok);
  EXPECT_EQ(query.Field("Weight", &error), nullptr);
  EXPECT_EQ(error, "field \"Weight\": no such field");
  EXPECT_EQ(query.FindField("weight"), -1);
  query.Last();
  query.Next();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.Field("Name", &error), nullptr);
  EXPECT_EQ(error, "field \"Name\": no current record");
  EXPECT_FALSE(query.Filter("Nope = 1").ok);
  EXPECT_EQ(query.RecordCount(), 2);  // a refused filter keeps the rows
  connection_.Close();
  EXPECT_NE(query.Open("SELECT * FROM Parts").message.find("the database is not open"), std::string::npos);
}

}  // namespace
}  // namespace cvx
