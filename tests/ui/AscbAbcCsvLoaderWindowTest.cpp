// The A/B/C definition loader offscreen: made hidden at start, shown modeless by its Tools item (brought to
// the front when it shows), its grid's titles and widths, a definition file loaded by its button, a refused
// one whose box comes while the bar and "Working" box show, and a definition loaded elsewhere shown at its
// next showing.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>

#include "engine/LastSettings.h"
#include "platform/ByteRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/ui/BoxProbeDialogs.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/MainFormAccess.h"
#include "ui/tree/AscbAbcCsvLoader.h"

namespace cvx::testing {
namespace {

const StartupWindow kWindowsWithLoader[] = {
    {"TMainForm", CreateMainForm},
    {"TASCB_ABC_CSV_loader", CreateASCB_ABC_CSV_loader},
};


// SetUp leaves the loader created but hidden, and the tests open it through OpenFromTheMenu as a
// user would. Cell counts rows as the loader does, with the titles as row 0, and so reads one
// model row higher up.
class AscbAbcCsvLoaderWindowTest : public ProgramFixture {
 protected:
  ~AscbAbcCsvLoaderWindowTest() override {
    // Destroys the windows while the current definition is still there. Left to the base class,
    // they would go only after the Clear below.
    windows_.reset();
    AbcDefinitions.Clear();
  }
  void SetUp() override {
    // Comes before Start, so the loader is made with no definition left from an earlier test.
    AbcDefinitions.Clear();
    Start(kWindowsWithLoader);
    // Loader() dereferences this pointer. A fatal failure in SetUp makes the framework skip the
    // test's body.
    ASSERT_NE(ASCB_ABC_CSV_loader, nullptr);
  }

  TASCB_ABC_CSV_loader& Loader() { return *ASCB_ABC_CSV_loader; }
  QAbstractItemModel& Grid() { return *Loader().CSVStringGrid->model(); }
  // The grid's row 0 is its header.
  QString Cell(int row, int column) { return Grid().index(row - 1, column).data().toString(); }
  QAction& MenuItem() {
    auto* item = MainForm->findChild<QAction*>(QStringLiteral("LoadASCB_CSV_Template"));
    EXPECT_NE(item, nullptr);
    return *item;
  }
  void OpenFromTheMenu() {
    // Sends the signal that opening the menu would send, so the items' state is brought up to date
    // without popping up a menu that would wait for input.
    emit MainForm->Tools1->aboutToShow();
    ASSERT_TRUE(MenuItem().isEnabled());
    MenuItem().trigger();
    // The window is modeless, so the trigger returns at once and the test must wait for it to
    // appear. As in any helper, a failed ASSERT returns from here only.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Loader()));
  }

  const std::string fixture_ = SourcePath("tests/e2e/abc_live/definition.csv");
};

TEST_F(AscbAbcCsvLoaderWindowTest, ItsToolsItemShowsItModelessWithItsGridOfTitlesAndWidths) {
  EXPECT_FALSE(Loader().isVisible());
  OpenFromTheMenu();
  EXPECT_EQ(Loader().windowTitle(), "ASCB  Version ABC CSV loader");
  EXPECT_EQ(Loader().windowModality(), Qt::NonModal);
  EXPECT_EQ(Loader().LoadCSVButton->text(), "Load ASCB ABC Definition File");
  EXPECT_FALSE(Loader().ProgressBar1->isVisible());
  EXPECT_FALSE(Loader().WorkingPanel->isVisible());
  EXPECT_EQ(Loader().WorkingPanel->text(), "Working ... Please Wait");

  // 32,000 rows with the titles' row.
  EXPECT_EQ(Grid().rowCount(), 31999);
  // Fatal, because the loop and the header checks below rely on all 15 columns.
  ASSERT_EQ(Grid().columnCount(), 15);
  const int widths[] = {50, 100, 300, 150};
  for (int column = 0; column < 15; ++column) {
    SCOPED_TRACE(column);
    // The first three columns have widths of their own and the rest share the last entry: column 2
    // gives 300, while columns 3 to 14 all give widths[3], 150.
    EXPECT_EQ(Loader().CSVStringGrid->columnWidth(column), widths[std::min(column, 3)]);
  }
  EXPECT_EQ(Grid().headerData(0, Qt::Horizontal).toString(), "CHAN");
  EXPECT_EQ(Grid().headerData(1, Qt::Horizontal).toString(), "Keywword");
  EXPECT_EQ(Grid().headerData(14, Qt::Horizontal).toString(), "Param13");
  EXPECT_EQ(Cell(1, 1), " ");

  // Shown again while it shows: the one window, raised.
  MenuItem().trigger();
  EXPECT_TRUE(Loader().isVisible());
  Loader().close();
  EXPECT_FALSE(Loader().isVisible());
}

TEST_F(AscbAbcCsvLoaderWindowTest, ItsButtonLoadsTheChosenFileIntoTheGridAndTheSettings) {
  OpenFromTheMenu();
  // The scripted answer must be waiting before the click, which opens the file dialog and loads
  // the file before it returns.
  dialogs_.ChooseFileNext(fixture_);
  Loader().LoadCSVButton->click();

  ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
  EXPECT_EQ(dialogs_.FileRequests()[0].title, "Load ASCB ABC Definition File");
  EXPECT_TRUE(dialogs_.Messages().empty());
  // The bar and the box are already hidden when the click returns; their showing during a load is
  // covered by the next test.
  EXPECT_FALSE(Loader().ProgressBar1->isVisible());
  EXPECT_FALSE(Loader().WorkingPanel->isVisible());
  // Column 0 is the row's number and the file's fields start in column 1, so FRAME, the line's
  // first field, is read from column 1.
  EXPECT_EQ(Cell(1, 0), "1");
  EXPECT_EQ(Cell(1, 1), "FRAME");
  EXPECT_EQ(Cell(1, 4), "40");
  EXPECT_EQ(Cell(3, 2), "SYNC_L");
  EXPECT_EQ(Cell(8, 2), "PITCH");
  EXPECT_EQ(Cell(8, 9), "2CMP");
  // The fixture fills rows 1 to 15, so this is the first row past its end.
  EXPECT_EQ(Cell(16, 1), " ");
  EXPECT_EQ(FixedText(LastSettings.AbcDefinitionPath), fixture_);
  EXPECT_FALSE(SaveScreenshot(Loader(), "abc-definition-loader").empty());
}

TEST_F(AscbAbcCsvLoaderWindowTest, ARefusedFileSaysWhyWhileTheBarShowsAndKeepsTheGrid) {
  OpenFromTheMenu();
  dialogs_.ChooseFileNext(fixture_);
  Loader().LoadCSVButton->click();
  const std::string refused = folder_.Root() + "/bad.csv";
  // The x falls in Param3, where the fixture's FRAME line has 40.
  WriteFileText(refused, "FRAME,,,x\n");
  // What the loader showed as the refusal's box came.
  bool progressShown = false;
  std::string screenshot;
  // The bar is hidden again by the time the click returns, so it can be observed only from inside
  // the message box. The probe runs this callback when the box comes, and is declared after the
  // variables it writes so that it goes out of scope before them.
  BoxProbeDialogs probe(dialogs_, [&] {
    progressShown = Loader().ProgressBar1->isVisible() && Loader().WorkingPanel->isVisible();
    screenshot = SaveScreenshot(Loader(), "abc-definition-loader-working");
  });
  dialogs_.ChooseFileNext(refused);
  Loader().LoadCSVButton->click();

  // The good load above raised no box, so the single message is the refusal's.
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].caption, "Corvexanth");
  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(screenshot.empty());
  EXPECT_FALSE(Loader().ProgressBar1->isVisible());
  EXPECT_FALSE(Loader().WorkingPanel->isVisible());
  // The cell still comes from the first file, so the refused one neither replaced nor cleared the
  // grid.
  EXPECT_EQ(Cell(3, 2), "SYNC_L");
  EXPECT_EQ(FixedText(LastSettings.AbcDefinitionPath), fixture_);
}

TEST_F(AscbAbcCsvLoaderWindowTest, ADefinitionLoadedElsewhereShowsAtItsNextShowing) {
  // The loader is shown and closed once first, so the test covers a later showing and not just the
  // grid's first filling.
  OpenFromTheMenu();
  Loader().close();
  const std::string other = folder_.Root() + "/other.csv";
  WriteFileText(other, "BUS,RIGHT SIDE,1\nMESSAGE,FMS,,,150,,,,,6\n");
  // As the receive set-up's settings load parses the stored file.
  ASSERT_EQ(ParseDefinitionFile(other), 3);
  // Parsing changes the current definition but not the hidden window's grid, which stays blank
  // until the loader is shown again.
  EXPECT_EQ(Cell(2, 2), " ");
  OpenFromTheMenu();
  EXPECT_EQ(Cell(1, 1), "BUS");
  // Row 2 holds the file's second line: MESSAGE in column 1 and FMS in column 2.
  EXPECT_EQ(Cell(2, 2), "FMS");
}

}  // namespace
}  // namespace cvx::testing
