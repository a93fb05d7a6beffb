// Cached formula results from a BIFF8 workbook stream built here record by record: the kinds of result the
// fixtures do not hold (texts, a text continued in a CONTINUE record, booleans, errors, a chart inside the
// sheet) and streams that end too soon.

#include "platform/db/BiffFormulas.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cvx {
namespace {

class BiffStream {
 public:
  BiffStream& Record(std::uint16_t type, const std::vector<std::uint8_t>& data) {
    Put16(type);
    Put16(static_cast<std::uint16_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  std::size_t Size() const { return bytes_.size(); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  void Put16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> Bof(std::uint16_t version = 0x0600) {
  return {static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8), 0x10, 0, 0, 0, 0, 0};
}

// A FORMULA record at (row, column) whose 8 result bytes are given; the parsed formula is left out.
std::vector<std::uint8_t> Formula(std::uint16_t row, std::uint16_t column, const std::vector<std::uint8_t>& result) {
  std::vector<std::uint8_t> data = {static_cast<std::uint8_t>(row), 0, static_cast<std::uint8_t>(column), 0, 0x0F, 0};
  data.insert(data.end(), result.begin(), result.end());
  data.insert(data.end(), {0, 0, 0, 0, 0, 0, 0, 0});  // flags, chn, empty formula length
  return data;
}

std::vector<std::uint8_t> NumberResult(double value) {
  std::vector<std::uint8_t> bytes(8);
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

std::vector<std::uint8_t> SpecialResult(std::uint8_t kind, std::uint8_t value = 0) {
  return {kind, 0, value, 0, 0, 0, 0xFF, 0xFF};
}

// A workbook whose globals name one worksheet "Calc" at the offset where its records follow.
BiffStream Workbook(bool endSheet = true) {
  BiffStream stream;
  stream.Record(0x0809, Bof());
  const std::size_t sheetOffset = stream.Size() + 4 + 12 + 4;  // after BOUNDSHEET (12 data bytes) and EOF
  stream.Record(0x0085, {static_cast<std::uint8_t>(sheetOffset), 0, 0, 0, 0, 0, 4, 0, 'C', 'a', 'l', 'c'});
  stream.Record(0x000A, {});
  stream.Record(0x0809, Bof());
  stream.Record(0x0006, Formula(0, 0, NumberResult(6)));
  stream.Record(0x0006, Formula(0, 1, NumberResult(2.5)));
  stream.Record(0x0006, Formula(1, 0, SpecialResult(0)));
  stream.Record(0x0207, {5, 0, 0, 'a', 'b', 'c'});  // five 8-bit characters, three here
  stream.Record(0x003C, {1, 'd', 0, 0x54, 0x01});   // the rest as UTF-16: "d", "Ŕ"
  stream.Record(0x0006, Formula(1, 1, SpecialResult(1, 1)));
  stream.Record(0x0006, Formula(2, 0, SpecialResult(2, 0x07)));  // #DIV/0!
  stream.Record(0x0006, Formula(2, 1, SpecialResult(3)));        // empty text
  stream.Record(0x0809, Bof());                                  // a chart inside the sheet
  stream.Record(0x0006, Formula(9, 9, NumberResult(99)));
  stream.Record(0x000A, {});
  if (endSheet) stream.Record(0x000A, {});
  return stream;
}

TEST(BiffFormulasTest, ReadsEveryKindOfCachedResult) {
  BiffStream stream = Workbook();
  std::vector<BiffSheetFormulas> sheets;
  const DbStatus status = ReadBiffFormulaResults(stream.Bytes(), sheets);
  ASSERT_TRUE(status.ok) << status.message;
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].name, "Calc");
  const std::vector<std::pair<std::pair<int, int>, DbValue>> expected = {
      {{0, 0}, DbValue::Integer(6)}, {{0, 1}, DbValue::Real(2.5)}, {{1, 0}, DbValue::Text("abcd\xC5\x94")},
      {{1, 1}, DbValue::Integer(1)}, {{2, 0}, DbValue()},          {{2, 1}, DbValue()},
  };
  ASSERT_EQ(sheets[0].results.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sheets[0].results[i].row, expected[i].first.first) << i;
    EXPECT_EQ(sheets[0].results[i].column, expected[i].first.second) << i;
    EXPECT_EQ(sheets[0].results[i].value, expected[i].second) << i;
  }
}

TEST(BiffFormulasTest, StreamsThatEndTooSoonFail) {
  std::vector<BiffSheetFormulas> sheets;
  BiffStream open = Workbook(false);
  EXPECT_NE(ReadBiffFormulaResults(open.Bytes(), sheets).message.find("runs past the end"), std::string::npos);
  for (std::size_t cut : {0, 3, 10, 25, 60}) {
    BiffStream stream = Workbook();
    stream.Bytes().resize(cut);
    EXPECT_FALSE(ReadBiffFormulaResults(stream.Bytes(), sheets).ok) << cut;
  }
  BiffStream older;
  older.Record(0x0809, Bof(0x0500)).Record(0x000A, {});
  EXPECT_TRUE(ReadBiffFormulaResults(older.Bytes(), sheets).ok);
  EXPECT_TRUE(sheets.empty());
}

}  // namespace
}  // namespace cvx
