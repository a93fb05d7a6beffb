// The EHM parameter-list import without its window: which workbooks open, the filter as a bound literal
// text, Select ALL, and the selected rows replacing the map packed from entry 0, with every refusal
// leaving the map as it was.

#include <filesystem>

#include "dbtools/XlsAscbImport.h"
#include "engine/FolderTree.h"
#include "platform/ByteRecord.h"
#include "tests/dbtools/ImportFixture.h"

namespace cvx::testing {
namespace {

// Calls the import logic as its window would: it fills the fields of View(), invokes the click
// handlers and reads the results from View(), the global ChannelMap and the scripted boxes. A test
// opens a six-row workbook, narrows or selects records and imports them. Records are numbered from
// 0 in the view currently shown, so the same number can mean another row once a filter is applied
// or cleared. Answers for file choices and questions have to be queued before the handler that
// asks for them runs.
class XlsAscbImportTest : public MapImportTest {
 protected:
  // The six rows of the EHM sheet "RCTExport" these tests open, with the given row replacing one.
  std::string EhmWorkbook(const std::string& name, const std::string& sixthRow = "") {
    // Joins the column names into a JSON list: the first gets an opening quote alone, the later
    // ones a comma before it.
    std::string columns;
    for (const std::string& column : kEhmColumns) columns += (columns.empty() ? "\"" : ", \"") + column + "\"";
    // The replaceable row is the last of six below the heading row, so a message about it speaks
    // of sheet row 7.
    const std::string row6 = sixthRow.empty() ? R"([21, 1, 1, 2002, 16, "Float", "deg C", 25, -60, 195, 0.25,
        "AHRS", "Heading", "AHRS_SENSORS", "", "OIL_TEMP_AUX", "Auxiliary oil temperature"])"
                                               : sixthRow;
    const std::string path = folder_.Root() + "/" + name;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(BuildFdrWorkbook(R"({"sheets": [{"name": "RCTExport", "columns": [)" + columns + R"(], "rows": [
        [12, 1, 3, 4567, 10, "Binary", "psi", 50, 0, 100, 0.5, "ENGINE", "Engine", "OIL_GROUP", "", "ENG_OIL_P",
         "Oil pressure"],
        [34, 1, 2, 3001, 40, "Int", "%", 50, 0, 110, 1, "EMS", "Engine monitor", "EMS_DATA", "", "N1_SPEED",
         "Fan speed"],
        [34, 1, 2, 3002, 32, "Float", "%", 50, 0, 110, 0.1, "EMS", "Engine monitor", "EMS_DATA", "", "N2_SPEED",
         "Core speed"],
        [45, 1, 1, 4001, 16, "Float", "lb", 100, 0, 32767, 0.5, "FQMS", "Fuel", "FQMS_QUANTITY", "", "FUEL_QTY",
         "Left tank"],
        [21, 1, 1, 2001, 16, "Float", "deg", null, null, null, null, "AHRS", "Heading", "AHRS_ATTITUDE", "",
         "PITCH_ANGLE", "Pitch angle"],
        )" + row6 + "]}]}",
                                 path))
        << name;
    return path;
  }
  void Open(const std::string& path) {
    dialogs_.script.ChooseFileNext(path);
    logic_.OpenExcelASCBFileButtonClick();
  }
  // Sets the four inputs together before applying, so nothing from an earlier filter is left over
  // in the view.
  void Filter(const std::string& text, bool function, bool name, bool description) {
    XlsAscbImportView& view = logic_.View();
    view.FilterEdit = text;
    view.FunctionCheckBox = function;
    view.NameCheckBox = name;
    view.DescriptionCheckBox = description;
    logic_.ApplyFilterButtonClick();
  }
  std::vector<std::string> ShownNames() {
    const int column = FieldIndex("ScheduledParameterGroupMembers_Name");
    std::vector<std::string> names;
    for (int record = 0; record < logic_.RecordCount(); ++record) names.push_back(logic_.CellText(record, column));
    return names;
  }
  // Matches the exact field name and gives -1 when no column has it.
  int FieldIndex(const std::string& name) const {
    for (int column = 0; column < logic_.FieldCount(); ++column) {
      if (logic_.FieldName(column) == name) return column;
    }
    return -1;
  }
  static std::string Name(std::int32_t index) { return std::string(FixedText(ChannelMap.Entry(index).Name)); }

  // Declared in the derived fixture, so it is built after the folder and scripted dialogs of its
  // bases and destroyed before them.
  XlsAscbImportLogic logic_;
};

TEST_F(XlsAscbImportTest, AWorkbookOpensByItsExtensionInAnyCaseAndACancelChangesNothing) {
  const std::string upper = EhmWorkbook("EHM.XLS");
  Open(upper);
  ASSERT_TRUE(logic_.Connected());
  EXPECT_EQ(logic_.RecordCount(), 6);
  EXPECT_EQ(logic_.View().ImportedParmatersEdit, " 6 ");
  EXPECT_EQ(logic_.View().ImportXLSPanel, PanelColour::SkyBlue);
  // Gives the two attempts below something to lose: the selection must survive both.
  logic_.SetSelectedRecords({1, 2});
  // No file of this name was written, yet no box appears, so the choice is turned down by its
  // extension before any attempt to read it.
  Open(folder_.Root() + "/ehm.csv");
  // An empty optional stands for a cancelled file dialog.
  dialogs_.script.ChooseFileNext(std::nullopt);
  logic_.OpenExcelASCBFileButtonClick();
  EXPECT_EQ(logic_.WorkbookPath(), upper);
  EXPECT_EQ(logic_.SelectedRecords(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(dialogs_.Messages().empty());
  const std::vector<FileDialogRequest> asked = dialogs_.script.FileRequests();
  // One request for the workbook, one for the .csv and one for the cancelled dialog.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].initialFolder, Paths.configFolder);
  // Showing the form again drops the open workbook and returns the panel to its normal colour.
  logic_.OnFormShow();
  EXPECT_FALSE(logic_.Connected());
  EXPECT_EQ(logic_.View().ImportXLSPanel, PanelColour::Normal);
}

TEST_F(XlsAscbImportTest, AWorkbookWithoutTheSheetOrOneOfItsColumnsIsNamedAndNotOpened) {
  const std::string shared = SharedFixture("excel/openpyxl-xlwt/rctexport.xlsx");
  const std::string frames = SharedFixture("excel/libreoffice/frame-layout.xls");
  struct Case {
    std::string path;
    std::string named;
  };
  // The first workbook fails on a missing column, the second on a missing sheet and the third on a
  // missing file. The message has to contain the full path as well as the missing thing.
  const Case cases[] = {{shared, "Function_id"}, {frames, "RCTExport"}, {folder_.Root() + "/none.xlsx", "none.xlsx"}};
  for (const Case& c : cases) {
    // Messages pile up over the loop, so each case is measured from the count before it and must
    // add exactly one.
    const std::size_t before = dialogs_.Messages().size();
    Open(c.path);
    EXPECT_FALSE(logic_.Connected()) << c.path;
    const std::vector<ShownMessage> shown = dialogs_.Messages();
    ASSERT_EQ(shown.size(), before + 1) << c.path;
    EXPECT_NE(shown.back().text.find(c.path), std::string::npos) << shown.back().text;
    EXPECT_NE(shown.back().text.find(c.named), std::string::npos) << shown.back().text;
  }
}

TEST_F(XlsAscbImportTest, TheFilterIsALiteralTextWithoutCaseOverTheCheckedColumns) {
  Open(EhmWorkbook("ehm.xlsx"));
  struct Case {
    std::string text;
    bool function, name, description;
    std::vector<std::string> shown;
  };
  // The unfiltered view in sheet order, expected again after the filter is cleared.
  const std::vector<std::string> all = {"ENG_OIL_P", "N1_SPEED", "N2_SPEED", "FUEL_QTY", "PITCH_ANGLE", "OIL_TEMP_AUX"};
  // The signs %, _ and * would match everything as wildcards but match nothing as plain text here:
  // the only % cells are units, which are not searched, and no description has an underscore. The
  // quote in O'IL has to pass as text without breaking the query. With no column checked, all six
  // rows stay, though the view still counts as filtered.
  const Case cases[] = {
      {"OIL", true, true, false, {"ENG_OIL_P", "OIL_TEMP_AUX"}},
      {"oil", false, false, true, {"ENG_OIL_P", "OIL_TEMP_AUX"}},
      {"ems", true, false, false, {"N1_SPEED", "N2_SPEED"}},
      {"O'IL", true, true, true, {}},
      {"%", true, true, true, {}},
      {"_", false, false, true, {}},
      {"*", true, true, true, {}},
      {"OIL", false, false, false, all},
  };
  for (const Case& c : cases) {
    // Each filter starts from the whole sheet instead of narrowing the one before, or the last
    // case could not show six rows after several empty results.
    Filter(c.text, c.function, c.name, c.description);
    EXPECT_EQ(ShownNames(), c.shown) << c.text;
    EXPECT_EQ(logic_.View().FilteredRecordCountEdit, " " + std::to_string(c.shown.size()) + " ") << c.text;
    EXPECT_TRUE(logic_.View().FilteredMessageShown);
    EXPECT_EQ(logic_.View().FilterPanel, PanelColour::SkyBlue);
  }
  // An empty text is turned into one blank, and no parameter name contains a blank, so nothing is
  // shown.
  Filter("", false, true, false);
  EXPECT_EQ(logic_.View().FilterEdit, " ");
  EXPECT_TRUE(ShownNames().empty());
  logic_.ClearFilterButtonClick();
  EXPECT_EQ(ShownNames(), all);
  EXPECT_FALSE(logic_.View().FilteredMessageShown);
  EXPECT_EQ(logic_.View().FilteredRecordCountEdit, "");
  EXPECT_EQ(logic_.View().FilterPanel, PanelColour::Normal);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(XlsAscbImportTest, SelectedRowsReplaceTheMapPackedInShownOrderUnderTheRowRules) {
  LastSettings.IntegerDisplayFormat = 1;
  // Eight entries at channel 40 tell replacing from appending: afterwards the map holds 2 entries,
  // not 10, and the first starts at channel 0.
  ChannelMapEntry old = DefaultChannelMapEntry();
  old.ChannelNumber = 40;
  old.SourceKind = 200;
  for (int i = 0; i < 8; ++i) ChannelMap.Append(old, 200);
  Open(EhmWorkbook("ehm.xlsx"));
  // Given as 4 then 1, but imported in the order shown: record 1 becomes entry 0.
  logic_.SetSelectedRecords({4, 1});
  logic_.ImportSelectedClick();
  ASSERT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(Name(0), "34, 1, 2, 3001 : N1_SPEED");
  EXPECT_EQ(Name(1), "21, 1, 1, 2001 : PITCH_ANGLE");
  const ChannelMapEntry& n1 = ChannelMap.Entry(0);
  EXPECT_EQ(n1.ChannelNumber, 0u);
  // The size of 40 bits needs two 32-bit words, so the next entry starts at channel 2.
  EXPECT_EQ(n1.SizeInWords, 2);
  EXPECT_EQ(n1.SourceKind, 1);
  EXPECT_EQ(n1.Rate, 50.0);
  EXPECT_EQ(n1.Maximum, 110.0);
  EXPECT_EQ(n1.Scale, 1.0);
  EXPECT_EQ(n1.Offset, 0.0);
  EXPECT_EQ(FixedText(n1.Group), "XLS");
  EXPECT_EQ(FixedText(n1.FullName), "XLS EMS 1  EMS_DATA::N1_SPEED");
  EXPECT_EQ(FixedText(n1.Description), "Fan speed");
  EXPECT_EQ(FixedText(n1.Units), "%");
  const ChannelMapEntry& pitch = ChannelMap.Entry(1);
  EXPECT_EQ(pitch.ChannelNumber, 2u);
  EXPECT_EQ(pitch.SourceKind, 2);
  // The rate and resolution cells of this row are null and are read as 0 without a message.
  EXPECT_EQ(pitch.Rate, 0.0);
  EXPECT_EQ(pitch.Resolution, 0.0);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  // This edit counts the rows of the opened workbook, so importing two of them leaves it at 6.
  EXPECT_EQ(logic_.View().ImportedParmatersEdit, " 6 ");
  EXPECT_FALSE(logic_.View().ProgressBarShown);
  // The position equals the number of rows imported and is kept after the bar is hidden.
  EXPECT_EQ(logic_.View().ProgressBarPosition, 2);

  // Lowered so that the second import does not stop to ask about the map the first one left
  // modified.
  MapEditing.MapModifiedFlag = false;
  logic_.SelectALLClick();
  EXPECT_EQ(logic_.View().SelectedParameterdEdit, " 6 ");
  logic_.ImportSelectedClick();
  ASSERT_EQ(ChannelMap.Count(), 6);
  EXPECT_EQ(Name(0), "12, 1, 3, 4567 : ENG_OIL_P");
  // A Binary size counts bytes, not bits: 10 bytes take 3 words. The next entry therefore starts
  // at 3, takes 2 words for its 40 bits, and the third starts at 5.
  EXPECT_EQ(ChannelMap.Entry(0).SizeInWords, 3);
  EXPECT_EQ(ChannelMap.Entry(1).ChannelNumber, 3u);
  EXPECT_EQ(ChannelMap.Entry(1).SizeInWords, 2);
  EXPECT_EQ(ChannelMap.Entry(2).ChannelNumber, 5u);
  // The log is appended to, so two imports leave two headings.
  EXPECT_EQ(ReadFileText(Paths.runLogFolder + "IMPORT_ERROR_LOG.doc"),
            "\n\n\nBeginning EXCEL EHM Parameter Data Import\n\n\n\n\nBeginning EXCEL EHM Parameter Data Import\n\n");
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(XlsAscbImportTest, ACellThatHoldsNoNumberIsNamedByItsSheetRowAndTheMapStays) {
  Open(EhmWorkbook("ehm.xlsx", R"([21, 1, 1, 2002, 16, "Float", "deg C", "fast", -60, 195, 0.25, "AHRS", "Heading",
                                   "AHRS_SENSORS", "", "OIL_TEMP_AUX", "Auxiliary oil temperature"])"));
  // Leaves the faulty row as record 0 of the view, while the message must still give its place in
  // the sheet, row 7.
  Filter("AUX", false, true, false);
  ASSERT_EQ(ShownNames(), (std::vector<std::string>{"OIL_TEMP_AUX"}));
  ChannelMapEntry old = DefaultChannelMapEntry();
  old.ChannelNumber = 3;
  ChannelMap.Append(old, 0);
  const std::vector<ChannelMapEntry> before = MapEntries();
  logic_.SelectALLClick();
  logic_.ImportSelectedClick();
  // Compares whole entries, since a count of 1 would also fit a map that had been replaced by the
  // one selected row.
  EXPECT_TRUE(SameEntries(MapEntries(), before));
  const std::vector<ShownMessage> shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find(logic_.WorkbookPath()), std::string::npos) << shown[0].text;
  EXPECT_NE(shown[0].text.find("row 7, column BusRate: \"fast\""), std::string::npos) << shown[0].text;
  // A box waits for the user, so the map's mutex must not be held while one is up.
  EXPECT_TRUE(dialogs_.mutexFreeAtEveryBox);
  EXPECT_FALSE(logic_.View().ProgressBarShown);
  // The row that holds no number is not needed when it is not selected.
  logic_.ClearFilterButtonClick();
  logic_.SetSelectedRecords({0});
  logic_.ImportSelectedClick();
  EXPECT_EQ(ChannelMap.Count(), 1);
  // The map held one entry before this import as well, so the name is what proves the replacement.
  EXPECT_EQ(Name(0), "12, 1, 3, 4567 : ENG_OIL_P");
}

TEST_F(XlsAscbImportTest, AnImportAsksBeforeReplacingUnsavedEditsAndNeedsAnOpenWorkbook) {
  // With no workbook open the handler writes to the log and shows no box; the message count of 1
  // further down depends on that.
  logic_.ImportSelectedClick();
  EXPECT_EQ(ReadFileText(Paths.runLogFolder + "IMPORT_ERROR_LOG.doc"),
            "\n\n\nBeginning EXCEL EHM Parameter Data Import\n\n\nEXCEL ADO Connection Failed, Not Open for Import\n");
  Open(EhmWorkbook("ehm.xlsx"));
  ChannelMapEntry old = DefaultChannelMapEntry();
  old.ChannelNumber = 3;
  ChannelMap.Append(old, 0);
  // The map is marked modified first, so the single message below shows that the selection is
  // checked before the question about saving is asked.
  MapEditing.MapModifiedFlag = true;
  logic_.ImportSelectedClick();
  EXPECT_EQ(ChannelMap.Count(), 1) << "nothing selected";
  ASSERT_EQ(dialogs_.Messages().size(), 1u) << "nothing selected is said";
  EXPECT_EQ(dialogs_.Messages()[0].text, "No rows are selected for import.");
  logic_.SelectALLClick();
  // Cancel ends the import with the map and the selection intact: the next attempt imports all six
  // rows without selecting them again.
  dialogs_.script.AnswerNext(DialogResult::Cancel);
  logic_.ImportSelectedClick();
  EXPECT_EQ(ChannelMap.Count(), 1);
  // No goes on without saving and replaces the old entry.
  dialogs_.script.AnswerNext(DialogResult::No);
  logic_.ImportSelectedClick();
  EXPECT_EQ(ChannelMap.Count(), 6);
  const std::vector<ShownMessage> shown = dialogs_.Messages();
  // One message about the empty selection and two questions about saving.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].text, "Save MAP editor first?");
}

}  // namespace
}  // namespace cvx::testing
