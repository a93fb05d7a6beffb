/*
 * Feeds small comma-separated definition texts to the A/B/C definition parser and checks the
 * tables, grid rows and message tree that result, as well as the error for bad input.
 * ParseDefinitionFile reads a file, replaces the definition in the global AbcDefinitions only on
 * success and shows a dialog when it refuses one. The ReadAbcDefinition functions instead return a
 * definition or an error text. The list functions work on the global definition, so the fixture
 * clears it before and after each test.
 */
#include "engine/abc/AbcDefinition.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/ByteRecord.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

// Both sides, comments (an apostrophe at the start and within the first nine columns), blank lines, a
// message before any BUS line, an id above 255, an unknown type and a variable of no known message.
constexpr const char* kDefinition =
    "\xEF\xBB\xBF' ASCB version A/B/C test definition\r\n"
    "MESSAGE, EARLY ,,,7,,,,,4\r\n"
    "VAR,LOST,,EARLY,,1,0,8,BNR\r\n"
    "\r\n"
    "FRAME,,,25\r\n"
    "BUS,LEFT SIDE,0\r\n"
    "   ' a comment that starts in column 4\r\n"
    "MESSAGE,ADC1,,,20,,,,,8\r\n"
    "MESSAGE,IRS1,,,141,,,,,12\r\n"
    "   \t  \r\n"
    "VAR, PITCH ,,IRS1,DEG,2,0,14,2CMP,5,0.01,-3\r\n"
    "VAR,ALT,,ADC1,FT,1,4,12,BNR,0,2.5,0\r\n"
    "VAR,FLAGS,,ADC1,,3,0,8,DISC\r\n"
    "BUS,RIGHT SIDE,1\r\n"
    "MESSAGE,ADC2,,,21,,,,,10\r\n"
    "MESSAGE,BIG,,,300,,,,,6\r\n"
    "MESSAGE,ADC2,,,22,,,,,10\r\n"
    "VAR,ALT,,ADC2,FT,1,0,16,BNR\r\n"
    "VAR,NOWHERE,,GHOST,,1,0,8,INT\r\n"
    "NOTE,kept,as,a,row\r\n";

class AbcDefinitionTest : public ::testing::Test {
 protected:
  AbcDefinitionTest() { AbcDefinitions.Clear(); }
  ~AbcDefinitionTest() override { AbcDefinitions.Clear(); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder_.Root() + "/" + name;
    testing::WriteFileText(path, text);
    return path;
  }
  std::vector<std::string> Messages(int side) {
    std::vector<std::string> names;
    EXPECT_EQ(ListAbcMessageNodes(side, names), 0);
    return names;
  }
  std::vector<AbcVariableNode> Variables(int side, const std::string& message) {
    std::vector<AbcVariableNode> variables;
    EXPECT_EQ(ListAbcVariableNodes(side, message, variables), 0);
    return variables;
  }

  testing::TempBaseFolder folder_;
  testing::ScriptedDialogs dialogs_;
};

// The text has 20 lines; two comments and two blank lines leave 16 rows, and the returned 17
// counts the grid's heading row too.
TEST_F(AbcDefinitionTest, AFileFillsTheMessageTablesTheGridRowsAndTheTreeOfEachSide) {
  // 16 keyword lines; the comments and the blank lines take no row.
  ASSERT_EQ(ParseDefinitionFile(Write("def.csv", kDefinition)), 17);
  EXPECT_TRUE(dialogs_.Messages().empty());
  const auto definition = AbcDefinitions.Current();
  ASSERT_TRUE(definition);

  // A MESSAGE line gives its id in field 5 and its length in field 10, so EARLY sets length 4 for
  // id 7. An id that no line names keeps length 0.
  const AbcLengthTable lengths = AbcDefinitions.MessageLengths();
  EXPECT_EQ(lengths[7], 4);
  EXPECT_EQ(lengths[20], 8);
  EXPECT_EQ(lengths[141], 12);
  EXPECT_EQ(lengths[22], 10);
  // An id above 255 counts as id 0.
  EXPECT_EQ(lengths[0], 6);
  EXPECT_EQ(definition->tables.name[0], "BIG");
  EXPECT_EQ(definition->tables.name[7], "EARLY");
  EXPECT_EQ(lengths[1], 0);

  // ADC2 is defined twice, with ids 21 and 22, yet the tree lists it once. EARLY comes before any
  // BUS line, so neither side shows it.
  EXPECT_EQ(Messages(0), (std::vector<std::string>{"ADC1", "IRS1"}));
  EXPECT_EQ(Messages(1), (std::vector<std::string>{"ADC2", "BIG"}));

  const std::vector<AbcVariableNode> irs = Variables(0, "IRS1");
  ASSERT_EQ(irs.size(), 1u);
  EXPECT_EQ(irs[0].name, "PITCH");
  const AbcVariableDefinition& pitch = irs[0].definition;
  EXPECT_EQ(pitch.ChannelNumber, 0);
  EXPECT_EQ(pitch.Bus, 0);
  // The VAR line holds no id; it comes from the message the line names, IRS1, defined with id 141.
  EXPECT_EQ(pitch.MessageId, 141);
  EXPECT_EQ(FixedText(pitch.VariableName), "PITCH");
  EXPECT_EQ(FixedText(pitch.MessageName), "IRS1");
  EXPECT_EQ(FixedText(pitch.Units), "DEG");
  // Fields 6 to 12 of the line, 2,0,14,2CMP,5,0.01,-3, become message offset, start bit, bit
  // count, type code, Field10, resolution and offset; 2CMP is code 3.
  EXPECT_EQ(pitch.MessageOffset, 2);
  EXPECT_EQ(pitch.StartBit, 0);
  EXPECT_EQ(pitch.BitCount, 14);
  EXPECT_EQ(pitch.TypeCode, 3);
  EXPECT_EQ(pitch.Field10, 5);
  EXPECT_FLOAT_EQ(pitch.Resolution, 0.01f);
  EXPECT_EQ(pitch.Offset, -3);

  const std::vector<AbcVariableNode> adc1 = Variables(0, "ADC1");
  ASSERT_EQ(adc1.size(), 2u);
  EXPECT_EQ(adc1[0].name, "ALT");
  EXPECT_EQ(adc1[0].definition.StartBit, 4);
  EXPECT_FLOAT_EQ(adc1[0].definition.Resolution, 2.5f);
  // DISC is the unknown type: it gets code 255 and the line is still accepted. The line stops
  // after field 9, so its resolution is 0.
  EXPECT_EQ(adc1[1].definition.TypeCode, 255);
  EXPECT_EQ(adc1[1].definition.Resolution, 0.0f);

  // The same variable name on the other side is another variable; its message's first id is 21.
  const std::vector<AbcVariableNode> adc2 = Variables(1, "ADC2");
  ASSERT_EQ(adc2.size(), 1u);
  EXPECT_EQ(adc2[0].definition.Bus, 1);
  EXPECT_EQ(adc2[0].definition.MessageId, 21);
  EXPECT_EQ(adc2[0].definition.BitCount, 16);
  EXPECT_TRUE(Variables(0, "ADC2").empty());
  EXPECT_TRUE(Variables(1, "BIG").empty());

  // Before any BUS line: bus 255, under neither side; a variable of an unknown message has no id.
  const AbcDefinitionRow& lost = definition->rows[1];
  ASSERT_TRUE(lost.Is("VAR"));
  EXPECT_EQ(definition->variables[static_cast<std::size_t>(lost.variable)].Bus, 255);
  EXPECT_EQ(Variables(1, "GHOST").at(0).definition.MessageId, 0);

  // Row 0 holds the headings and column 0 the row numbers, so field n of a line stands in column n
  // and column 14 is headed Param13.
  EXPECT_EQ(AbcGridCellText(*definition, 0, 0), "CHAN");
  EXPECT_EQ(AbcGridCellText(*definition, 0, 1), "Keywword");
  EXPECT_EQ(AbcGridCellText(*definition, 0, 14), "Param13");
  EXPECT_EQ(AbcGridCellText(*definition, 1, 0), "1");
  EXPECT_EQ(AbcGridCellText(*definition, 1, 1), "MESSAGE");
  EXPECT_EQ(AbcGridCellText(*definition, 1, 2), "EARLY");  // trimmed
  // A field that is present but empty gives an empty text, a column past the line's last field a
  // single blank. EARLY's line has 10 fields, so column 11 is beyond it.
  EXPECT_EQ(AbcGridCellText(*definition, 1, 3), "");
  EXPECT_EQ(AbcGridCellText(*definition, 1, 11), " ");  // beyond the line's fields
  EXPECT_EQ(AbcGridCellText(*definition, 3, 1), "FRAME");
  EXPECT_EQ(AbcGridCellText(*definition, 16, 5), "row");
  // Column 0 numbers the file's 20 lines; the rows below the last parsed one are blank.
  EXPECT_EQ(AbcGridCellText(*definition, 19, 0), "19");
  EXPECT_EQ(AbcGridCellText(*definition, 20, 0), " ");
  EXPECT_EQ(AbcGridCellText(*definition, 17, 1), " ");
}

TEST_F(AbcDefinitionTest, ABadFileIsRefusedWholeAndTheDefinitionInUseStays) {
  ASSERT_EQ(ParseDefinitionFile(Write("good.csv", kDefinition)), 17);
  const auto before = AbcDefinitions.Current();
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"MESSAGE,X,,,12a,,,,,4", "line 21, field 5 (message id): \"12a\" is not a whole number"},
      {"MESSAGE,X,,,12,,,,,5000", "line 21, field 10 (message length): \"5000\" is outside 0 to 2030"},
      {"MESSAGE,X,,,12,,,,,-1", "field 10 (message length): \"-1\" is outside 0 to 2030"},
      {"FRAME,,,twenty", "field 4 (frame): \"twenty\" is not a whole number"},
      {"BUS,,1.0", "field 3 (bus): \"1.0\" is not a whole number"},
      {"VAR,V,,ADC1,,1,40,8,BNR", "field 7 (start bit): \"40\" is outside 0 to 31"},
      {"VAR,V,,ADC1,,1,0,33,BNR", "field 8 (bit count): \"33\" is outside 0 to 32"},
      {"VAR,V,,ADC1,,3000,0,8,BNR", "field 6 (message offset): \"3000\" is outside 0 to 2030"},
      {"VAR,V,,ADC1,,1,0,8,BNR,0,0,5x", "field 12 (offset): \"5x\" is not a whole number"},
      {"VAR,V,,ADC1,,1,0,8,BNR,0,1,5e", "field 12 (offset): \"5e\" is not a whole number"},
      {"VAR,V,,ADC1,,1,0,8,BNR,0,fast", "field 11 (resolution): \"fast\" is not a number"},
      {"VAR,V,,ADC1,,99999999999,0,8", "field 6 (message offset): \"99999999999\" is not a whole number"},
  };
  std::size_t shown = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = Write("bad.csv", std::string(kDefinition) + c.line + "\r\n");
    EXPECT_EQ(ParseDefinitionFile(path), -1);
    EXPECT_EQ(AbcDefinitions.Current(), before);
    const auto messages = dialogs_.Messages();
    // Each refusal shows exactly one more dialog, and the list keeps growing over the cases.
    ASSERT_EQ(messages.size(), ++shown);
    EXPECT_EQ(messages.back().caption, "Corvexanth");
    EXPECT_EQ(messages.back().icon, DialogIcon::Error);
    EXPECT_NE(messages.back().text.find(path), std::string::npos) << messages.back().text;
    EXPECT_NE(messages.back().text.find(c.says), std::string::npos) << messages.back().text;
  }
  EXPECT_EQ(ParseDefinitionFile(folder_.Root() + "/missing.csv"), -1);
  EXPECT_EQ(AbcDefinitions.Current(), before);
  // An empty path asks for nothing and changes nothing.
  EXPECT_EQ(ParseDefinitionFile(""), 0);
  EXPECT_EQ(AbcDefinitions.Current(), before);
}

TEST_F(AbcDefinitionTest, NumbersMayBeSignedHexadecimalOrEmptyAndExtraFieldsAreNotKept) {
  // $1F is 31 and 0x0A is 10, so id 31 gets length 10, and the offset $10 is 16. The empty bit
  // count and -0 both read as 0. These lines end in a bare line feed, unlike those of kDefinition.
  const std::string text =
      "BUS,,1\n"
      "MESSAGE,M,,,$1F,,,,,0x0A\n"
      "VAR,V,,M,,+3,-0,,INT,-7,1e-3,$10\n"
      "MESSAGE,a,b,c,5,e,f,g,h,9,i,j,k,l,m,n,o\n";
  const AbcDefinitionRead read = ReadAbcDefinitionText(text, "inline");
  ASSERT_TRUE(read.definition) << read.error;
  EXPECT_EQ(read.definition->tables.length[31], 10);
  const AbcVariableDefinition& v = read.definition->variables.at(0);
  EXPECT_EQ(v.MessageOffset, 3);
  EXPECT_EQ(v.StartBit, 0);
  EXPECT_EQ(v.BitCount, 0);
  EXPECT_EQ(v.Field10, -7);
  EXPECT_FLOAT_EQ(v.Resolution, 0.001f);
  EXPECT_EQ(v.Offset, 16);
  // The last line has 17 fields. Only the first 14 are kept, the keyword and 13 parameters as in
  // the grid, so the last one is l, and m, n and o are gone.
  EXPECT_EQ(read.definition->rows.back().fields.size(), kAbcMostFields);
  EXPECT_EQ(read.definition->rows.back().fields.back(), "l");

  // Names longer than their fields fill them whole, 64, 32 and 32 characters, without a NUL.
  const AbcDefinitionRead longName = ReadAbcDefinitionText(
      "VAR," + std::string(80, 'N') + ",," + std::string(40, 'M') + "," + std::string(40, 'U') + ",1,0,8\n", "inline");
  ASSERT_TRUE(longName.definition);
  const AbcVariableDefinition& cut = longName.definition->variables.at(0);
  EXPECT_EQ(FixedText(cut.VariableName), std::string(64, 'N'));
  EXPECT_EQ(FixedText(cut.MessageName), std::string(32, 'M'));
  EXPECT_EQ(FixedText(cut.Units), std::string(32, 'U'));

  // A line that stops after its keyword is a variable of empty texts and zeros.
  const AbcDefinitionRead bare = ReadAbcDefinitionText("VAR\n", "inline");
  ASSERT_TRUE(bare.definition) << bare.error;
  const AbcVariableDefinition& empty = bare.definition->variables.at(0);
  EXPECT_EQ(FixedText(empty.VariableName), "");
  EXPECT_EQ(FixedText(empty.MessageName), "");
  EXPECT_EQ(FixedText(empty.Units), "");
  EXPECT_EQ(empty.BitCount, 0);
}

// A FIFO or a device named as the definition is refused at once; a line without end is refused at its cap.
TEST_F(AbcDefinitionTest, OnlyARegularFileOfBoundedLinesIsRead) {
  // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero has no end,
  // so the file type must be checked before reading or this test would hang.
  const std::string fifo = folder_.Root() + "/fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string longLine = Write("long.csv", "BUS,,0\n" + std::string(5000, 'x') + "\n");
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {fifo, "it cannot be read (not a regular file)"},
      {"/dev/zero", "it cannot be read (not a regular file)"},
      {longLine, "it has a line longer than 4096 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const AbcDefinitionRead read = ReadAbcDefinitionFile(c.path);
    EXPECT_FALSE(read.definition);
    EXPECT_EQ(read.error, c.says);
  }
  // The limit itself is allowed: the apostrophe and 4095 characters make 4096, not counting the
  // line end. Being a comment, the line needs no keyword.
  EXPECT_TRUE(ReadAbcDefinitionFile(Write("cap.csv", "BUS,,0\n'" + std::string(4095, 'c') + "\n")).definition);
}

TEST_F(AbcDefinitionTest, MoreLinesThanTheGridHoldsAreRefused) {
  // The heading takes one of the grid's rows, so kAbcGridRows definition lines are one too many.
  std::string text;
  for (int i = 0; i < kAbcGridRows; ++i) text += "FRAME,,,1\n";
  const AbcDefinitionRead read = ReadAbcDefinitionText(text, "inline");
  EXPECT_FALSE(read.definition);
  EXPECT_EQ(read.error, "it has more than 31999 definition lines");
}

TEST_F(AbcDefinitionTest, WithNoFileLoadedTheTreeCannotBeFilledAndSaysSo) {
  std::vector<std::string> names{"stale"};
  // Both listings fail with -1 and each shows its own dialog, hence the two messages below.
  EXPECT_EQ(ListAbcMessageNodes(0, names), -1);
  std::vector<AbcVariableNode> variables;
  EXPECT_EQ(ListAbcVariableNodes(1, "ADC2", variables), -1);
  const auto messages = dialogs_.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text,
            "Specified ASCB-ABC Definition CSVFile not read properly. Please configure using the ASCB-RX button under "
            "the ASCB-A,B,C TAB.");
  EXPECT_EQ(messages[0].caption, "Corvexanth");
  EXPECT_EQ(messages[0].icon, DialogIcon::Error);
  // The lengths can be read with nothing loaded and are then all 0. A node text that names neither
  // side gives -1.
  EXPECT_EQ(AbcDefinitions.MessageLengths(), AbcLengthTable{});
  EXPECT_EQ(AbcSideOfNode("LEFT SIDE"), 0);
  EXPECT_EQ(AbcSideOfNode("RIGHT SIDE"), 1);
  EXPECT_EQ(AbcSideOfNode("ARINC-429"), -1);
}

}  // namespace
}  // namespace cvx
