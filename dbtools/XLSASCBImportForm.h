// The "ASCB Excel Import Form" window: made at its first use, shown modeless from the File menu, an EHM
// export shown in a grid, filtered, and its selected rows imported into the channel map. XlsAscbImportLogic
// does the work; this class binds it to the controls.
#pragma once

#include <QDialog>

#include "dbtools/XlsAscbImport.h"
#include "ui/StartupWindows.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace cvx {

class EhmSheetModel;

class TXLSASCBImportForm final : public QDialog {
 public:
  TXLSASCBImportForm();
  ~TXLSASCBImportForm() override;

  XlsAscbImportLogic& Logic() { return logic_; }

  QFrame* ImportXLSPanel = nullptr;
  QPushButton* OpenExcelASCBFileButton = nullptr;
  QLineEdit* ImportedParmatersEdit = nullptr;
  QFrame* FilterPanel = nullptr;
  QPushButton* ApplyFilterButton = nullptr;
  QLineEdit* FilterEdit = nullptr;
  QCheckBox* FunctionCheckBox = nullptr;
  QCheckBox* NameCheckBox = nullptr;
  QCheckBox* DescriptionCheckBox = nullptr;
  QPushButton* ClearFilterButton = nullptr;
  QLineEdit* FilteredRecordCountEdit = nullptr;
  QLabel* FilteredMessage = nullptr;
  QPushButton* SelectALL = nullptr;
  QPushButton* ImportSelected = nullptr;
  QLineEdit* SelectedParameterdEdit = nullptr;
  QPushButton* NavigatorFirst = nullptr;
  QPushButton* NavigatorPrior = nullptr;
  QPushButton* NavigatorNext = nullptr;
  QPushButton* NavigatorLast = nullptr;
  QTableView* XLS_IMPORT_DBGrid = nullptr;
  QProgressBar* ProgressBar = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* MakeImportPanel();
  QWidget* MakeFilterPanel();
  QWidget* MakeSelectionRow();
  void MakeGrid();
  // The view's texts, colours and, when the rows are others, the grid, its layout and an empty selection.
  // The filter's edit and boxes are the operator's: a refresh leaves them as typed.
  void ShowView(bool rowsChanged);
  // The filter's edit and boxes as the logic filters by them.
  void TakeControls();
  // The blank an empty filter became.
  void ShowFilterText();
  void ShowCurrentRecord();

  XlsAscbImportLogic logic_;
  EhmSheetModel* model_ = nullptr;
};

extern FirstUseWindow<TXLSASCBImportForm> XLSASCBImportForm;
// File, "Load EHM Export (XLS Format) to MAP", put in at start: its first use makes the window.
void InstallXLSASCBImportCommands();
QWidget* CreateXLSASCBImportForm();

// File, "Load EHM Export (XLS Format) to MAP": shows the window modeless; raises it when it is already up.
void LoadEHMExportXLSFormattoMAP1Click();

}  // namespace cvx
