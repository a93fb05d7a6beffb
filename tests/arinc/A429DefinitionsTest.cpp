// The definitions sheet read from workbooks (.xls and .xlsx) that tools/fixtures writes: the column
// rules, the equipment-ID filter, the bit check and the refusals.
#include "arinc/A429Definitions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ByteRecord.h"
#include "tests/arinc/A429RecordingFixture.h"

namespace cvx {
namespace {

class A429DefinitionsTest : public ::testing::TestWithParam<const char*> {
 protected:
  std::string Workbook(const std::string& rowsJson) {
    const std::string path = folder_.Root() + "/definitions" + GetParam();
    EXPECT_TRUE(testing::BuildA429Definitions("{\"rows\": " + rowsJson + "}", path));
    return path;
  }

  testing::TempBaseFolder folder_;
};

TEST_P(A429DefinitionsTest, RowsOfTheWantedIdAreKeptByLabelInSheetOrder) {
  const std::string path = Workbook(R"([
    ["203", "001", 11, 18, 0.5, "ALT, baro", "ft, msl", "binary"],
    [null, "1", 1, 8, null, "ALT LABEL", "-", "UNSIGNED"],
    ["x", "0x001", 30, 31, null, "ALT SSM", "-", "discrete"],
    [204, "10001", 11, 29, 1, "SPEED", "kt", "bcd"],
    ["205", "0A1", 18, 11, 1, "OTHER ID, BITS REVERSED", "-", "binary"],
    ["206", null, 1, 8, 1, "NO ID", "-", "binary"],
    ["207", "001", 1, 8, 1, "NO TYPE", "-", null],
    ["210", "001", 1, 8, 1, "BAD TYPE", "-", "float"],
    ["211", "001", 1, null, 1, "NO STOP", "-", "binary"],
    ["212", "001", 1, 8, 1, null, "-", "binary"],
    ["213", "001", 1, 8, 1, "NO UNITS", null, "binary"]])");
  A429ChannelDefinitions definitions;
  ASSERT_EQ(LoadDefinitions(path, 0x001, definitions), A429DefinitionsLoad::Loaded);
  // The empty and unreadable label cells take the label before them; a 16-bit ID compares equal.
  ASSERT_EQ(definitions.ForLabel(0203).size(), 3u);
  EXPECT_EQ(definitions.Count(), 4u);
  const A429LabelDefinition& first = definitions.ForLabel(0203)[0];
  EXPECT_EQ(FixedText(first.name), "ALT  baro");
  EXPECT_EQ(FixedText(first.units), "ft  msl");
  EXPECT_EQ(first.type, A429FieldType::Binary);
  EXPECT_EQ(first.startBit, 11);
  EXPECT_EQ(first.stopBit, 18);
  EXPECT_EQ(first.resolution, 0.5);
  EXPECT_EQ(definitions.ForLabel(0203)[1].type, A429FieldType::Unsigned);
  EXPECT_EQ(definitions.ForLabel(0203)[1].resolution, 0.0);
  EXPECT_EQ(FixedText(definitions.ForLabel(0203)[2].name), "ALT SSM");
  ASSERT_EQ(definitions.ForLabel(0204).size(), 1u);
  EXPECT_EQ(definitions.ForLabel(0204)[0].type, A429FieldType::Bcd);
  // Rows of another ID are skipped before their bits are looked at; incomplete rows are never used.
  for (const std::uint8_t unused : {0205, 0206, 0207, 0210, 0211, 0212, 0213}) {
    EXPECT_TRUE(definitions.ForLabel(unused).empty()) << std::oct << int{unused};
  }

  ASSERT_EQ(LoadDefinitions(path, 0x10001, definitions), A429DefinitionsLoad::Loaded);
  EXPECT_EQ(definitions.Count(), 4u);
}

TEST_P(A429DefinitionsTest, ReversedBitsOfTheWantedIdRefuseTheSheet) {
  const std::string path = Workbook(R"([
    ["203", "001", 1, 8, 1, "FIRST", "-", "binary"],
    ["205", "0A1", 18, 11, 1, "REVERSED", "-", "binary"]])");
  A429ChannelDefinitions definitions;
  EXPECT_EQ(LoadDefinitions(path, 0x0A1, definitions), A429DefinitionsLoad::StartAfterStop);
  EXPECT_EQ(definitions.Count(), 0u);
}

TEST_P(A429DefinitionsTest, LongTextsAreCutAndNonAsciiBecomesWindows1252) {
  const std::string name(80, 'N');
  const std::string units(40, 'U');
  const std::string path = Workbook("[[\"203\", \"001\", 1, 8, 1, \"" + name + "\", \"" + units +
                                    "\", \"binary\"], [\"204\", \"001\", 1, 8, 1, \"T\\u00e9mp\", \"\\u00b0C\", "
                                    "\"binary\"]]");
  A429ChannelDefinitions definitions;
  ASSERT_EQ(LoadDefinitions(path, 1, definitions), A429DefinitionsLoad::Loaded);
  EXPECT_EQ(FixedText(definitions.ForLabel(0203)[0].name), name.substr(0, 63));
  EXPECT_EQ(FixedText(definitions.ForLabel(0203)[0].units), units.substr(0, 31));
  EXPECT_EQ(FixedText(definitions.ForLabel(0204)[0].name), "T\xE9mp");
  EXPECT_EQ(FixedText(definitions.ForLabel(0204)[0].units), "\xB0" "C");
}

INSTANTIATE_TEST_SUITE_P(Workbooks, A429DefinitionsTest, ::testing::Values(".xlsx", ".xls"));

TEST(A429Definitions, FilesThatAreNoDefinitionsSheetAreRefused) {
  testing::TempBaseFolder folder;
  A429ChannelDefinitions definitions;
  const std::string otherSheet = folder.Root() + "/other.xlsx";
  ASSERT_TRUE(testing::BuildA429Definitions(R"({"sheet": "Labels", "rows": [["203", "001", 1, 8, 1, "A", "-", "binary"]]})",
                                            otherSheet));
  EXPECT_EQ(LoadDefinitions(otherSheet, 1, definitions), A429DefinitionsLoad::QueryFailed);
  // The kind of file is told by its name first: a workbook renamed is not taken.
  const std::string renamed = folder.Root() + "/other.csv";
  testing::WriteFileBytes(renamed, testing::ReadFileText(otherSheet).data(), testing::ReadFileText(otherSheet).size());
  EXPECT_EQ(LoadDefinitions(renamed, 1, definitions), A429DefinitionsLoad::CannotOpen);
  const std::string broken = folder.Root() + "/broken.xls";
  testing::WriteFileText(broken, "not a workbook");
  EXPECT_EQ(LoadDefinitions(broken, 1, definitions), A429DefinitionsLoad::CannotOpen);
  EXPECT_EQ(LoadDefinitions(folder.Root() + "/missing.xlsx", 1, definitions), A429DefinitionsLoad::CannotOpen);
}

}  // namespace
}  // namespace cvx
