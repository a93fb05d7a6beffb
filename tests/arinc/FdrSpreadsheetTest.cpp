// The FDR spreadsheet: the row rules on rows built here, and sheets read from workbooks (.xls and .xlsx)
// that tools/fixtures writes and from the shared frame-layout workbooks.
#include "arinc/FdrSpreadsheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/Arinc717Values.h"
#include "tests/arinc/FdrWorkbookFixture.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

FdrRow ValidRow() {
  FdrRow row;
  row.word = 2;
  row.subFrame = "1";
  row.startBit = 1;
  row.stopBit = 12;
  row.splitWord = 0;
  row.parameterName = "ALT";
  row.applicationName = "FDR";
  row.groupName = "AIR";
  row.units = "ft";
  row.dataType = "int";
  row.resolution = 0.5;
  return row;
}

TEST(FdrRows, EachRowRuleCountsTheRowInvalid) {
  struct Case {
    const char* name;
    std::function<void(FdrRow&)> change;
    std::int32_t invalid;
  };
  const Case cases[] = {
      {"valid", [](FdrRow&) {}, 0},
      {"every sub-frame", [](FdrRow& r) { r.subFrame = "all"; }, 0},
      {"sub-frame 4", [](FdrRow& r) { r.subFrame = "4"; }, 0},
      {"sub-frame with a leading blank", [](FdrRow& r) { r.subFrame = " 2"; }, 0},
      {"no application or group", [](FdrRow& r) { r.applicationName = r.groupName = ""; }, 0},
      {"no units", [](FdrRow& r) { r.units = ""; }, 0},
      {"sub-frame empty", [](FdrRow& r) { r.subFrame = ""; }, 1},
      {"sub-frame 0", [](FdrRow& r) { r.subFrame = "0"; }, 1},
      {"sub-frame 5", [](FdrRow& r) { r.subFrame = "5"; }, 1},
      {"sub-frame x", [](FdrRow& r) { r.subFrame = "x"; }, 1},
      {"sub-frame 1.5", [](FdrRow& r) { r.subFrame = "1.5"; }, 1},
      {"start bit unreadable", [](FdrRow& r) { r.startBit.reset(); }, 1},
      {"stop bit unreadable", [](FdrRow& r) { r.stopBit.reset(); }, 1},
      {"split unreadable", [](FdrRow& r) { r.splitWord.reset(); }, 1},
      {"no name", [](FdrRow& r) { r.parameterName = ""; }, 1},
      {"no type", [](FdrRow& r) { r.dataType = ""; }, 1},
      {"resolution not a number", [](FdrRow& r) { r.resolution.reset(); }, 1},
      {"word 0", [](FdrRow& r) { r.word = 0; }, 1},
      {"word past the sub-frame", [](FdrRow& r) { r.word = 65; }, 1},
      {"start bit 0", [](FdrRow& r) { r.startBit = 0; }, 1},
      {"stop bit 17", [](FdrRow& r) { r.stopBit = 17; }, 1},
      {"stop below start", [](FdrRow& r) { r.startBit = 8, r.stopBit = 1; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FdrRow row = ValidRow();
    c.change(row);
    ARINC717Class receiver(64);
    const std::vector<FdrRow> rows = {row};
    EXPECT_EQ(LoadFdrRows(receiver, rows), c.invalid);
    EXPECT_EQ(receiver.ParameterCount(), 1 - c.invalid);
  }
}

TEST(FdrRows, APieceSplitByAnyNonZeroSplitWordJoinsTheNextRow) {
  FdrRow high = ValidRow();
  high.splitWord = 2;
  high.stopBit = 8;
  FdrRow low = ValidRow();
  low.word = 3;
  low.stopBit = 4;
  ARINC717Class receiver(64);
  const std::vector<FdrRow> rows = {high, low};
  EXPECT_EQ(LoadFdrRows(receiver, rows), 0);
  ASSERT_EQ(receiver.ParameterCount(), 1);
  EXPECT_EQ(receiver.ParameterAt(0)->totalBits, 12);
}

// An FDR sheet written out of Word order, with the cells the row rules are about.
constexpr const char* kFdrWorkbook = R"({"sheets": [
  {"name": "FDR", "rows": [
    [11, "ALL", 1, 4, "N1", 0, "uint", 0.25, "ENGINE", "FDR", "%RPM"],
    [2, 1, 1, 12, "ALT", 0, "int", "", "AIR", "FDR", "ft"],
    ["12", "All", 1, 8, "EGT", 0, "bcd", 1, "ENGINE", "FDR"],
    [10, "all", 1, 8, "N1", 1, "uint", 0.25, "ENGINE", "FDR", "%RPM"],
    [3, "0", 1, 8, "BAD_SF0"],
    [3, "5", 1, 8, "BAD_SF5", 0, "uint"],
    [3, "x", 1, 8, "BAD_SFX", 0, "uint"],
    [4, 2, 1, 8, "BAD_RES", 0, "uint", "abc"],
    ["", 2, 1, 8, "NO_WORD", 0, "uint"],
    ["nine", 2, 1, 8, "TEXT_WORD", 0, "uint"],
    [2, 3, 1, 8, "SAME_WORD", 0, "binary", null, "", ""]]},
  {"name": "Second Sheet", "columns": ["Key", "Value"], "rows": [["alpha", 1]]},
  {"name": "Odd \"Name's", "rows": [[5, 4, 1, 16, "Q", 0, "uint"]]}]})";

class FdrWorkbook : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    path_ = folder_.Root() + "/fdr" + GetParam();
    ASSERT_TRUE(testing::BuildFdrWorkbook(kFdrWorkbook, path_));
    const DbStatus opened = connection_.Open(path_);
    ASSERT_TRUE(opened.ok) << opened.message;
  }

  testing::TempBaseFolder folder_;
  std::string path_;
  DbConnection connection_;
};

TEST_P(FdrWorkbook, RowsComeInNumericWordOrderAndLoadByTheRowRules) {
  EXPECT_EQ(connection_.TableNames(), (std::vector<std::string>{"FDR$", "Second Sheet$", "Odd \"Name's$"}));
  std::vector<FdrRow> rows;
  const DbStatus read = ReadFdrSheet(connection_, "FDR$", rows);
  ASSERT_TRUE(read.ok) << read.message;
  std::vector<std::string> order;
  for (const FdrRow& row : rows) order.push_back(std::to_string(row.word) + " " + row.parameterName);
  EXPECT_EQ(order, (std::vector<std::string>{"2 ALT", "2 SAME_WORD", "3 BAD_SF0", "3 BAD_SF5", "3 BAD_SFX",
                                             "4 BAD_RES", "10 N1", "11 N1", "12 EGT"}));
  EXPECT_EQ(rows[0].subFrame, "1");
  EXPECT_EQ(rows[0].resolution, 1.0) << "an empty resolution scales by 1.0";
  EXPECT_EQ(rows[1].resolution, 1.0);
  EXPECT_FALSE(rows[5].resolution.has_value());
  EXPECT_EQ(rows[8].subFrame, "all");

  ARINC717Class receiver(64);
  EXPECT_EQ(LoadFdrRows(receiver, rows), 4);
  ASSERT_EQ(receiver.ParameterCount(), 4);
  const A717Parameter* n1 = receiver.FindParameterRecord("N1", "FDR", "ENGINE");
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->totalBits, 12);
  EXPECT_EQ(n1->units, "%RPM");
  EXPECT_NE(receiver.FindParameterRecord("SAME_WORD", "", ""), nullptr);

  std::vector<std::uint8_t> datagram(kA717HeaderBytes + 2 * 64, 0);
  const auto put = [&](int word, std::uint16_t value) { std::memcpy(&datagram[kA717HeaderBytes + 2 * (word - 1)], &value, 2); };
  put(1, kA717SyncWords[2]);
  put(2, 0x801);
  put(10, 0x12);
  put(11, 0x3);
  put(12, 0x95);
  ASSERT_TRUE(receiver.AcceptDatagram(datagram));
  for (int slice = 0; slice < kA717Slices; ++slice) receiver.Pass();
  char text[kArinc717ValueTextBytes];
  ASSERT_EQ(receiver.FormatParameterValue(text, sizeof text, nullptr, receiver.FindParameter("N1", "FDR", "ENGINE")), 0);
  EXPECT_STREQ(text, "72.750000");  // 0x123 x 0.25
  ASSERT_EQ(receiver.FormatParameterValue(text, sizeof text, nullptr, receiver.FindParameter("EGT", "FDR", "ENGINE")), 0);
  EXPECT_STREQ(text, "0x95");
  std::uint32_t count = 1;
  ASSERT_EQ(receiver.FormatParameterValue(text, sizeof text, &count, receiver.FindParameter("ALT", "FDR", "AIR")), 0);
  EXPECT_EQ(count, 0u) << "ALT lies in sub-frame 1 only";
}

TEST_P(FdrWorkbook, ASheetWithoutAWordColumnOrNotThereFailsAndAnOddNameIsQuoted) {
  std::vector<FdrRow> rows;
  EXPECT_FALSE(ReadFdrSheet(connection_, "Second Sheet$", rows).ok);
  EXPECT_FALSE(ReadFdrSheet(connection_, "Missing$", rows).ok);
  EXPECT_TRUE(rows.empty());
  const DbStatus odd = ReadFdrSheet(connection_, "Odd \"Name's$", rows);
  ASSERT_TRUE(odd.ok) << odd.message;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].parameterName, "Q");
}

INSTANTIATE_TEST_SUITE_P(Formats, FdrWorkbook, ::testing::Values(".xls", ".xlsx"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });

class SharedFrameLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedFrameLayout, Sheet1HasFortyRowsInWordOrderAllInvalidAndTheSecondSheetNoWord) {
  DbConnection connection;
  const DbStatus opened = connection.Open(testing::SharedFixture(std::string("excel/") + GetParam()));
  ASSERT_TRUE(opened.ok) << opened.message;
  EXPECT_EQ(connection.TableNames(), (std::vector<std::string>{"Sheet1$", "Second Sheet$"}));
  std::vector<FdrRow> rows;
  const DbStatus read = ReadFdrSheet(connection, "Sheet1$", rows);
  ASSERT_TRUE(read.ok) << read.message;
  ASSERT_EQ(rows.size(), 40u);
  for (std::int32_t i = 0; i < 40; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)].word, i + 1);
  ARINC717Class receiver(512);
  EXPECT_EQ(LoadFdrRows(receiver, rows), 40) << "no SF, names or types in these columns";
  EXPECT_EQ(receiver.ParameterCount(), 0);
  EXPECT_FALSE(ReadFdrSheet(connection, "Second Sheet$", rows).ok);
}

INSTANTIATE_TEST_SUITE_P(FourCopies, SharedFrameLayout, ::testing::ValuesIn(testing::kFrameLayoutCopies),
                         testing::FrameLayoutTestName);

}  // namespace
}  // namespace cvx
