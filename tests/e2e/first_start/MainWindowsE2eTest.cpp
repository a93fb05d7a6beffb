// The main window's menus and window buttons over the program's own start-up windows and threads: one table
// of every item and button (caption, key, enabled, what it opens and whether modally), each enabled one
// pressed and what appeared looked at; and the window with each menu open, and with its marker dialog, for
// review.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "app/StartupWindowTable.h"
#include "app/Subsystems.h"
#include "tests/platform/qt/ItemViewTeardownProbe.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/main/MainEditBinding.h"
#include "ui/markers/EventMarkerForm.h"

namespace cvx::testing {
namespace {

struct Row {
  std::string where;  // the menu, or "button"
  std::string name;
  std::string caption;
  std::string key;
  bool enabled = false;
  // The window's title, "box: <caption>" for a message box, "file dialog: <title>", "-" for nothing shown.
  std::string opens;
  bool modal = false;

  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.where << " | " << row.name << " | " << row.caption << " | " << row.key << " | "
             << (row.enabled ? "enabled" : "disabled") << " | " << row.opens << " | " << (row.modal ? "modal" : "");
}

// Every enabled item but Exit pressed; disabled ones open nothing, their windows not built yet.
const std::vector<Row> kExpected = {
    {"File", "NewMapFile", "&Clear Map", "", true, "-", false},
    {"File", "LoadMapFile1", "Load Map", "", true, "file dialog: Load MAP File Open ", true},
    {"File", "SaveMapAs", "Save Mapping &As And Generate CFG", "", true, "file dialog: Save MAP File", true},
    {"File", "SaveMappingOLDFORMATAsandGenerateCFG1", "Save Mapping As and Generate CFG (Old MAP Format)", "", true,
     "file dialog: Save MAP File", true},
    {"File", "LoadQueryResultsXLSFormatMAP1", "Load Query Results (XLS Format) MAP", "", true,
     "box: ASCB Diz Adazez", true},
    {"File", "AppendQueryResultsXLSFormatMAP1", "Load and Append Query Results (XLS Format) MAP", "", true,
     "box: ASCB Diz Adazez", true},
    {"File", "LoadEHMExportXLSFormattoMAP1", "Load EHM Export (XLS Format) to MAP", "", true, "ASCB Excel Import Form",
     false},
    {"File", "Exit1", "Exit", "", true, "closes the main window", false},
    {"Tools", "AdminMenu", "Administration", "F9", true, "[ASCB-D Diz Adazez]  Admin Tool", true},
    {"Tools", "ClearGroupStatusCount1", "Clear GroupStatus Count", "F3", true, "-", false},
    {"Tools", "OpenARINC717DisplayWindow1", "Open ARINC-717 Display Window", "F4", true, "ARINC-717 Display", false},
    {"Tools", "OpenASCB0ParamTxWindow1", "Open ASCB 0 Param Tx Window", "F5", true,
     "ASCB Bus 0 Parameter Transmit Form", false},
    {"Tools", "OpenASCB1ParamTxWindow1", "Open ASCB 1 Param Tx Window", "F6", true,
     "ASCB Bus 1 Parameter Transmit Form", false},
    {"Tools", "OpenARINC429RecordingConversionTool1", "Open ARINC-429 Recording Conversion Tool", "F7", true,
     "ARINC-429 Recording Conversion Form", true},
    {"Tools", "OpenCFGChecker1", "Open ZEB Configuration Verifier", "F8", true, "ZEB Configuration Verifier", false},
    {"Tools", "LoadASCB_CSV_Template", "Load ASCB-A,B,C CSV definition File\tF9", "", true,
     "ASCB  Version ABC CSV loader", false},
    {"Tools", "CheckAllData1", "Check All Data", "", true, "[ASCB-D Diz Adazez]  Check All Data", false},
    {"Setup", "ASCBD1", "ASCB-D", "F2", true, "Corvexanth ASCB Receive Configuration", true},
    {"Setup", "ASCBDTransmission1", "ASCB-D Tx", "", true, "ASCB Corvexanth Transmission Configuration", false},
    {"Setup", "ARINC4291", "ARINC-429", "", true, "ARINC-429 SETUP", true},
    {"Setup", "ARINC717", "ARINC-717 FDR", "", true, "ARINC 717 Flight Data Recorder Configuration", true},
    {"About", "AboutASCBDBusReader1", "About ASCB A,B,C,D,E / ARINC Bus Analyzer", "", true, "About", true},
    {"button", "AscbTxBitButton", "ASCB-D Tx", "", true, "ASCB Corvexanth Transmission Configuration", false},
    {"button", "ARINC429SetupButton", "ARINC-429", "", true, "ARINC-429 SETUP", true},
    {"button", "ARINC717SetupButton", "ARINC-717", "", true, "ARINC 717 Flight Data Recorder Configuration", false},
    {"button", "Kestrel_Control", "Kestrel", "", true, "Kestrel-10 Status and Control ", false},
    {"button", "EventMarker", "Event Marker", "", true, "Event Marker Add", false},
};

std::set<QWidget*> VisibleWindows() {
  std::set<QWidget*> shown;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window != MainForm) shown.insert(window);
  }
  return shown;
}

// The window shown is closed again, a modal one as by its Cancel.
void Dismiss(QWidget* window) {
  if (auto* dialog = qobject_cast<QDialog*>(window)) {
    dialog->reject();
  } else {
    window->close();
  }
}

class MainWindowsE2e : public ProgramFixture {
 protected:
  MainWindowsE2e() {
    BackgroundThreads = BackgroundThreadSet{};
    InstallSubsystems();
  }
  ~MainWindowsE2e() override {
    windows_.reset();
    WindowCommands = CrossWindowCommands{};
  }

  // Presses and says what appeared: a modal window caught inside its loop, a modeless one after, or the
  // boxes and file dialogs of the scripted service.
  std::pair<std::string, bool> Press(const std::function<void()>& press) {
    const std::set<QWidget*> before = VisibleWindows();
    const std::size_t boxes = dialogs_.Messages().size();
    const std::size_t files = dialogs_.FileRequests().size();
    std::optional<std::pair<std::string, bool>> seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || before.count(modal) != 0) return;
      if (!seen) seen.emplace(modal->windowTitle().toStdString(), true);
      Dismiss(modal);
    });
    poll.start();
    press();
    poll.stop();
    QCoreApplication::processEvents();
    for (QWidget* window : VisibleWindows()) {
      if (before.count(window) != 0) continue;
      const bool modal = window->windowModality() != Qt::NonModal;
      if (!seen) seen.emplace(window->windowTitle().toStdString(), modal);
      Dismiss(window);
    }
    QCoreApplication::processEvents();
    if (seen) return *seen;
    if (dialogs_.Messages().size() > boxes) return {"box: " + dialogs_.Messages()[boxes].caption, true};
    if (dialogs_.FileRequests().size() > files) return {"file dialog: " + dialogs_.FileRequests()[files].title, true};
    return {"-", false};
  }

  // The main window as grabbed, with the open popup painted where it shows.
  static void SaveWithPopup(QWidget& popup, const std::string& name) {
    QCoreApplication::processEvents();
    QPixmap picture = MainForm->grab();
    QPainter painter(&picture);
    painter.drawPixmap(MainForm->mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), popup.grab());
    painter.end();
    EXPECT_TRUE(picture.save(QStringLiteral(CORVEXANTH_SCREENSHOT_DIR "/%1.png").arg(QString::fromStdString(name))));
  }
};

TEST_F(MainWindowsE2e, EveryItemAndButtonOpensItsWindowAsTheTableSays) {
  Start(kStartupWindowTable);
  std::vector<Row> rows;
  QAction* exit = nullptr;
  for (QAction* menuAction : MainForm->menuBar()->actions()) {
    QMenu* menu = menuAction->menu();
    emit menu->aboutToShow();
    for (QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      Row row{menu->title().remove(QLatin1Char('&')).toStdString(), item->objectName().toStdString(),
              item->text().toStdString(), item->shortcut().toString().toStdString(), item->isEnabled()};
      if (item->objectName() == QLatin1String("Exit1")) {
        exit = item;
        row.opens = "closes the main window";
      } else if (item->isEnabled()) {
        std::tie(row.opens, row.modal) = Press([item] { item->trigger(); });
      } else {
        row.opens = "-";
      }
      rows.push_back(row);
    }
  }
  for (const char* name : {"AscbTxBitButton", "ARINC429SetupButton", "ARINC717SetupButton", "Kestrel_Control", "EventMarker"}) {
    QPushButton* button = MainForm->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    // The repaint adds the selected adapter's id to the Kestrel caption.
    Row row{"button", name, button->text().section(QLatin1Char(':'), 0, 0).toStdString(), "", button->isEnabled(), "-"};
    if (button->isEnabled()) std::tie(row.opens, row.modal) = Press([button] { button->click(); });
    rows.push_back(row);
  }

  std::ofstream table(CORVEXANTH_SCREENSHOT_DIR "/main-menus-table.md");
  table << "| where | item | caption | key | enabled | opens | modal |\n|---|---|---|---|---|---|---|\n";
  for (const Row& row : rows) table << "| " << row << " |\n";
  EXPECT_EQ(rows, kExpected);

  ASSERT_NE(exit, nullptr);
  exit->trigger();
  EXPECT_FALSE(MainForm->isVisible());
}

TEST_F(MainWindowsE2e, TheWindowWithEachMenuOpenAndWithItsMarkerDialog) {
  Start(kStartupWindowTable);
  for (QAction* menuAction : MainForm->menuBar()->actions()) {
    QMenu* menu = menuAction->menu();
    const QRect at = MainForm->menuBar()->actionGeometry(menuAction);
    menu->popup(MainForm->menuBar()->mapToGlobal(at.bottomLeft()));
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    SaveWithPopup(*menu, "main-menu-" + menu->objectName().toStdString());
    menu->hide();
  }
  MainForm->EventMarker->click();
  ASSERT_TRUE(EventMarkerForm->isVisible());
  SaveWithPopup(*EventMarkerForm, "main-window-event-marker");
  EventMarkerForm->CancelButton->click();
}

// The program ends with its windows showing: no grid, list or tree asks its model about a window's logic
// once the window's members are gone.
TEST_F(MainWindowsE2e, EveryWindowDestroyedWhileItShowsLeavesNoViewReadingItsLogic) {
  Start(kStartupWindowTable);
  // The windows that wait for their first use are made, so that their teardown is watched too.
  MakeWaitingWindows(kStartupWindowTable);
  ItemViewTeardownProbe probe;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog) continue;
    window->show();
    probe.Watch(*window);
  }
  QCoreApplication::processEvents();
  windows_.reset();
  EXPECT_GT(probe.Asked(), 0);
}

}  // namespace
}  // namespace cvx::testing
