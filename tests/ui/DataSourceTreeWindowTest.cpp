// The data-source tree in the main window: left of the grid, expanded by the operator, a refusal
// collapsing the node again, and the details box of an ASCB-D leaf on a right click.

#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include "tests/platform/db/DbTestSupport.h"
#include "tests/ui/ProgramFixture.h"
#include "tests/ui/TreeViewSupport.h"
#include "ui/tree/ASCBParamForm.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx::testing {
namespace {

class DataSourceTreeWindowTest : public ProgramFixture {
 protected:
  // The open ESCAPE database is shared by the whole process, so it is closed after each test,
  // opened or not.
  ~DataSourceTreeWindowTest() override { CloseEscapeDatabase(); }

  QTreeView& View() { return *MainForm->DataSourceTree; }
  QModelIndex Child(const QModelIndex& parent, const QString& text) {
    return ChildWithText(*View().model(), parent, text);
  }
  // Expands each node of the path in the view as a click on its branch would.
  QModelIndex ExpandPath(const QStringList& path) {
    // An invalid index stands for the tree's hidden root, so the first text is looked up among the
    // five roots.
    QModelIndex index;
    for (const QString& text : path) {
      index = Child(index, text);
      // A text that is not found ends the walk with an invalid index, which callers check with
      // isValid.
      if (!index.isValid()) return {};
      // Expanding is what fills a node, so the next text can be found only after this.
      View().expand(index);
    }
    return index;
  }
  // Emits the view's signal directly, without a mouse event. The node is scrolled into view first
  // because the click position comes from its visible rectangle.
  void RightClick(const QModelIndex& index) {
    View().scrollTo(index);
    emit View().customContextMenuRequested(View().visualRect(index).center());
  }
};

TEST_F(DataSourceTreeWindowTest, TheTreeStandsLeftOfTheGridWithItsFiveRoots) {
  Start();
  ASSERT_EQ(MainForm->Splitter1->count(), 2);
  EXPECT_EQ(MainForm->Splitter1->widget(0), MainForm->Panel1);
  EXPECT_EQ(MainForm->Splitter1->widget(1), MainForm->Panel4);
  EXPECT_EQ(MainForm->DataSourceTree->parentWidget(), MainForm->Panel1);
  EXPECT_EQ(MainForm->ChannelGrid->parentWidget(), MainForm->Panel4);
  QAbstractItemModel& model = *View().model();
  ASSERT_EQ(model.rowCount(), 5);
  QStringList roots;
  for (int row = 0; row < 5; ++row) roots << model.index(row, 0).data().toString();
  EXPECT_EQ(roots, (QStringList{"ASCB-D / Enhanced ASCB ", "ASCB Version A,B,C", "ARINC-429", "ANALOG INPUT",
                                "ARINC-717"}));
  // Opens the A/B/C root so that the screenshot also shows its two sides.
  View().expand(model.index(1, 0));
  EXPECT_FALSE(SaveScreenshot(*MainForm, "main-window-data-source-tree").empty());

  // No FDR spreadsheet: the message, and the root stays collapsed with its placeholder.
  const QModelIndex arinc717 = model.index(4, 0);
  View().expand(arinc717);
  EXPECT_FALSE(View().isExpanded(arinc717));
  EXPECT_EQ(model.rowCount(arinc717), 1);
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Specified FDR Spreadsheet not found. Please configure using the A717 button.");
}

TEST_F(DataSourceTreeWindowTest, ARightClickOnEngineOilPressureShowsItsDetailsModally) {
  Start();
  // The database has to be open before the function nodes of configuration 1 are added; those
  // nodes are what the path below walks through.
  ASSERT_TRUE(OpenEscapeDatabase(SharedFixture("access/escape-demo.mdb")));
  ASSERT_TRUE(AddAscbdFunctionNodes(1));
  const QModelIndex group = ExpandPath({"ASCB-D / Enhanced ASCB ", "EMS", "ENGINE_MON", "EMS_ENGINE_DATA"});
  ASSERT_TRUE(group.isValid());
  EXPECT_TRUE(View().isExpanded(group));
  EXPECT_FALSE(SaveScreenshot(View(), "data-source-tree-escape-demo").empty());

  int shown = 0;
  // The details box is modal, so a right click that opens it does not return until it is closed. A
  // timer of 0 ms set beforehand fires inside the box's own event loop and closes it there. If no
  // box opens, the timer waits for the next round of events.
  const auto closeWhenShown = [&] {
    QTimer::singleShot(0, ASCBParamForm, [&] {
      ++shown;
      ASCBParamForm->close();
    });
  };
  closeWhenShown();
  RightClick(group);
  // No box opened, so no event loop ran and the timer is still waiting.
  EXPECT_EQ(shown, 0) << "a group is no leaf";
  // Lets the waiting timer fire now, which brings the count to 1. Left pending, it would fire in
  // the next box and close it before the checks there.
  QCoreApplication::processEvents();

  const QModelIndex leaf = Child(group, "ENG_OIL_PRESS");
  ASSERT_TRUE(leaf.isValid());
  std::string screenshot;
  // These checks run while the box is open, and the click on its button is what lets RightClick
  // return.
  QTimer::singleShot(0, ASCBParamForm, [&] {
    ++shown;
    EXPECT_TRUE(ASCBParamForm->isModal() && ASCBParamForm->isVisible());
    screenshot = SaveScreenshot(*ASCBParamForm, "ascbd-parameter-details-eng-oil-press");
    ASCBParamForm->findChild<QPushButton*>("ASCBParamCloseBtn")->click();
  });
  RightClick(leaf);
  // One count comes from the timer drained above and one from the box itself.
  ASSERT_EQ(shown, 2);
  EXPECT_FALSE(screenshot.empty());
  EXPECT_FALSE(ASCBParamForm->isVisible());
  EXPECT_EQ(ASCBParamForm->windowTitle(), "[ASCB-D Diz Adazez] ASCB-D Parameter");
  // The fields keep their texts after the box is closed, so they can be read here.
  const auto field = [](const char* name) { return ASCBParamForm->findChild<QLineEdit*>(name)->text(); };
  // A period of 50 ms is 1000 / 50 = 20 times a second.
  EXPECT_EQ(field("ParamBusRate"), " 50.00 ms   20.0 Hz");
  EXPECT_EQ(field("ParamSource"), "MAU1:0");
  EXPECT_EQ(field("ParamPath"), "EMS\\ENGINE_MON\\EMS_ENGINE_DATA\\ENG_OIL_PRESS");
  EXPECT_FALSE(ASCBParamForm->findChild<QLineEdit*>("ParamName")->isEnabled());
  // The same right click leaves the parameter's key in the main form, where it outlasts the box.
  EXPECT_EQ(MainForm->SelectedParameterKey.path, "EMS\\ENGINE_MON\\EMS_ENGINE_DATA\\ENG_OIL_PRESS");
  EXPECT_EQ(MainForm->SelectedParameterKey.functionId, 34);
  EXPECT_EQ(MainForm->SelectedParameterKey.channel, 2);
  EXPECT_EQ(MainForm->SelectedParameterKey.parameterId, 3004);
  EXPECT_EQ(MainForm->SelectedParameterInstance, 1u);
}

}  // namespace
}  // namespace cvx::testing
