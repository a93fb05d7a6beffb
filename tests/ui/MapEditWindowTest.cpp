// Channel-map editing in the main window offscreen on the Access demo database: a double click, drags
// onto the grid, the tree's Add Entire pop-up, the grid's two pop-ups and Delete key, and the File menu.

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "platform/ByteRecord.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/ProgramFixture.h"
#include "tests/ui/TreeViewSupport.h"
#include "ui/MainFormAccess.h"
#include "ui/main/MainEditBinding.h"
#include "ui/tree/DataSourceTreeModel.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx::testing {
namespace {

class MapEditWindowTest : public ProgramFixture {
 protected:
  ~MapEditWindowTest() override {
    CloseEscapeDatabase();
    WindowCommands = CrossWindowCommands{};
  }

  QTreeView& Tree() { return *MainForm->DataSourceTree; }
  QTableView& Grid() { return *MainForm->ChannelGrid; }
  MainEditBinding& Editing() { return MainForm->Editing(); }

  QModelIndex Child(const QModelIndex& parent, const QString& text) {
    return ChildWithText(*Tree().model(), parent, text);
  }
  // The node at the path, each node above it expanded in the view; the node itself is left as it is.
  QModelIndex At(const QStringList& path) {
    QModelIndex index;
    for (const QString& text : path) {
      if (index.isValid()) Tree().expand(index);
      index = Child(index, text);
      if (!index.isValid()) return {};
    }
    return index;
  }
  QPoint TreePoint(const QModelIndex& index) {
    Tree().scrollTo(index);
    return Tree().visualRect(index).center();
  }
  void TreeRightClick(const QModelIndex& index) { emit Tree().customContextMenuRequested(TreePoint(index)); }
  QPoint GridPoint(int gridRow, int column = 1) {
    const QModelIndex index = Grid().model()->index(gridRow - 1, column);
    Grid().scrollTo(index);
    return Grid().visualRect(index).center();
  }
  void GridRightClick(int gridRow) { emit Grid().customContextMenuRequested(GridPoint(gridRow)); }
  // The text of a grid row (1 the first channel row) in a column of the view.
  QString Cell(int gridRow, int column) { return Grid().model()->index(gridRow - 1, column).data().toString(); }
  QStringList Names() {
    QStringList names;
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) names << QString::fromLatin1(FixedText(ChannelMap.Entry(i).Name).data());
    return names;
  }
  // Sends a drag of the node over the grid and drops it there when accepted; true when the grid took it.
  bool DragOntoGrid(const QModelIndex& node) {
    std::unique_ptr<QMimeData> data(Tree().model()->mimeData({node}));
    QWidget* viewport = Grid().viewport();
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    if (!enter.isAccepted() || !move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
  }
  // The pop-up is open: its screenshot, then the item chosen.
  std::string ChooseFromPopup(QMenu& menu, QAction& item, const std::string& screenshot) {
    EXPECT_TRUE(menu.isVisible());
    const std::string path = SaveScreenshot(menu, screenshot);
    menu.hide();
    item.trigger();
    return path;
  }
};

TEST_F(MapEditWindowTest, TheTreeAddsByDoubleClickDragAndAddEntireInNameOrder) {
  Start();
  ASSERT_TRUE(OpenEscapeDatabase(SharedFixture("access/escape-demo.mdb")));
  ASSERT_TRUE(AddAscbdFunctionNodes(1));

  const QModelIndex altitude = At({"ASCB-D / Enhanced ASCB ", "ADS", "AIR_DATA_1", "ADS_PRIMARY", "ALTITUDE_BARO"});
  ASSERT_TRUE(altitude.isValid());
  // A double click begins with a click.
  QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, TreePoint(altitude));
  QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, TreePoint(altitude));
  EXPECT_EQ(Names(), QStringList{"1, ALTITUDE_BARO"});
  EXPECT_EQ(MainForm->SelectedParameterKey.path, "ADS\\AIR_DATA_1\\ADS_PRIMARY\\ALTITUDE_BARO");

  // Drags: a leaf, then a collapsed group; a root is refused.
  EXPECT_FALSE(DragOntoGrid(At({"ARINC-717"})));
  EXPECT_TRUE(DragOntoGrid(At({"ASCB-D / Enhanced ASCB ", "ADS", "AIR_DATA_1", "ADS_PRIMARY", "AIRSPEED_CAL"})));
  EXPECT_TRUE(DragOntoGrid(At({"ASCB-D / Enhanced ASCB ", "ADS", "AIR_DATA_1", "ADS_SECONDARY"})));
  ASSERT_EQ(ChannelMap.Count(), 10);
  EXPECT_EQ(Names()[2], "1, ADS_CONFIG_STRAPS");

  // Add Entire Group on a collapsed group: its parameters in name order, the group still collapsed.
  const QModelIndex sensors = At({"ASCB-D / Enhanced ASCB ", "AHRS", "AHRS_NAV", "AHRS_SENSORS"});
  ASSERT_FALSE(Tree().isExpanded(sensors));
  TreeRightClick(sensors);
  EXPECT_EQ(Editing().AddEntire->text(), "Add Entire Group");
  EXPECT_FALSE(ChooseFromPopup(*Editing().PopupMenu3, *Editing().AddEntire, "tree-popup-add-entire-group").empty());
  EXPECT_FALSE(Tree().isExpanded(sensors));
  EXPECT_EQ(Tree().model()->rowCount(sensors), 7);
  EXPECT_EQ(Names().mid(10), (QStringList{"1, ACCEL_LAT", "1, ACCEL_LONG", "1, ACCEL_NORM", "1, AHRS_BIT_RESULT",
                                          "1, MAG_FIELD_X", "1, SENSOR_HEALTH", "1, SENSOR_TEMP"}));

  TreeRightClick(At({"ASCB-D / Enhanced ASCB ", "ADS", "AIR_DATA_2"}));
  EXPECT_EQ(Editing().AddEntire->text(), "Add Entire Applicaton");
  ChooseFromPopup(*Editing().PopupMenu3, *Editing().AddEntire, "tree-popup-add-entire-application");
  ASSERT_EQ(ChannelMap.Count(), 33);
  EXPECT_EQ(Names()[17], "2, ADS_PRIMARY_VALID");

  // Add Entire Function: the three-word serial number asks its byte count.
  TreeRightClick(At({"ASCB-D / Enhanced ASCB ", "EMS"}));
  EXPECT_EQ(Editing().AddEntire->text(), "Add Entire Function");
  int asked = 0;
  WhenShown(HowManyBytes, [&] {
    ++asked;
    EXPECT_EQ(HowManyBytes->ParamNameEdit->text(), "ENGINE_SERIAL_NO");
    HowManyBytes->BytesEdit->setText("12");
    HowManyBytes->Button->click();
  });
  ChooseFromPopup(*Editing().PopupMenu3, *Editing().AddEntire, "tree-popup-add-entire-function");
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(ChannelMap.Count(), 48);

  // The search window is not there yet: its item is disabled.
  TreeRightClick(At({"ASCB-D / Enhanced ASCB "}));
  EXPECT_EQ(Editing().AddEntire->text(), "Search ...");
  EXPECT_FALSE(Editing().AddEntire->isEnabled());
  Editing().PopupMenu3->hide();
  // "ARINC-717" double-clicked adds nothing.
  emit Tree().doubleClicked(At({"ARINC-717"}));
  EXPECT_EQ(ChannelMap.Count(), 48);

  // Rows, types, units and names as the grid shows them; the serial number's continuation rows after it.
  const int n1 = ChannelGrid.FirstRowOfEntry(static_cast<std::int32_t>(Names().indexOf("1, N1_SPEED")));
  ASSERT_GT(n1, 0);
  EXPECT_EQ(Cell(n1, 1), "1, N1_SPEED");
  EXPECT_EQ(Cell(n1, 2), "Float");
  EXPECT_EQ(Cell(n1, 3), "%");
  EXPECT_EQ(Cell(1, 0), "0");
  EXPECT_EQ(Cell(1, 1), "1, ALTITUDE_BARO");
  EXPECT_EQ(Cell(1, 3), "ft");
  const int serial = ChannelGrid.FirstRowOfEntry(static_cast<std::int32_t>(Names().indexOf("1, ENGINE_SERIAL_NO")));
  EXPECT_EQ(Cell(serial + 2, 1), "| multi-word");
  EXPECT_EQ(Cell(serial + 3, 1), "1, EXCEEDANCE_COUNT");
  // 48 entries: four of two words, the serial number of three.
  EXPECT_EQ(ChannelGrid.ChannelGridRowsUsed(), 1 + 48 + 4 + 2);
  EXPECT_NE(Cell(54, 1), " ");
  EXPECT_EQ(Cell(55, 1), " ");
  Grid().scrollToTop();
  EXPECT_FALSE(SaveScreenshot(*MainForm, "main-window-map-edited").empty());
  EXPECT_TRUE(dialogs_.Messages().empty());
}

// Entries at channels 10 (one word), 20 (three words) and 70 (one word), on grid rows 1, 2-4 and 5.
void ThreeEntries() {
  ClearChannelMap();
  const std::pair<std::uint32_t, std::int32_t> entries[] = {{10, 1}, {20, 3}, {70, 1}};
  int n = 0;
  for (const auto& [channel, words] : entries) {
    ChannelMapEntry entry = DefaultChannelMapEntry();
    SetFixedText(entry.Name, "PARAM_" + std::to_string(n++));
    SetFixedText(entry.DataType, "Float");
    entry.SourceKind = 2;
    entry.ChannelNumber = channel;
    entry.SizeInWords = words;
    ChannelMap.Append(entry, 0);
  }
  BuildChannelGrid();
  MainForm->ShowChannelGrid();
}

TEST_F(MapEditWindowTest, TheGridsPopUpsChangeAssignAndDeleteTheEntriesOfTheirRows) {
  Start();
  ThreeEntries();
  GridRightClick(6);
  EXPECT_FALSE(Editing().PopupMenu1->isVisible()) << "a free row";
  emit Grid().customContextMenuRequested(QPoint(-1, -1));
  EXPECT_FALSE(Editing().PopupMenu1->isVisible() || Editing().PopupMenu2->isVisible()) << "outside the cells";

  // One row, a continuation row: Change Channel starts from its entry's channel.
  GridRightClick(3);
  EXPECT_FALSE(Editing().Inspect1->isEnabled()) << "the inspector is not there yet";
  std::string dialog;
  WhenShown(ChangeChannelNumberForm, [&] {
    EXPECT_EQ(ChangeChannelNumberForm->ChanEdit->text(), "20");
    ChangeChannelNumberForm->ChanEdit->setText("40");
    ChangeChannelNumberForm->Button1->click();
  });
  EXPECT_FALSE(ChooseFromPopup(*Editing().PopupMenu1, *Editing().ChangeChannel1, "grid-popup-one-row").empty());
  EXPECT_EQ(Cell(2, 0), "40");
  EXPECT_EQ(Cell(4, 2), "|-- EXP of CHN: 40");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);

  // Several rows: Assign Contiguous Channels from row 1.
  MainForm->SelectGridRows({1, 5});
  GridRightClick(2);
  EXPECT_TRUE(Editing().PopupMenu2->isVisible());
  EXPECT_FALSE(
      ChooseFromPopup(*Editing().PopupMenu2, *Editing().AutoAssignChannels1, "grid-popup-several-rows").empty());
  EXPECT_EQ((QStringList{Cell(1, 0), Cell(2, 0), Cell(5, 0), Cell(6, 0)}), (QStringList{"0", "1", "4", "5"}));
  EXPECT_EQ(Editing().Delete2->text(), "Delete");

  // The Delete key on rows reaching free rows removes the entries there, each once.
  MainForm->SelectGridRows({2, 9});
  Grid().setFocus();
  QTest::keyClick(&Grid(), Qt::Key_Delete);
  ASSERT_EQ(ChannelMap.Count(), 1);
  EXPECT_EQ(Cell(1, 1), "PARAM_0");
  MainForm->SelectGridRows({3, 9});
  QTest::keyClick(&Grid(), Qt::Key_Delete);
  EXPECT_EQ(ChannelMap.Count(), 1) << "free rows hold no entry";
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(MapEditWindowTest, TheFileMenuHoldsTheMapCommandsAndTheQueryResultsItemsWaitForTheirImport) {
  Start();
  QMenu& file = *Editing().File1;
  EXPECT_EQ(file.title(), "&File");
  QStringList captions;
  for (QAction* action : file.actions()) {
    if (!action->isSeparator()) captions << action->text();
  }
  EXPECT_EQ(captions, (QStringList{"&Clear Map", "Load Map", "Save Mapping &As And Generate CFG",
                                   "Save Mapping As and Generate CFG (Old MAP Format)",
                                   "Load Query Results (XLS Format) MAP",
                                   "Load and Append Query Results (XLS Format) MAP",
                                   "Load EHM Export (XLS Format) to MAP", "Exit"}));
  file.popup(MainForm->mapToGlobal(QPoint(10, 30)));
  EXPECT_FALSE(Editing().LoadQueryResultsXLSFormatMAP1->isEnabled());
  EXPECT_FALSE(Editing().AppendQueryResultsXLSFormatMAP1->isEnabled());
  EXPECT_FALSE(SaveScreenshot(file, "file-menu").empty());
  file.hide();
  WindowCommands.importQueryResults = [](const std::string&, bool) { return true; };
  file.popup(MainForm->mapToGlobal(QPoint(10, 30)));
  EXPECT_TRUE(Editing().LoadQueryResultsXLSFormatMAP1->isEnabled());
  EXPECT_TRUE(Editing().AppendQueryResultsXLSFormatMAP1->isEnabled());
  file.hide();

  ThreeEntries();
  MapEditing.MapModifiedFlag = true;
  dialogs_.AnswerNext(DialogResult::No);
  Editing().NewMapFile->trigger();
  EXPECT_EQ(ChannelMap.Count(), 0);
  EXPECT_EQ(Cell(1, 1), " ");
  EXPECT_EQ(Cell(1, 0), "0");
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Save MAP editor before clearing?");
}

}  // namespace
}  // namespace cvx::testing
