// The data-source tree's nodes: the roots, the placeholders, handles of deleted nodes, leaves by depth;
// the A/B/C branch from the definition in use and the ARINC-717 branch from an FDR spreadsheet.

#include <cstring>

#include "engine/abc/AbcDefinition.h"
#include "platform/ByteRecord.h"
#include "tests/arinc/FdrWorkbookFixture.h"
#include "tests/ui/EscapeTreeFixture.h"
#include "ui/tree/Arinc717TreeNodes.h"

namespace cvx::testing {
namespace {

using DataSourceTreeTest = EscapeTreeTest;

TEST_F(DataSourceTreeTest, TheRootsComeInOrderWithTheirPlaceholdersAndSides) {
  ASSERT_EQ(DataSourceNodes.TopLevelCount(), 5);
  for (int i = 0; i < 5; ++i) {
    // Looks each root up by its position, which ties the order in the tree to the order of
    // kDataSourceRootTexts.
    const DataSourceNode* root = DataSourceNodes.Find(DataSourceNodes.TopLevel(i));
    EXPECT_EQ(root->text, kDataSourceRootTexts[static_cast<std::size_t>(i)]);
    EXPECT_EQ(root->image, 0);
  }
  EXPECT_EQ(DataSourceNodes.Find(AscbdRoot())->text, "ASCB-D / Enhanced ASCB ");
  // ASCB-D and ARINC-717 begin with a lone placeholder, which gives them something to expand
  // before their data is read. ARINC-429 and analog begin with no child at all.
  EXPECT_TRUE(DataSourceNodes.HasOnlyTempChild(AscbdRoot()));
  EXPECT_TRUE(DataSourceNodes.HasOnlyTempChild(DataSourceNodes.Root(DataSourceRoot::Arinc717)));
  EXPECT_EQ(DataSourceNodes.ChildCount(DataSourceNodes.Root(DataSourceRoot::Arinc429)), 0);
  EXPECT_EQ(DataSourceNodes.ChildCount(DataSourceNodes.Root(DataSourceRoot::Analog)), 0);
  const NodeHandle abc = DataSourceNodes.Root(DataSourceRoot::Abc);
  // The A/B/C root has its two sides from the start, so its placeholders sit one level lower, one
  // under each side.
  EXPECT_EQ(Texts(abc), (std::vector<std::string>{"LEFT SIDE", "RIGHT SIDE"}));
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(DataSourceNodes.Find(DataSourceNodes.Child(abc, side))->image, 1);
    EXPECT_TRUE(DataSourceNodes.HasOnlyTempChild(DataSourceNodes.Child(abc, side)));
  }
}

TEST_F(DataSourceTreeTest, OnlyALonePlaceholderIsRemovedAndDeletedNodesKeepNoHandle) {
  const NodeHandle root = DataSourceNodes.Root(DataSourceRoot::Analog);
  // An ordinary child that happens to be called TEMP, so a placeholder cannot be recognized by its
  // text.
  const NodeHandle named = DataSourceNodes.AddChild(root, "TEMP", 1, FunctionNodeData{7});
  EXPECT_FALSE(DataSourceNodes.RemoveTempChild(root)) << "a real node named TEMP";
  const NodeHandle temp = DataSourceNodes.AddTempChild(named);
  DataSourceNodes.AddChild(named, "REAL", 2, {});
  EXPECT_FALSE(DataSourceNodes.RemoveTempChild(named)) << "not the only child";
  // Takes the placeholder along with the real node; its old handle must then find nothing rather
  // than a freed node.
  DataSourceNodes.DeleteChildren(named);
  EXPECT_EQ(DataSourceNodes.Find(temp), nullptr);
  DataSourceNodes.AddTempChild(named);
  EXPECT_TRUE(DataSourceNodes.RemoveTempChild(named));
  // The placeholder went with the call before, so there is none left to remove.
  EXPECT_FALSE(DataSourceNodes.RemoveTempChild(named));

  DataSourceNodes.DeleteChildren(root);
  EXPECT_EQ(DataSourceNodes.Find(named), nullptr);
  // The new node takes over the freed slot. A handle must therefore tell more than the slot, or
  // the old one would now reach this node.
  const NodeHandle reused = DataSourceNodes.AddChild(root, "NEW", 1, FunctionNodeData{8});
  EXPECT_EQ(DataSourceNodes.Find(named), nullptr) << "its slot holds another node now";
  EXPECT_EQ(NodeDataOf<FunctionNodeData>(DataSourceNodes, reused)->FunctionId, 8);
  // NodeDataOf gives null in two cases: for the handle of a deleted node, and, in the next check,
  // for a live node that holds another type of data.
  EXPECT_EQ(NodeDataOf<FunctionNodeData>(DataSourceNodes, named), nullptr);
  EXPECT_EQ(NodeDataOf<GroupNodeData>(DataSourceNodes, reused), nullptr);
}

// Database texts are UTF-8, nodes and records Windows-1252; plain ASCII passes unconverted and must read
// the same as converted text, up to a NUL and cut to the record's field.
TEST(DataSourceTreeText, NodesAndRecordsGetTheWindows1252TextUpToANul) {
  // The third text is what fits into char[6]: five characters and the NUL, so ALT_RATE becomes
  // ALT_R. The second row is 8 bytes in UTF-8 but 5 in Windows-1252, so it fits only if it is cut
  // after converting. The emoji has no Windows-1252 code, and its four bytes become one question
  // mark. The length of 5 given to std::string keeps the NUL and the CD behind it in the input; a
  // bare literal would end at the NUL.
  const struct {
    std::string utf8, node, field;
  } cases[] = {
      {"ALT_RATE", "ALT_RATE", "ALT_R"},
      {"\xC3\x9Cml \xE2\x82\xAC", "\xDCml \x80", "\xDCml \x80"},
      {"a\xF0\x9F\x98\x80z", "a?z", "a?z"},
      {std::string("AB\0CD", 5), "AB", "AB"},
      {std::string("\xC3\x9C\0CD", 5), "\xDC", "\xDC"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(NodeText(c.utf8), c.node);
    char field[6];
    // Filled with x beforehand, so that a copy that wrote no NUL would leave x at the end of a
    // short text.
    std::memset(field, 'x', sizeof field);
    CopyFieldText(field, c.utf8);
    EXPECT_EQ(FixedText(field), c.field);
  }
}

TEST_F(DataSourceTreeTest, TheAbcBranchListsMessagesAndVariablesOfTheDefinitionInUse) {
  AbcDefinitions.Clear();
  const NodeHandle left = DataSourceNodes.Child(DataSourceNodes.Root(DataSourceRoot::Abc), 0);
  // A refused expansion keeps the placeholder, so the side can be expanded again once a definition
  // is loaded, as happens below. The refusal shows one box.
  EXPECT_FALSE(DataSourceTreeExpanding(left)) << "no definition loaded";
  EXPECT_TRUE(DataSourceNodes.HasOnlyTempChild(left));
  ASSERT_EQ(dialogs_.Messages().size(), 1u);

  // Both variables name ADC1 as their message, so IRS1 has none.
  AbcDefinitions.Install(ReadAbcDefinitionText("BUS,LEFT SIDE,0\nMESSAGE,ADC1,,,20,,,,,8\nMESSAGE,IRS1,,,141,,,,,12\n"
                                               "VAR,ALT,,ADC1,FT,1,4,12,BNR,0,2.5,0\nVAR,FLAGS,,ADC1,,3,0,8,DISC\n",
                                               "test.csv")
                             .definition);
  ASSERT_TRUE(DataSourceTreeExpanding(left));
  EXPECT_EQ(Texts(left), (std::vector<std::string>{"ADC1", "IRS1"}));
  const NodeHandle adc = ChildNamed(left, "ADC1");
  EXPECT_EQ(DataSourceNodes.Find(adc)->image, 2);
  EXPECT_FALSE(DataSourceNodes.IsParameterLeaf(adc));
  ASSERT_TRUE(DataSourceTreeExpanding(adc));
  EXPECT_EQ(Texts(adc), (std::vector<std::string>{"ALT", "FLAGS"}));
  const NodeHandle alt = ChildNamed(adc, "ALT");
  EXPECT_TRUE(DataSourceNodes.IsParameterLeaf(alt));
  // The variable's node carries its definition as data.
  EXPECT_NE(NodeDataOf<AbcVariableDefinition>(DataSourceNodes, alt), nullptr);
  EXPECT_FALSE(DataSourceTreeExpanding(alt)) << "a variable does not expand";
  EXPECT_FALSE(SelectAscbdLeaf(alt)) << "the details box is for ASCB-D leaves";
  // The definition in use is global, so it is taken out again for the tests that follow.
  AbcDefinitions.Clear();
}

class Arinc717TreeTest : public EscapeTreeTest {
 protected:
  // The registered pointer refers to a Spreadsheet local to a test, so it is withdrawn when the
  // test is over, even after a failed assertion.
  ~Arinc717TreeTest() override { SetArinc717SetupSheet(nullptr); }

  class Spreadsheet final : public Arinc717SetupSheet {
   public:
    // Opens the file at the first call and hands out the same connection afterwards. The
    // connection belongs to this object and the caller borrows it; null means the file could not
    // be opened.
    const DbConnection* OpenConnection() override {
      if (!connection.IsOpen() && !connection.Open(path)) return nullptr;
      return &connection;
    }
    std::string ChosenSheet() const override { return sheet; }
    std::string path;
    std::string sheet;
    DbConnection connection;
  };

  // An openpyxl workbook with one FDR sheet of that name: a repeated row (DISTINCT keeps one) and a row
  // without a parameter name (no node).
  std::string Workbook(const std::string& sheetName) {
    const std::string path = folder_.Root() + "/fdr.xlsx";
    // The sheet name is pasted into the JSON as it stands, so a caller has to escape quotes in it.
    EXPECT_TRUE(BuildFdrWorkbook(R"({"sheets": [{"name": ")" + sheetName + R"(", "rows": [
        {"Word": 1, "FQLApplicationName": "FDAU", "GroupName": "ENGINE", "FQLParameterName": "N1_LEFT",
         "Resolution": 0.05, "PDDDataType": "BNR", "Units": "%RPM"},
        {"Word": 2, "FQLApplicationName": "FDAU", "GroupName": "ENGINE", "FQLParameterName": "EGT_LEFT",
         "Resolution": 1, "PDDDataType": "BNR", "Units": "deg C"},
        {"Word": 2, "FQLApplicationName": "FDAU", "GroupName": "ENGINE", "FQLParameterName": "EGT_LEFT",
         "Resolution": 1, "PDDDataType": "BNR", "Units": "deg C"},
        {"Word": 3, "FQLApplicationName": "FDAU", "GroupName": "FLIGHT", "FQLParameterName": "ALTITUDE",
         "Resolution": 4, "PDDDataType": "BCD", "Units": "ft"},
        {"Word": 4, "FQLApplicationName": "FDAU", "GroupName": "FLIGHT", "Resolution": 1},
        {"Word": 5, "FQLApplicationName": "DFDAU", "GroupName": "DISCRETES", "FQLParameterName": "GEAR_DOWN",
         "PDDDataType": "DIS"}]}]})",
                                 path));
    return path;
  }

  static NodeHandle Root() { return DataSourceNodes.Root(DataSourceRoot::Arinc717); }
};

TEST_F(Arinc717TreeTest, WithoutASpreadsheetTheRootIsRefusedWithItsMessageAndKeepsItsPlaceholder) {
  EXPECT_FALSE(DataSourceTreeExpanding(Root()));
  EXPECT_TRUE(DataSourceNodes.HasOnlyTempChild(Root()));
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Specified FDR Spreadsheet not found. Please configure using the A717 button.");
  EXPECT_EQ(dialogs_.Messages()[0].caption, "Corvexanth");

  // A spreadsheet is configured this time but its file does not exist, which is refused with a box
  // as well.
  Spreadsheet missing;
  missing.path = folder_.Root() + "/missing.xlsx";
  SetArinc717SetupSheet(&missing);
  EXPECT_FALSE(DataSourceTreeExpanding(Root()));
  ASSERT_EQ(dialogs_.Messages().size(), 2u);
  // The waiting cursor must be taken back as often as it was shown, on a refusal too.
  EXPECT_EQ(cursor_.shown, cursor_.restored);
}

TEST_F(Arinc717TreeTest, AnOpenpyxlSheetFillsTheApplicationsGroupsAndParameters) {
  Spreadsheet spreadsheet;
  // The literal holds backslash and quote, which JSON reads as a plain quote, so the sheet is
  // called FDR "data"; DROP. Pasted unquoted into a query, such a name would break it.
  spreadsheet.path = Workbook("FDR \\\"data\\\"; DROP");
  // The same name without the JSON escapes, with the $ that marks a worksheet when it is queried
  // as a table.
  spreadsheet.sheet = "FDR \"data\"; DROP$";
  SetArinc717SetupSheet(&spreadsheet);

  ASSERT_TRUE(DataSourceTreeExpanding(Root()));
  // Succeeds without reading again; the list of texts that follows would otherwise show the
  // applications twice.
  ASSERT_TRUE(DataSourceTreeExpanding(Root())) << "a filled node is not filled again";
  // FDAU comes first because its rows do, not by the alphabet, and its five rows make one node.
  EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"FDAU", "DFDAU"}));
  const NodeHandle fdau = ChildNamed(Root(), "FDAU");
  EXPECT_EQ(DataSourceNodes.Find(fdau)->image, 2);
  ASSERT_TRUE(DataSourceTreeExpanding(fdau));
  // DISCRETES is missing here because its row belongs to DFDAU: groups are listed for their own
  // application.
  EXPECT_EQ(Texts(fdau), (std::vector<std::string>{"ENGINE", "FLIGHT"}));
  const NodeHandle engine = ChildNamed(fdau, "ENGINE");
  ASSERT_TRUE(DataSourceTreeExpanding(engine));
  EXPECT_EQ(Texts(engine), (std::vector<std::string>{"N1_LEFT", "EGT_LEFT"}));
  const NodeHandle n1 = ChildNamed(engine, "N1_LEFT");
  EXPECT_TRUE(DataSourceNodes.IsParameterLeaf(n1));
  // The leaf carries its row's fields, so they can be read without another query.
  const auto* record = NodeDataOf<A717ParameterNodeData>(DataSourceNodes, n1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Resolution, 0.05);
  EXPECT_EQ(FixedText(record->Units), "%RPM");
  EXPECT_EQ(FixedText(record->DataType), "BNR");
  const NodeHandle flight = ChildNamed(fdau, "FLIGHT");
  ASSERT_TRUE(DataSourceTreeExpanding(flight));
  EXPECT_EQ(Texts(flight), (std::vector<std::string>{"ALTITUDE"})) << "a row without a name gives no node";
  EXPECT_FALSE(DataSourceNodes.IsParameterLeaf(flight));

  // Puts the root back to its lone placeholder, so it can be filled from another sheet. Handles of
  // the deleted nodes find nothing from here on.
  DeleteA717TreeNodes();
  EXPECT_TRUE(DataSourceNodes.HasOnlyTempChild(Root()));
  EXPECT_EQ(DataSourceNodes.Find(n1), nullptr);

  spreadsheet.sheet = "Sheet that is not there$";
  EXPECT_FALSE(DataSourceTreeExpanding(Root())) << "a failing sheet query";
  // Here the file opens and the query fails. Unlike a missing file, this shows no box, and the
  // root is left without any child, its placeholder included.
  EXPECT_EQ(DataSourceNodes.ChildCount(Root()), 0);
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_EQ(cursor_.shown, cursor_.restored);
}

}  // namespace
}  // namespace cvx::testing
