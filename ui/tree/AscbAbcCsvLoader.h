// The ASCB-A/B/C definition loader window, made once, at its first use, and shown modeless by Tools "Load
// ASCB-A,B,C CSV definition File" (WindowCommands.openAbcDefinitionLoader): its grid, button, progress bar
// and "Working" box bound to AscbAbcCsvLoaderLogic.
#pragma once

#include <QWidget>

#include "ui/StartupWindows.h"
#include "ui/tree/AscbAbcCsvLoaderLogic.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace cvx {

class AbcDefinitionGridModel;

class TASCB_ABC_CSV_loader final : public QWidget {
 public:
  TASCB_ABC_CSV_loader();
  ~TASCB_ABC_CSV_loader() override;

  void LoadCSVButtonClick() { logic_.LoadCSVButtonClick(); }
  const AscbAbcCsvLoaderLogic& Logic() const { return logic_; }

  QPushButton* LoadCSVButton = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* WorkingPanel = nullptr;
  QTableView* CSVStringGrid = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The bar, the box and the grid as the logic now has them, painted at once.
  void ShowLogic();

  AscbAbcCsvLoaderLogic logic_;
  AbcDefinitionGridModel* model_ = nullptr;
  // The definition the grid was last reset for.
  std::shared_ptr<const AbcDefinition> gridShows_;
};

extern FirstUseWindow<TASCB_ABC_CSV_loader> ASCB_ABC_CSV_loader;
// Tools, "Load ASCB-A,B,C CSV definition File", put in at start: its first use makes the window.
void InstallAbcCsvLoaderCommands();
QWidget* CreateASCB_ABC_CSV_loader();

}  // namespace cvx
