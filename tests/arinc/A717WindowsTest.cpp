// The ARINC-717 windows offscreen: the display over a receiver fed here, and both windows as the program
// makes them beside the main window, opened through the cross-window commands the main window's menus run.
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "arinc/A717DisplayForm1.h"
#include "arinc/ARINC717SetupForm.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "tests/arinc/A717FedReceiver.h"
#include "tests/arinc/CommandCapture.h"
#include "tests/arinc/FdrWorkbookFixture.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/DataSourceTreeActions.h"

namespace cvx::testing {
namespace {

const ARINC717Class* fedReceiver = nullptr;

std::string Cell(QTableView* grid, int row, int column) {
  return grid->model()->index(row, column).data().toString().toStdString();
}

TEST(TA717DisplayForm1, ShowsTheReceiversParametersEvery50MsUntilClosedAndKeepsThemWithoutOne) {
  QtTestApplication application;
  FedReceiver fed;
  fed.Add("N1", 2, 12, "uint");
  fed.Add("GEAR", 3, 9, "binary");
  fed.Add("POSITION", 4, 16, "uint", true);
  fed.Add("POSITION", 5, 16, "uint");
  fed.Feed(0x5B8, {{2, 0xABC}, {3, 0x1FF}, {4, 0x1234}, {5, 0x5678}});
  fedReceiver = nullptr;
  TA717DisplayForm1 window([]() { return fedReceiver; });
  EXPECT_EQ(window.windowTitle(), "ARINC-717 Display");
  QTableView* grid = window.ChannelGrid;
  ASSERT_EQ(grid->model()->rowCount(), kA717DisplayFirstRows - 1) << "the titles are the header";
  ASSERT_EQ(grid->model()->columnCount(), 10);
  EXPECT_EQ(grid->model()->headerData(9, Qt::Horizontal).toString(), "Rx Cnt");

  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(window.Refreshing());
  // Every title whole, every column in view.
  int total = 0;
  for (int column = 0; column < 10; ++column) {
    const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_GT(grid->columnWidth(column), grid->horizontalHeader()->fontMetrics().horizontalAdvance(title)) << column;
    total += grid->columnWidth(column);
  }
  EXPECT_LE(total, grid->viewport()->width());
  QTest::qWait(120);
  EXPECT_EQ(grid->model()->rowCount(), kA717DisplayFirstRows - 1) << "no receiver: nothing changes";
  fedReceiver = &fed.receiver;
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 3; }, 2000));
  EXPECT_EQ(window.SynchWordEdit->text(), "2670");
  EXPECT_EQ(window.FrameCntEdit->text(), "1");
  EXPECT_EQ(Cell(grid, 0, 0), "0");
  EXPECT_EQ(Cell(grid, 0, 1), "N1");
  EXPECT_EQ(Cell(grid, 0, 7), "0xABC");
  EXPECT_EQ(Cell(grid, 1, 7), "0x1FF");
  EXPECT_EQ(Cell(grid, 2, 5), "32");
  EXPECT_EQ(Cell(grid, 2, 7), "0x12345678");
  EXPECT_EQ(Cell(grid, 2, 9), "1");
  window.ShowReceptionStatus("On", true);
  EXPECT_EQ(window.StatusPanel->text(), "On");
  EXPECT_FALSE(SaveScreenshot(window, "TA717DisplayForm1").empty());

  fedReceiver = nullptr;
  QTest::qWait(120);
  EXPECT_EQ(Cell(grid, 0, 6), "2748") << "the last texts stay";
  window.close();
  EXPECT_FALSE(window.Refreshing());
  window.show();
  EXPECT_TRUE(window.Refreshing());
  QAction* close = window.findChild<QAction*>(QStringLiteral("Close1"));
  ASSERT_NE(close, nullptr);
  close->trigger();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.Refreshing());
}

void Retype(QLineEdit* edit, const std::string& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QString::fromStdString(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TA717DisplayForm1", CreateA717DisplayForm1},
    {"TARINC717SetupForm", CreateARINC717SetupForm},
};

class A717WindowsTest : public ProgramFixture {
 protected:
  A717WindowsTest() {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
  }
  ~A717WindowsTest() override {
    windows_.reset();
    AdapterCommandMailboxes.DisarmAll();
    AdapterLink.Reset();
  }
};

TEST_F(A717WindowsTest, TheCrossWindowCommandsOpenBothWindowsAndTheRepaintAndTreeFollowTheSetUp) {
  const std::string workbook = folder_.Root() + "/fdr.xls";
  ASSERT_TRUE(BuildFdrWorkbook(R"({"sheets": [{"name": "FDR", "rows": [
      [2, "all", 1, 12, "ALT", 0, "int", 0.5, "AIR", "FDR", "ft"]]}, {"name": "Spare", "rows": []}]})",
                               workbook));
  registry_.WriteString("", "A717ConfigFilePath", workbook);
  registry_.WriteString("", "A717TableIndex", "0");
  MakeAdapterLive(17);
  PrepareProcess();
  windows_ = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
  ASSERT_TRUE(ARINC717SetupForm && A717DisplayForm1);
  const CrossWindowCommands& commands = WindowCommands;
  ASSERT_TRUE(commands.openArinc717Display && commands.openArinc717SetupModal && commands.openArinc717SetupModeless &&
              commands.showArinc717FrameCount);
  TARINC717SetupForm& setup = *ARINC717SetupForm;
  EXPECT_FALSE(setup.isVisible());
  EXPECT_FALSE(A717DisplayForm1->isVisible());

  // The Setup menu: modal to the main window alone; the tool button then only raises it.
  commands.openArinc717SetupModal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
  EXPECT_EQ(setup.windowModality(), Qt::WindowModal);
  EXPECT_EQ(setup.parentWidget(), MainForm);
  EXPECT_EQ(setup.windowTitle(), "ARINC 717 Flight Data Recorder Configuration");
  ASSERT_EQ(setup.ActiveKestrelListBox->count(), 1);
  EXPECT_EQ(setup.ActiveKestrelListBox->item(0)->text(), "017  [127.0.0.17]");
  EXPECT_EQ(setup.ActiveKestrelListBox->currentRow(), 0);
  EXPECT_EQ(setup.UdpPortEdit->text(), "51016");
  EXPECT_EQ(setup.SpeedGroupRX0Buttons->checkedButton()->text(), "512");
  EXPECT_EQ(setup.ConfigEdit->text().toStdString(), workbook);
  ASSERT_EQ(setup.SheetComboBox->count(), 2);
  EXPECT_EQ(setup.SheetComboBox->itemText(0), "FDR$");
  EXPECT_EQ(setup.SheetComboBox->itemText(1), "Spare$");
  EXPECT_EQ(setup.StatusPanel->text(), "Off");
  EXPECT_EQ(setup.StartStopButton->text(), "Start");
  EXPECT_FALSE(SaveScreenshot(setup, "TARINC717SetupForm").empty());
  commands.openArinc717SetupModeless();
  EXPECT_EQ(setup.windowModality(), Qt::WindowModal);
  setup.CancelButton->click();
  EXPECT_FALSE(setup.isVisible());
  commands.openArinc717SetupModeless();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
  EXPECT_EQ(setup.windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  commands.openArinc717SetupModal();
  EXPECT_EQ(setup.windowModality(), Qt::NonModal) << "already showing: raised, not made modal";

  // The tree reads the set-up's sheet; a new file sends the branch back to its placeholder.
  const NodeHandle root = DataSourceNodes.Root(DataSourceRoot::Arinc717);
  ASSERT_TRUE(DataSourceTreeExpanding(root));
  EXPECT_EQ(DataSourceNodes.Find(DataSourceNodes.Child(root, 0))->text, "FDR");
  Retype(setup.ConfigEdit, workbook);
  EXPECT_TRUE(DataSourceNodes.HasOnlyTempChild(root));

  // Start with no sheet: the repaint writes the sub-frame count, both panels say "On".
  setup.OpenDisplayButton->click();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(A717DisplayForm1));
  EXPECT_TRUE(A717DisplayForm1->Refreshing());
  Retype(setup.ConfigEdit, "");
  Retype(setup.UdpPortEdit, std::to_string(FreeUdpPort()));
  setup.StartStopButton->click();
  ASSERT_EQ(setup.StartStopButton->text(), "Stop") << ::testing::PrintToString(dialogs_.Messages().size());
  EXPECT_EQ(setup.StatusPanel->text(), "On");
  EXPECT_EQ(A717DisplayForm1->StatusPanel->text(), "On");
  EXPECT_FALSE(setup.SpeedGroupRX0->isEnabled());
  EXPECT_FALSE(setup.ConfigEdit->isEnabled());
  EXPECT_FALSE(setup.BrowseButton->isEnabled());
  EXPECT_FALSE(setup.SheetComboBox->isEnabled());
  MainForm->UpdateChannelGrid(RepaintItems{});
  EXPECT_EQ(setup.FrameCntPanel->text(), "0");
  EXPECT_FALSE(SaveScreenshot(setup, "TARINC717SetupForm-running").empty());
  // Closed, the window is only hidden: reception goes on.
  setup.CancelButton->click();
  EXPECT_FALSE(setup.isVisible());
  EXPECT_NE(ARINC717SetupReceiver(), nullptr);
  commands.openArinc717SetupModeless();
  setup.StartStopButton->click();
  EXPECT_EQ(setup.StartStopButton->text(), "Start");
  EXPECT_EQ(A717DisplayForm1->StatusPanel->text(), "Off");
  EXPECT_TRUE(setup.ConfigEdit->isEnabled());
  EXPECT_EQ(registry_.ReadString("", "A717ConfigFilePath"), "");

  A717DisplayForm1->close();
  commands.openArinc717Display();
  EXPECT_TRUE(A717DisplayForm1->isVisible());
  EXPECT_TRUE(dialogs_.Messages().empty());
}

}  // namespace
}  // namespace cvx::testing
