// The ASCB parameter search window offscreen: opened by the tree's "Search ...", its grid across
// searches, the right button on rows and on the header, additions into the main window's grid, and the
// results cleared when another configuration rebuilds the tree.

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <algorithm>

#include "engine/channels/Channelmap.h"
#include "platform/ByteRecord.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/ui/ProgramFixture.h"
#include "tests/ui/TreeViewSupport.h"
#include "ui/MainFormAccess.h"
#include "ui/main/MainEditBinding.h"
#include "ui/search/AscbSearchForm.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx::testing {
namespace {

// Start() takes the windows to create from this list. TAscbSearchForm1 has to be in it, because
// the tests reach the window through the global AscbSearchForm1.
const StartupWindow kWindowsWithSearch[] = {
    {"TMainForm", CreateMainForm},           {"TASCBParamForm", CreateASCBParamForm},
    {"TChannelOverlap", CreateChannelOverlap}, {"THowManyBytes", CreateHowManyBytes},
    {"TAscbSearchForm1", CreateAscbSearchForm1},
};

// Drives the real window beside the main form. The helpers count rows from 1, as the Index column
// does, and translate to the model, whose rows start at 0. The database and the channel map are
// global, so the destructor closes the one and empties the other.
class AscbSearchWindowTest : public ProgramFixture {
 protected:
  ~AscbSearchWindowTest() override {
    CloseEscapeDatabase();
    ClearChannelMap();
  }
  void SetUp() override {
    Start(kWindowsWithSearch);
    // A failed ASSERT in SetUp keeps the test body from running, so Form() can dereference the
    // pointer without a check of its own.
    ASSERT_NE(AscbSearchForm1, nullptr);
  }

  TAscbSearchForm1& Form() { return *AscbSearchForm1; }
  QTableView& Results() { return *Form().ChannelGrid; }
  QAbstractItemModel& Rows() { return *Results().model(); }
  // The header is not a row of the model, so grid row 1 is model row 0. Column 0 is the index, 1
  // the full name and 2 the handle.
  QString ResultCell(int gridRow, int column) { return Rows().index(gridRow - 1, column).data().toString(); }
  QString MainCell(int gridRow, int column) {
    return MainForm->ChannelGrid->model()->index(gridRow - 1, column).data().toString();
  }
  // Goes through the edit and the button as a user would, so a test also covers their connection
  // to the search.
  void Search(const QString& text) {
    Form().SearchStringEdit->setText(text);
    Form().GoButton->click();
  }
  QPoint RowPoint(int gridRow) {
    const QModelIndex index = Rows().index(gridRow - 1, 1);
    // Scrolling comes before the rectangle is read: visualRect is relative to the viewport, and a
    // row far down, such as row 1100, would otherwise give a point outside it.
    Results().scrollTo(index);
    return Results().visualRect(index).center();
  }
  // A double click begins with a click.
  void DoubleClick(int gridRow) {
    // This click also makes the row the one selected row, replacing an earlier selection; the
    // double click adds nothing for a range.
    QTest::mouseClick(Results().viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(gridRow));
    QTest::mouseDClick(Results().viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(gridRow));
  }
  // A press without a release is enough, since the pop-up opens on the press.
  void RightPress(QWidget* widget, const QPoint& at) { QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, at); }
  std::vector<int> SelectedRows() {
    std::vector<int> rows;
    for (const QModelIndex& index : Results().selectionModel()->selectedRows()) rows.push_back(index.row() + 1);
    // The selection model promises no row order, so the rows are sorted before they are compared.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  QStringList EntryNames() {
    QStringList names;
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
      names << QString::fromLatin1(FixedText(ChannelMap.Entry(i).Name).data());
    }
    return names;
  }
  // Needs the ASCB-D root in the tree. The request signal is emitted directly, with the root's
  // centre as the position, so no real mouse event is involved.
  void OpenFromTheTree() {
    QTreeView& tree = *MainForm->DataSourceTree;
    const QModelIndex root = ChildWithText(*tree.model(), {}, "ASCB-D / Enhanced ASCB ");
    emit tree.customContextMenuRequested(tree.visualRect(root).center());
    MainEditBinding& editing = MainForm->Editing();
    ASSERT_TRUE(editing.PopupMenu3->isVisible());
    // The text is read after the pop-up has opened, since the action has to offer the search for
    // the node that was clicked.
    EXPECT_EQ(editing.AddEntire->text(), "Search ...");
    ASSERT_TRUE(editing.AddEntire->isEnabled());
    // The pop-up is hidden first because trigger() runs the action without closing the menu.
    editing.PopupMenu3->hide();
    editing.AddEntire->trigger();
  }
};

TEST_F(AscbSearchWindowTest, SearchOpensTheWindowModelessWithItsEmptyGridAndControls) {
  EXPECT_FALSE(Form().isVisible());
  ASSERT_TRUE(OpenEscapeDatabase(SharedFixture("access/escape-demo.mdb")));
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  OpenFromTheTree();
  ASSERT_TRUE(Form().isVisible());
  EXPECT_FALSE(Form().isModal());
  EXPECT_EQ(Form().windowTitle(), "ASCB Parameter Search Form");
  EXPECT_TRUE(Form().windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(Form().windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(Form().AddAllButton->isEnabled());
  EXPECT_EQ(Form().GoButton->text(), "Search");
  EXPECT_EQ(Form().AddAllButton->text(), "Add All");
  // The model shows 1023 rows before the first search, numbered in the Index column but otherwise
  // empty.
  ASSERT_EQ(Rows().rowCount(), 1023);
  EXPECT_EQ(ResultCell(1, 0), "1");
  EXPECT_EQ(ResultCell(1023, 0), "1023");
  EXPECT_EQ(ResultCell(1023, 1), "");
  QStringList titles;
  for (int column = 0; column < 3; ++column) titles << Rows().headerData(column, Qt::Horizontal).toString();
  EXPECT_EQ(titles, (QStringList{"Index", "Full Parameter Name", "Handle"}));
  // Compares with the viewport and not with the window, since the frame and the vertical scroll
  // bar take width that the columns cannot use.
  const auto columnsFill = [this] {
    int sum = 0;
    for (int column = 0; column < 3; ++column) sum += Results().columnWidth(column);
    return sum == Results().viewport()->width();
  };
  EXPECT_TRUE(columnsFill());
  Form().resize(Form().width() + 173, Form().height());
  // Lets pending events, such as those of the new layout, arrive before the widths are measured.
  QCoreApplication::processEvents();
  EXPECT_TRUE(columnsFill()) << "after a resize too";

  // Enter in the empty edit does nothing; "Search" says what is missing.
  QTest::keyClick(Form().SearchStringEdit, Qt::Key_Return);
  EXPECT_TRUE(dialogs_.Messages().empty());
  Form().GoButton->click();
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "No search string entered.");

  Form().close();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(AscbSearchForm1, &Form()) << "hidden, not destroyed";
}

TEST_F(AscbSearchWindowTest, TheGridGrowsForOneThousandOneHundredHitsThenShrinksToFiveAndKeepsItsRowsWithoutHit) {
  const std::string description = folder_.Root() + "/generated.json";
  // The description asks for 1100 parameters so that the hits exceed the 1023 rows the grid starts
  // with.
  WriteFileText(description, R"({"base": "generated", "generate": {"parameters": 1100}})");
  ASSERT_TRUE(BuildEscapeDatabase(folder_.Root() + "/generated.db", description));
  ASSERT_TRUE(OpenEscapeDatabase(folder_.Root() + "/generated.db"));
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  // Opens the window through the hook, without the tree's pop-up.
  WindowCommands.showAscbSearchForm();

  Search("P");
  EXPECT_EQ(Rows().rowCount(), 1100);
  EXPECT_EQ(ResultCell(1100, 0), "1100");
  EXPECT_TRUE(Form().AddAllButton->isEnabled());
  EXPECT_FALSE(SaveScreenshot(Form(), "ascb-search-window-1100-hits").empty());
  Form().SearchStringEdit->setText("P3_2");
  QTest::keyClick(Form().SearchStringEdit, Qt::Key_Return);
  // An ASSERT, as the cells read next exist only if the fifth row does.
  ASSERT_EQ(Rows().rowCount(), 5);
  EXPECT_EQ(ResultCell(5, 1), "F101\\A1\\G3\\P3_23");
  EXPECT_EQ(ResultCell(5, 2), "101.1.1.3023");
  Search("no such parameter");
  ASSERT_EQ(Rows().rowCount(), 5);
  // The rows left over keep their index numbers while path and handle are blank.
  EXPECT_EQ(ResultCell(5, 0), "5");
  EXPECT_EQ(ResultCell(5, 1), "");
  EXPECT_FALSE(Form().AddAllButton->isEnabled());
  // The walk fills the nodes below the root without opening them in the tree view.
  EXPECT_FALSE(MainForm->DataSourceTree->isExpanded(MainForm->DataSourceTree->model()->index(0, 0)));
}

TEST_F(AscbSearchWindowTest, TheRightButtonThePopUpTheDoubleClickAndAddAllFillTheMainGrid) {
  ASSERT_TRUE(OpenEscapeDatabase(SharedFixture("access/escape-demo.mdb")));
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  // The root is expanded beforehand so that finding it closed after the search proves that the
  // search closed it.
  MainForm->DataSourceTree->expand(MainForm->DataSourceTree->model()->index(0, 0));
  WindowCommands.showAscbSearchForm();
  Search("valid");
  ASSERT_EQ(Rows().rowCount(), 7);
  EXPECT_EQ(ResultCell(3, 1), "AHRS\\AHRS_NAV\\AHRS_ATTITUDE\\ATTITUDE_VALID");
  EXPECT_EQ(ResultCell(3, 2), "21.1.1.2005");
  EXPECT_FALSE(MainForm->DataSourceTree->isExpanded(MainForm->DataSourceTree->model()->index(0, 0)))
      << "the search collapses the ASCB-D root";

  // The header: nothing. A row outside the selection: that row, and the pop-up.
  QTest::mouseClick(Results().viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
  // Shift extends the selection from the row clicked before, giving rows 1 and 2.
  QTest::mouseClick(Results().viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(2));
  ASSERT_EQ(SelectedRows(), (std::vector<int>{1, 2}));
  QHeaderView& header = *Results().horizontalHeader();
  // The header is a widget with its own viewport, so the press has to go there and not to the
  // table's.
  RightPress(header.viewport(), header.rect().center());
  EXPECT_FALSE(Form().PopupMenu1->isVisible());
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2}));
  RightPress(Results().viewport(), RowPoint(2));
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2})) << "inside the selection it stays";
  // Hidden again so that the visible pop-up checked further down can come only from the press on
  // row 7.
  Form().PopupMenu1->hide();
  RightPress(Results().viewport(), RowPoint(7));
  EXPECT_EQ(SelectedRows(), std::vector<int>{7});
  ASSERT_TRUE(Form().PopupMenu1->isVisible());
  EXPECT_FALSE(SaveScreenshot(*Form().PopupMenu1, "ascb-search-popup").empty());
  Form().PopupMenu1->hide();
  // Acts on the selection that the right press left, row 7 alone, which holds ENG_DATA_VALID.
  Form().AddtoMainDisplay1->trigger();
  EXPECT_EQ(EntryNames(), QStringList{"1, ENG_DATA_VALID"});
  EXPECT_EQ(MainCell(1, 2), "FlagStatus") << "the main grid is rebuilt";

  // Row 2 is the parameter of AIR_DATA_2, and its entry is prefixed with 2 where that of the first
  // addition has 1.
  DoubleClick(2);
  EXPECT_EQ(EntryNames(), (QStringList{"1, ENG_DATA_VALID", "2, ADS_PRIMARY_VALID"}));

  Search("oil");
  Form().AddAllButton->click();
  // Two entries from the "valid" results and three oil hits make 5.
  ASSERT_EQ(ChannelMap.Count(), 5);
  EXPECT_EQ(MainCell(5, 1), "1, ENG_OIL_TEMP");
  EXPECT_EQ(MainCell(5, 3), "deg C");
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_FALSE(SaveScreenshot(Form(), "ascb-search-window").empty());
  EXPECT_FALSE(SaveScreenshot(*MainForm, "ascb-search-added-to-main-grid").empty());
}

// Choosing a configuration rebuilds the tree, and result rows refer to its nodes. Rows kept from
// the old tree would point at nodes that are gone, so they must be blanked together with it.
TEST_F(AscbSearchWindowTest, AnotherConfigurationClearsTheResultsSoThatNothingDeletedIsAdded) {
  ASSERT_TRUE(OpenEscapeDatabase(SharedFixture("access/escape-demo.mdb")));
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  WindowCommands.showAscbSearchForm();
  Search("oil");
  ASSERT_TRUE(Form().AddAllButton->isEnabled());
  ASSERT_TRUE(AddAscbdFunctionNodes(2));
  EXPECT_FALSE(Form().AddAllButton->isEnabled());
  // Blanking keeps the row count, here the three rows of the oil search.
  EXPECT_EQ(Rows().rowCount(), 3);
  EXPECT_EQ(ResultCell(1, 1), "");
  // The handler is called directly, because click() on a disabled button does nothing and would
  // prove nothing about the handler.
  Form().AddAllButtonClick();
  DoubleClick(1);
  EXPECT_EQ(ChannelMap.Count(), 0);

  // The new tree is searched and added from as the first was.
  Search("FUEL_QTY_");
  ASSERT_EQ(Rows().rowCount(), 3);
  EXPECT_EQ(ResultCell(1, 1), "FQMS\\FUEL_QTY\\FQMS_QUANTITY\\FUEL_QTY_LEFT");
  EXPECT_TRUE(Form().AddAllButton->isEnabled());
  Form().AddAllButtonClick();
  EXPECT_EQ(EntryNames(), (QStringList{"1, FUEL_QTY_LEFT", "1, FUEL_QTY_RIGHT", "1, FUEL_QTY_TOTAL"}));
}

}  // namespace
}  // namespace cvx::testing
