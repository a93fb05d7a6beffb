// The "ASCB Excel Import Form" offscreen: an EHM export opened from the File menu's window, its columns laid
// out by position, filtered, selected whole or row by row in the grid and imported into the channel map.

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "dbtools/XLSASCBImportForm.h"
#include "platform/ByteRecord.h"
#include "tests/dbtools/ImportFixture.h"
#include "tests/dbtools/WindowTestSupport.h"
#include "ui/MainFormAccess.h"

namespace cvx::testing {
namespace {

// Drives the import window with simulated mouse clicks and reads the outcome from its grid, edits
// and panels and from the global ChannelMap. The application object comes from the first base, so
// it exists before the constructor makes the form and outlives the form's deletion. A test builds
// a demo database, derives a workbook from it, shows the window and queues the workbook's path as
// the next file choice before clicking Open. The steps after that work on the 22 rows this leaves,
// so filter, selection and import checks depend on the steps before them.
class XLSASCBImportFormTest : public OffscreenWindows, public MapImportTest {
 protected:
  XLSASCBImportFormTest() { CreateXLSASCBImportForm(); }
  ~XLSASCBImportFormTest() override { delete XLSASCBImportForm; }

  static TXLSASCBImportForm& Form() { return *XLSASCBImportForm; }
  static QTableView& Grid() { return *Form().XLS_IMPORT_DBGrid; }
  // Reads column 16, the parameter name, from the model behind the grid, so an applied filter
  // narrows the result and the order is the one on screen.
  static QStringList ShownNames() {
    QAbstractItemModel& model = *Grid().model();
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) names << model.index(row, 16).data().toString();
    return names;
  }
  static bool SkyBlue(QWidget* panel) { return panel->palette().color(QPalette::Window) == QColor(166, 202, 240); }
};

TEST_F(XLSASCBImportFormTest, AnExportIsOpenedFilteredSelectedAndImported) {
  const std::string db = folder_.Root() + "/demo.db";
  ASSERT_TRUE(BuildEscapeDatabase(db));
  const std::string book = EscapeWorkbook("ehm", db, 1, "EHM.XLS");
  // Stops the test here if the command is not set, because the next line calls through it.
  ASSERT_NE(WindowCommands.loadEhmExport, nullptr);
  WindowCommands.loadEhmExport();
  ASSERT_TRUE(Form().isVisible());
  EXPECT_EQ(Form().windowTitle(), QStringLiteral("ASCB Excel Import Form"));
  EXPECT_FALSE(Form().FilteredMessage->isVisible());

  // The answer has to be queued before the click, since the click handler asks for the file and
  // takes it.
  dialogs_.script.ChooseFileNext(book);
  QTest::mouseClick(Form().OpenExcelASCBFileButton, Qt::LeftButton);
  ASSERT_EQ(Grid().model()->rowCount(), 22);
  ASSERT_EQ(Grid().model()->columnCount(), 37);
  EXPECT_EQ(Form().ImportedParmatersEdit->text(), QStringLiteral(" 22 "));
  EXPECT_TRUE(SkyBlue(Form().ImportXLSPanel));
  EXPECT_FALSE(SkyBlue(Form().FilterPanel));
  for (int column = 0; column < 37; ++column) {
    // Ten of the 37 columns stay visible: 1 to 4 and 12 to 17. Columns 13 to 17 are 200 wide,
    // while 1 to 4 and 12 are 40.
    const bool shown = (column >= 1 && column <= 4) || (column >= 12 && column <= 17);
    EXPECT_EQ(Grid().isColumnHidden(column), !shown) << column;
    if (shown) {
      EXPECT_EQ(Grid().columnWidth(column), column >= 13 ? 200 : 40) << column;
    }
  }

  Form().FilterEdit->setText(QStringLiteral("OIL"));
  Form().FunctionCheckBox->setChecked(true);
  Form().NameCheckBox->setChecked(true);
  QTest::mouseClick(Form().ApplyFilterButton, Qt::LeftButton);
  EXPECT_EQ(ShownNames(), (QStringList{"ENG_OIL_PRESS", "ENG_OIL_PRESS_STATUS", "ENG_OIL_TEMP"}));
  EXPECT_TRUE(Form().FilteredMessage->isVisible());
  EXPECT_EQ(Form().FilteredRecordCountEdit->text(), QStringLiteral(" 3 "));
  EXPECT_TRUE(SkyBlue(Form().FilterPanel));
  // Select ALL works on the filtered view: 3 rows rather than 22, and the import below therefore
  // gives 3 entries.
  QTest::mouseClick(Form().SelectALL, Qt::LeftButton);
  EXPECT_EQ(Grid().selectionModel()->selectedRows().size(), 3);
  EXPECT_EQ(Form().SelectedParameterdEdit->text(), QStringLiteral(" 3 "));
  EXPECT_FALSE(SaveScreenshot(Form(), "ehm_import_filtered").empty());
  QTest::mouseClick(Form().ImportSelected, Qt::LeftButton);
  ASSERT_EQ(ChannelMap.Count(), 3);
  EXPECT_EQ(FixedText(ChannelMap.Entry(0).Name), "34, 1, 2, 3004 : ENG_OIL_PRESS");

  // Clearing the filter also drops the selection made under it, and the filtered count becomes an
  // empty text rather than a zero.
  QTest::mouseClick(Form().ClearFilterButton, Qt::LeftButton);
  EXPECT_EQ(Grid().model()->rowCount(), 22);
  EXPECT_FALSE(Form().FilteredMessage->isVisible());
  EXPECT_TRUE(Form().FilteredRecordCountEdit->text().isEmpty());
  EXPECT_TRUE(Grid().selectionModel()->selectedRows().isEmpty());
  QTest::mouseClick(Form().NavigatorLast, Qt::LeftButton);
  EXPECT_EQ(Grid().currentIndex().row(), 21);
  QTest::mouseClick(Form().NavigatorFirst, Qt::LeftButton);
  EXPECT_EQ(Grid().currentIndex().row(), 0);
  // The Rows flag is needed because selectedRows() reports a row when it is selected across its
  // columns. The count of 2 after the import also shows that the navigator clicks, which left row
  // 0 current, did not select it.
  for (int row : {1, 4}) {
    Grid().selectionModel()->select(Grid().model()->index(row, 1),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  EXPECT_FALSE(SaveScreenshot(Form(), "ehm_import_selected").empty());
  // The first import marked the map as modified. Left set, the flag would make this import ask
  // about saving, and no answer is queued for that.
  MapEditing.MapModifiedFlag = false;
  QTest::mouseClick(Form().ImportSelected, Qt::LeftButton);
  ASSERT_EQ(ChannelMap.Count(), 2);
  const QAbstractItemModel& model = *Grid().model();
  // Entry 0 carries the name shown in grid row 1, so the two new entries took the place of the
  // three imported before and follow the grid's order.
  EXPECT_TRUE(QString::fromStdString(std::string(FixedText(ChannelMap.Entry(0).Name)))
                  .endsWith(" : " + model.index(1, 16).data().toString()));
  // Channels are packed: the second entry starts where the words of the first end.
  EXPECT_EQ(ChannelMap.Entry(1).ChannelNumber, static_cast<std::uint32_t>(ChannelMap.Entry(0).SizeInWords));
  EXPECT_TRUE(dialogs_.Messages().empty());
  Form().close();
  EXPECT_FALSE(Form().Logic().Connected());
}

TEST_F(XLSASCBImportFormTest, TheFilterControlsKeepWhatIsTypedThroughEveryRefreshOfTheView) {
  const std::string db = folder_.Root() + "/demo.db";
  ASSERT_TRUE(BuildEscapeDatabase(db));
  const std::string book = EscapeWorkbook("ehm", db, 1, "EHM.XLS");
  WindowCommands.loadEhmExport();
  dialogs_.script.ChooseFileNext(book);
  QTest::mouseClick(Form().OpenExcelASCBFileButton, Qt::LeftButton);
  ASSERT_EQ(Grid().model()->rowCount(), 22);
  // An empty filter becomes a blank, which the edit shows.
  QTest::mouseClick(Form().ApplyFilterButton, Qt::LeftButton);
  EXPECT_EQ(Form().FilterEdit->text(), QStringLiteral(" "));
  // Applied so that the last filter in force (OIL, Function) differs from what is typed next. A
  // refresh that copied the applied filter back into the controls would then show up as OIL.
  Form().FilterEdit->setText(QStringLiteral("OIL"));
  Form().FunctionCheckBox->setChecked(true);
  QTest::mouseClick(Form().ApplyFilterButton, Qt::LeftButton);

  // Typed after that filter, and kept by Clear Filter, Select ALL, an import's progress and Open.
  Form().FilterEdit->setText(QStringLiteral("TEMP"));
  Form().FunctionCheckBox->setChecked(false);
  Form().DescriptionCheckBox->setChecked(true);
  // Name was never checked in this test, so it has to stay clear too. The argument names the step
  // in a failure, as the same four checks run after several clicks.
  const auto expectTyped = [](const char* after) {
    EXPECT_EQ(Form().FilterEdit->text(), QStringLiteral("TEMP")) << after;
    EXPECT_FALSE(Form().FunctionCheckBox->isChecked()) << after;
    EXPECT_FALSE(Form().NameCheckBox->isChecked()) << after;
    EXPECT_TRUE(Form().DescriptionCheckBox->isChecked()) << after;
  };
  QTest::mouseClick(Form().ClearFilterButton, Qt::LeftButton);
  ASSERT_EQ(Grid().model()->rowCount(), 22);
  expectTyped("Clear Filter");
  EXPECT_FALSE(SaveScreenshot(Form(), "ehm_import_clear_filter_keeps_typing").empty());
  QTest::mouseClick(Form().SelectALL, Qt::LeftButton);
  expectTyped("Select ALL");
  QTest::mouseClick(Form().ImportSelected, Qt::LeftButton);
  // All 22 rows are imported although TEMP stands in the edit: typed text narrows nothing until
  // Apply is clicked.
  ASSERT_EQ(ChannelMap.Count(), 22);
  expectTyped("Import Selected");
  dialogs_.script.ChooseFileNext(book);
  QTest::mouseClick(Form().OpenExcelASCBFileButton, Qt::LeftButton);
  expectTyped("Open");

  // Nothing selected: said, and the map stays.
  ASSERT_TRUE(Grid().selectionModel()->selectedRows().isEmpty());
  // The import above left the map modified, yet a single message follows: an empty selection is
  // reported before any question about saving.
  QTest::mouseClick(Form().ImportSelected, Qt::LeftButton);
  EXPECT_EQ(ChannelMap.Count(), 22);
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "No rows are selected for import.");
}

}  // namespace
}  // namespace cvx::testing
